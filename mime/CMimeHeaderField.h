#pragma once

#include <cstdint>
#include <string>

/// One header field: a plain value type holding the name as read, the decoded value
/// and the charset of its encoded words (empty = written as it is), and the raw value where
/// decoding changed it.
class CMimeHeaderField
{
public:
    std::string m_strName;    // exactly as before the colon, case and spaces kept
    std::string m_strValue;   // decoded; folds that lay outside encoded words stay in it
    std::string m_strCharset; // charset of the first encoded word, or set by a caller
    /// The value as it stood, kept only when parsing decoded encoded words in it (empty
    /// otherwise): a parameter whose encoded word decodes to a quote or ";" is read from it.
    /// SetParameter drops it, as the value no longer matches.
    std::string m_strRawValue;

    /// Reads one field from at most `len` bytes of `data`. Returns the bytes consumed,
    /// including the CR LF that ends the field, 0 when no field ends within the data,
    /// or -1 when memory is short.
    int Parse(const char* data, int len);

    /// Parse without decoding: the value is the raw text as it stood (folds and encoded words
    /// included) and the charset is empty, so Serialize writes the field back byte for byte.
    int ParseRaw(const char* data, int len);

    /// Writes "name: value" CR LF with the value encoded. Returns the bytes written, or
    /// 0 when the whole field does not fit into `max` bytes (bytes already written stay),
    /// or -1 when memory is short.
    int Serialize(char* buf, int max) const;

    /// Upper bound of what Serialize writes; -1 when it would not fit an int.
    int GetSerializedLength() const;

    /// 64-bit form of GetSerializedLength, for summing without overflow; -1 on a
    /// coding that reports a negative length.
    std::int64_t GetSerializedLength64() const;

    /// Locates the text of parameter `attr` in the value: `pos` is its offset, `len`
    /// its length with any quotes. False when the parameter is absent.
    bool FindParameter(const char* attr, int& pos, int& len) const;

    /// The parameter's text without its quotes. False (and `out` empty) when absent.
    bool GetParameter(const char* attr, std::string& out) const;

    /// Sets parameter `attr` to `value`, written in double quotes; appends
    /// "; attr=..." when absent. A null value gives an empty quoted text.
    void SetParameter(const char* attr, const char* value);

private:
    int ParseGuarded(const char* data, int len, bool bDecode);
    int ParseText(const char* data, int len, bool bDecode);
    int SerializeText(char* buf, int max) const;
};
