// Display texts of header fields: RFC 2047 decoding, charset conversion to UTF-8, the display
// name of an address.
#pragma once

#include <iconv.h>

#include <map>
#include <string>
#include <string_view>

/// Turns raw header field values into UTF-8 display texts. Keeps one converter per charset, so
/// use one object for many messages (not thread-safe; one per thread).
class CDisplayText
{
public:
    CDisplayText() = default;
    ~CDisplayText();
    CDisplayText(const CDisplayText&) = delete;
    CDisplayText& operator=(const CDisplayText&) = delete;

    /// An unstructured field (Subject): unfolded, encoded words decoded with their own charsets,
    /// raw 8-bit text as UTF-8 when valid else Windows-1252, control characters made spaces,
    /// outer white space trimmed.
    std::string DecodeText(std::string_view strRaw);
    /// An address list (From, To): the display name of its first address (quotes and
    /// escapes removed, decoded as DecodeText), else that address itself; a group gives its name.
    std::string DecodeAddress(std::string_view strRaw);
    /// Appends bytes in charset strCharset to strOut as UTF-8. An empty or unknown charset, or
    /// bytes that are invalid in it, fall back to UTF-8 when valid, else Windows-1252.
    void AppendUtf8(std::string& strOut, std::string_view strBytes, std::string_view strCharset);

    /// The subject without leading "Re:", "Fw:", "Fwd:" (any case, repeated) and white space.
    static std::string_view NormalSubject(std::string_view strSubject);
    /// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates).
    static bool IsValidUtf8(std::string_view strBytes);
    /// Appends Windows-1252 bytes as UTF-8.
    static void AppendCp1252(std::string& strOut, std::string_view strBytes);

private:
    /// The converter for a lower-case charset name, or (iconv_t)-1 when iconv does not know it.
    iconv_t GetConverter(const std::string& strCharset);
    /// Appends raw bytes of unknown charset (UTF-8 if valid, else Windows-1252).
    static void AppendRaw(std::string& strOut, std::string_view strBytes);
    /// Decodes one encoded word "=?cs?e?text?=" into its raw bytes and its lower-case charset
    /// name (language suffix removed); false when the MIME library cannot decode it.
    static bool DecodeEncodedWord(std::string_view strWord, std::string* pstrBytes,
                                  std::string* pstrCharset);

    std::map<std::string, iconv_t> m_mapConverters;
};
