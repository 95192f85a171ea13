#pragma once

#include "mime/CMimeHeaderField.h"

#include <cstdint>
#include <string>
#include <vector>

/// The ordered header fields of a message or body part. Names may repeat; every
/// lookup by name (ASCII case-insensitive) takes the first match.
class CMimeHeader
{
public:
    /// Fields in the order read or added. Pointers into it (FindField) stay valid
    /// until the list changes.
    std::vector<CMimeHeaderField> m_listFields;

    CMimeHeader() = default;
    CMimeHeader(const CMimeHeader&) = default;
    CMimeHeader(CMimeHeader&&) noexcept = default;
    CMimeHeader& operator=(const CMimeHeader&) = default;
    CMimeHeader& operator=(CMimeHeader&&) noexcept = default;
    virtual ~CMimeHeader() = default;

    /// Removes all fields.
    virtual void Clear();

    /// Upper bound of what Serialize writes (fields plus the blank line); -1 when the
    /// text would not fit an int.
    virtual int GetSerializedLength() const;

    /// Writes all fields and the blank line. Returns the bytes written, or the first
    /// field result that is 0 or less (no room).
    virtual int Serialize(char* buf, int max) const;

    /// Appends the fields of a header read from at most `len` bytes. Returns the bytes
    /// consumed including the blank line (counted as 2 bytes even when the data ends
    /// without it), 0 when a field cannot be read (fields read so far stay), or -1 when
    /// memory is short.
    virtual int Parse(const char* data, int len);

    /// Parse with every field read by CMimeHeaderField::ParseRaw (values as they stood).
    int ParseRaw(const char* data, int len);

    /// First field called `name`, or null.
    CMimeHeaderField* FindField(const char* name);
    const CMimeHeaderField* FindField(const char* name) const;

    /// Replaces name, value and charset of the first field of that name, or appends a copy.
    void SetField(const CMimeHeaderField& field);

    /// SetField with a field built from the texts; a null charset gives an empty one.
    void SetFieldValue(const char* name, const char* value, const char* charset = nullptr);

    /// Parameter `attr` of the first field called `field`; empty when either is absent.
    void GetFieldParameter(std::string& out, const char* field, const char* attr) const;

    /// Content-Type parameter "name".
    void GetContentName(std::string& out) const;
    /// Content-Type parameter "boundary".
    void GetBoundary(std::string& out) const;
    /// Content-Disposition parameter "filename".
    void GetDispositionFileName(std::string& out) const;

    /// True when the part names a file: a disposition file name or a content name.
    bool IsAttachment() const;

    /// Index into MediaTypeTable of the Content-Type (MEDIA_TEXT when there is none,
    /// MEDIA_OTHER when no table entry is a prefix of it).
    int GetMediaType() const;

    /// Sets the Content-Type parameter "name"; without a Content-Type, appends one
    /// chosen by the file extension of `name` (application/octet-stream by default).
    void SetContentName(const char* name);

    /// Makes the Content-Type a multipart one with parameter "boundary"; a null
    /// boundary generates a fresh one.
    void SetBoundary(const char* boundary = nullptr);

protected:
    int ParseFields(const char* data, int len, bool bDecode);
    /// 64-bit form of GetSerializedLength; -1 when a field reports no length.
    std::int64_t GetHeaderLength64() const;
};
