// Header parse with every field coding: the first byte picks the field name that the rest of
// the input is filed under, so each coding of the table sees every value. Written back, a field
// must fit its announced length.
#include "fuzz/FuzzSupport.h"

#include <string>

namespace
{
const char* const kNames[] = {
    "Subject",
    "Comments",
    "Content-Description",
    "From",
    "To",
    "Resent-To",
    "Cc",
    "Resent-Cc",
    "Bcc",
    "Resent-Bcc",
    "Reply-To",
    "Resent-Reply-To",
    "Content-Type",
    "Content-Disposition",
    "X-Other",
};
const char* const kCharsets[] = {"", "iso-8859-1", "UTF-8", "x",
                                 "a-very-long-charset-name-that-takes-room"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FuzzInitCodings();
    if (size < 2 || size > (1u << 18))
        return 0;
    const char* name = kNames[data[0] % (sizeof kNames / sizeof *kNames)];
    const char* charset = kCharsets[data[1] % (sizeof kCharsets / sizeof *kCharsets)];

    // As parsed header text: "Name: <value>".
    std::string raw = std::string(name) + ": ";
    raw.append(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<char> text(raw.begin(), raw.end());
    text.push_back('\0');
    CMimeHeader header;
    header.Parse(text.data(), int(raw.size()));
    std::string s;
    header.GetContentName(s);
    header.GetBoundary(s);
    header.GetDispositionFileName(s);
    (void)header.IsAttachment();
    (void)header.GetMediaType();
    CMimeParameters::CValue name_value;
    (void)CMimeAttachment::IsAttachment(header);
    (void)CMimeAttachment::GetName(header, &name_value);

    // Every parsed field, and the raw bytes as a value in a charset, written back.
    CMimeHeaderField direct;
    direct.m_strName = name;
    direct.m_strValue.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    direct.m_strCharset = charset;
    header.m_listFields.push_back(direct);
    for (const CMimeHeaderField& field : header.m_listFields)
    {
        const int bound = field.GetSerializedLength();
        FUZZ_CHECK(bound >= 0);
        std::vector<char> out(static_cast<size_t>(bound));
        const int written = field.Serialize(out.data(), bound);
        FUZZ_CHECK(written <= bound);
        if (field.m_strName.size() + 4 <= size_t(bound))
            FUZZ_CHECK(written > 0);
        // A value written with its charset never puts a line end or NUL of its own into the
        // text: only folds (CR LF before a space or tab) and the CR LF that ends the field.
        if (!field.m_strCharset.empty() && written >= 2)
        {
            const size_t n = size_t(written) - 2;
            for (size_t i = 0; i < n; ++i)
            {
                FUZZ_CHECK(out[i] != '\0');
                if (out[i] == '\r')
                    FUZZ_CHECK(i + 2 < n + 2 && out[i + 1] == '\n');
                if (out[i] == '\n')
                    FUZZ_CHECK(i > 0 && out[i - 1] == '\r' && i + 1 < n &&
                               (out[i + 1] == ' ' || out[i + 1] == '\t'));
            }
        }
    }
    header.SetContentName(direct.m_strValue.c_str());
    const int bound = header.GetSerializedLength();
    FUZZ_CHECK(bound >= 0);
    std::vector<char> out(static_cast<size_t>(bound));
    FUZZ_CHECK(header.Serialize(out.data(), bound) <= bound);
    return 0;
}
