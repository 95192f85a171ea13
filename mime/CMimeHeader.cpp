/*
 * Keeps a header as an ordered list of fields. Parsing appends fields one at a time until the
 * blank line that ends the header, and serializing writes each field followed by a closing CR LF.
 * Lookups compare names without regard to case and return the first match, and setters overwrite
 * that match or append a new field. The Content-Type and Content-Disposition helpers read and
 * write parameters through those lookups.
 */
#include "mime/CMimeHeader.h"

#include "mime/BoundaryGenerator.h"
#include "mime/MimeTables.h"
#include "mime/TextScan.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

void CMimeHeader::Clear()
{
    m_listFields.clear();
}

std::int64_t CMimeHeader::GetHeaderLength64() const
{
    // Starts at 2 for the CR LF that closes the header; any field that reports a negative length
    // makes the whole result -1.
    std::int64_t total = 2;
    for (const CMimeHeaderField& field : m_listFields)
    {
        const std::int64_t n = field.GetSerializedLength64();
        if (n < 0)
            return -1;
        total += n;
    }
    return total;
}

int CMimeHeader::GetSerializedLength() const
{
    const std::int64_t n = GetHeaderLength64();
    return (n < 0 || n > INT_MAX) ? -1 : static_cast<int>(n);
}

int CMimeHeader::Serialize(char* buf, int max) const
{
    if (buf == nullptr || max < 0)
        return 0;
    int pos = 0;
    for (const CMimeHeaderField& field : m_listFields)
    {
        const int n = field.Serialize(buf + pos, max - pos);
        // A field that writes nothing or fails stops serialization, and its own result is returned
        // instead of the partial count.
        if (n <= 0)
            return n;
        pos += n;
    }
    // Without room for the closing CR LF the result is 0, not the bytes already written.
    if (max - pos < 2)
        return 0;
    buf[pos++] = '\r';
    buf[pos++] = '\n';
    return pos;
}

int CMimeHeader::Parse(const char* data, int len)
{
    return ParseFields(data, len, true);
}

int CMimeHeader::ParseRaw(const char* data, int len)
{
    return ParseFields(data, len, false);
}

int CMimeHeader::ParseFields(const char* data, int len, bool bDecode)
{
    if (data == nullptr || len < 0)
        return 0;
    int pos = 0;
    // Reading stops at the end of the data, at a NUL, or at the CR that starts the blank line.
    while (pos < len && data[pos] != '\0' && data[pos] != '\r')
    {
        try
        {
            // The field is added first so that it can parse in place; an allocation failure gives
            // -1.
            m_listFields.emplace_back();
        }
        catch (const std::bad_alloc&)
        {
            return -1;
        }
        const int n = bDecode ? m_listFields.back().Parse(data + pos, len - pos)
                              : m_listFields.back().ParseRaw(data + pos, len - pos);
        if (n <= 0)
        {
            // A field that fails or consumes nothing is removed, so the list holds only parsed
            // fields.
            m_listFields.pop_back();
            return n;
        }
        pos += n;
    }
    // Adds two for the blank line's CR LF, saturating at INT_MAX instead of overflowing.
    return pos <= INT_MAX - 2 ? pos + 2 : INT_MAX;
}

CMimeHeaderField* CMimeHeader::FindField(const char* name)
{
    // Reuses the const lookup; casting the constness away is valid because this object is not
    // const here.
    return const_cast<CMimeHeaderField*>(std::as_const(*this).FindField(name));
}

const CMimeHeaderField* CMimeHeader::FindField(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const std::size_t len = std::strlen(name);
    for (const CMimeHeaderField& field : m_listFields)
    {
        // Checking the size first makes this an exact-length match, so "Content" never matches
        // "Content-Type".
        if (field.m_strName.size() == len && EqualNoCase(field.m_strName.data(), name, len))
            return &field;
    }
    return nullptr;
}

void CMimeHeader::SetField(const CMimeHeaderField& field)
{
    if (CMimeHeaderField* existing = FindField(field.m_strName.c_str()))
    {
        // Skips self-assignment when the caller passes a field already in the list.
        if (existing != &field)
            *existing = field;
        return;
    }
    m_listFields.push_back(field);
}

void CMimeHeader::SetFieldValue(const char* name, const char* value, const char* charset)
{
    CMimeHeaderField field;
    field.m_strName = name ? name : "";
    field.m_strValue = value ? value : "";
    field.m_strCharset = charset ? charset : "";
    SetField(field);
}

void CMimeHeader::GetFieldParameter(std::string& out, const char* field, const char* attr) const
{
    out.clear();
    if (const CMimeHeaderField* f = FindField(field))
        f->GetParameter(attr, out);
}

void CMimeHeader::GetContentName(std::string& out) const
{
    GetFieldParameter(out, "Content-Type", "name");
}

void CMimeHeader::GetBoundary(std::string& out) const
{
    GetFieldParameter(out, "Content-Type", "boundary");
}

void CMimeHeader::GetDispositionFileName(std::string& out) const
{
    GetFieldParameter(out, "Content-Disposition", "filename");
}

bool CMimeHeader::IsAttachment() const
{
    std::string name;
    GetDispositionFileName(name);
    // A filename from Content-Disposition or a name from Content-Type marks an attachment, and
    // either one is enough.
    if (!name.empty())
        return true;
    GetContentName(name);
    return !name.empty();
}

int CMimeHeader::GetMediaType() const
{
    const CMimeHeaderField* field = FindField("Content-Type");
    // A missing Content-Type counts as "text". The first table entry that is a case-insensitive
    // prefix of the value wins, so the order of the table decides ties.
    const char* value = field ? field->m_strValue.c_str() : "text";
    const std::size_t valueLen = field ? field->m_strValue.size() : 4;
    for (int i = 0; i < MEDIA_OTHER; ++i)
    {
        const std::size_t n = std::strlen(MediaTypeTable[i]);
        if (n <= valueLen && EqualNoCase(value, MediaTypeTable[i], n))
            return i;
    }
    return MEDIA_OTHER;
}

void CMimeHeader::SetContentName(const char* name)
{
    if (CMimeHeaderField* field = FindField("Content-Type"))
    {
        field->SetParameter("name", name);
        return;
    }

    std::string type = "application/octet-stream";
    if (name != nullptr)
    {
        if (const char* dot = std::strrchr(name, '.'))
        {
            // The table ends at the row whose media type is MEDIA_OTHER. An unknown extension, or
            // a name without a dot, keeps application/octet-stream.
            for (const ExtensionType* row = ExtensionTypeTable; row->nMediaType != MEDIA_OTHER;
                 ++row)
            {
                if (EqualNoCase(dot + 1, row->szExtension))
                {
                    type = MediaTypeTable[row->nMediaType];
                    type += '/';
                    type += row->szSubType;
                    break;
                }
            }
        }
    }
    CMimeHeaderField field;
    field.m_strName = "Content-Type";
    field.m_strValue = std::move(type);
    field.SetParameter("name", name);
    m_listFields.push_back(std::move(field));
}

void CMimeHeader::SetBoundary(const char* boundary)
{
    std::string generated;
    if (boundary == nullptr)
    {
        // The generated string lives in `generated` until the function returns, so `boundary`
        // stays valid for every later use.
        generated = GenerateBoundary(this);
        boundary = generated.c_str();
    }

    if (CMimeHeaderField* field = FindField("Content-Type"))
    {
        static constexpr char kMultipart[] = "multipart";
        const std::size_t n = sizeof(kMultipart) - 1;
        // A value that does not start with "multipart" becomes multipart/mixed, while an existing
        // multipart subtype is kept.
        if (field->m_strValue.size() < n || !EqualNoCase(field->m_strValue.data(), kMultipart, n))
            field->m_strValue = "multipart/mixed";
        field->SetParameter("boundary", boundary);
        return;
    }
    CMimeHeaderField field;
    field.m_strName = "Content-Type";
    field.m_strValue = "multipart/mixed";
    field.SetParameter("boundary", boundary);
    m_listFields.push_back(std::move(field));
}
