// UTF-8 text written into a body of another charset (the notes of a rebuilt message).
#pragma once

#include <iconv.h>

#include <map>
#include <string>
#include <string_view>

/// Converts UTF-8 into a charset character by character, so that a character the charset
/// cannot hold is replaced on its own. Keeps one converter per charset (not thread-safe).
class CCharsetEncoder
{
public:
    /// What replaces a character the charset cannot hold.
    enum class EFallback
    {
        Question,      ///< "?", for plain text
        HtmlReference, ///< "&#N;", for HTML
    };

    CCharsetEncoder() = default;
    ~CCharsetEncoder();
    CCharsetEncoder(const CCharsetEncoder&) = delete;
    CCharsetEncoder& operator=(const CCharsetEncoder&) = delete;

    /// Whether text in `strCharset` can carry ASCII bytes as they are, so that a note can be
    /// put in front of a body without converting the body. True for an empty or unknown
    /// charset (the body's bytes are then kept and the note is written in ASCII).
    bool IsAsciiCompatible(std::string_view strCharset);
    /// Appends the UTF-8 text `strUtf8` to strOut in `strCharset`. An empty, US-ASCII or unknown
    /// charset holds ASCII only. Returns the number of characters that were replaced.
    size_t Append(std::string& strOut, std::string_view strUtf8, std::string_view strCharset,
                  EFallback fallback);

    /// Lower-cased charset name without an RFC 2231 language suffix ("UTF-8*en" -> "utf-8").
    static std::string NormalName(std::string_view strCharset);

private:
    /// Converter from UTF-8 to the charset, or (iconv_t)-1 when unknown.
    iconv_t GetConverter(const std::string& strCharset);

    std::map<std::string, iconv_t> m_mapConverters;
};
