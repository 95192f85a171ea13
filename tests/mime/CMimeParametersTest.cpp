// Attachment names in every form mail clients write them, and the raw reading of header fields.
#include "mime/CMimeParameters.h"
#include "mime/CMimeAttachment.h"

#include "tests/mime/MimeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class CMimeParametersTest : public mimetest::MimeTest
{
};

CMimeHeader HeaderOf(const std::string& strText)
{
    CMimeHeader header;
    EXPECT_GT(header.Parse(strText.c_str(), static_cast<int>(strText.size())), 0) << strText;
    return header;
}

TEST_F(CMimeParametersTest, NamesInEveryForm)
{
    const struct
    {
        std::string m_strHeader; ///< the part's header fields
        bool m_bAttachment;
        std::string m_strName;    ///< bytes of the name ("" when none)
        std::string m_strCharset; ///< its charset
    } arrRows[] = {
        {"Content-Type: text/plain; name=\"a.txt\"\r\n", true, "a.txt", ""},
        {"Content-Type: text/plain; name=a.txt\r\n", true, "a.txt", ""},
        // unquoted with spaces and parentheses: up to the next ';'
        {"Content-Type: text/plain; name=This is a test (1).txt; x=y\r\n", true,
         "This is a test (1).txt", ""},
        {"Content-Type: text/plain; name=This is a test.txt\r\n", true, "This is a test.txt", ""},
        // quoted with escapes and a ';' inside
        {"Content-Type: text/plain; name=\"a \\\"b\\\"; c.txt\"\r\n", true, "a \"b\"; c.txt", ""},
        // folded
        {"Content-Disposition: attachment;\r\n filename=\"long\r\n name.pdf\"\r\n", true,
         "long name.pdf", ""},
        // RFC 2231 alone, with charset and language
        {"Content-Disposition: attachment; filename*=UTF-8''%E2%82%AC%20rate.pdf\r\n", true,
         "\xE2\x82\xAC rate.pdf", "UTF-8"},
        {"Content-Disposition: attachment; filename*=iso-8859-1'de'Gr%FC%DFe.txt\r\n", true,
         "Gr\xFC\xDF"
         "e.txt",
         "iso-8859-1"},
        // continuations, out of order, encoded and plain sections mixed
        {"Content-Type: application/pdf;\r\n name*1=\" part two.pdf\";\r\n"
         " name*0*=utf-8''%C3%A9t%C3%A9\r\n",
         true, "\xC3\xA9t\xC3\xA9 part two.pdf", "utf-8"},
        {"Content-Type: application/pdf; name*0=\"a\"; name*1=\"b\"; name*3=\"lost\"\r\n", true,
         "ab", ""},
        // RFC 2047 in the plain form: the field's charset
        {"Content-Type: application/pdf; name=\"=?koi8-r?B?8NLJ18XU?=.pdf\"\r\n", true,
         "\xF0\xD2\xC9\xD7\xC5\xD4.pdf", "koi8-r"},
        // an encoded word that decodes to a quote or ';' stays inside its parameter
        {"Content-Type: application/zip;\r\n name=\"=?utf-8?Q?a_=22x=22_b.zip?=\"; x=1\r\n", true,
         "a \"x\" b.zip", "utf-8"},
        {"Content-Disposition: attachment; filename=\"=?iso-8859-1?Q?a=3Bb=E9.txt?=\"\r\n", true,
         "a;b\xE9.txt", "iso-8859-1"},
        // both forms in one field (Outlook): the RFC 2231 one carries its charset and wins
        {"Content-Disposition: attachment; filename=\"=?utf-8?Q?x=C3=A9.doc?=\";\r\n"
         " filename*=utf-8''y%C3%A9.doc\r\n",
         true, "y\xC3\xA9.doc", "utf-8"},
        // Content-Type name wins over Content-Disposition filename, in any form
        {"Content-Type: image/png; name*=utf-8''ct.png\r\n"
         "Content-Disposition: inline; filename=\"cd.png\"\r\n",
         true, "ct.png", "utf-8"},
        {"Content-Type: image/png; name=\"\"\r\nContent-Disposition: inline; filename=cd.png\r\n",
         true, "cd.png", ""},
        // an attachment without a name
        {"Content-Type: application/pdf\r\nContent-Disposition: ATTACHMENT\r\n", true, "", ""},
        {"Content-Type: application/pdf\r\nContent-Disposition: attachment; size=3\r\n", true, "",
         ""},
        // not attachments
        {"Content-Type: text/plain; charset=utf-8\r\n", false, "", ""},
        {"Content-Type: image/png\r\nContent-Disposition: inline\r\n", false, "", ""},
        {"Content-Type: text/plain; filename=a.txt\r\n", false, "", ""},
        {"Content-Disposition: attachmentx\r\n", false, "", ""},
        {"Content-Type: text/plain; name*=\r\n", false, "", ""},
        {"Content-Type: text/plain; name*x=a.txt; name*99999=b\r\n", false, "", ""},
        // hostile: a quote that never closes, stray '=' and ';'
        {"Content-Type: a/b; name=\"open.txt\r\n", true, "open.txt", ""},
        {"Content-Type: a/b;;; =x; name==y; ;\r\n", true, "=y", ""},
    };
    for (const auto& row : arrRows)
    {
        const CMimeHeader header = HeaderOf(row.m_strHeader + "\r\n");
        EXPECT_EQ(CMimeAttachment::IsAttachment(header), row.m_bAttachment) << row.m_strHeader;
        CMimeParameters::CValue name;
        EXPECT_EQ(CMimeAttachment::GetName(header, &name), !row.m_strName.empty())
            << row.m_strHeader;
        EXPECT_EQ(name.strBytes, row.m_strName) << row.m_strHeader;
        EXPECT_EQ(name.strCharset, row.m_strCharset) << row.m_strHeader;
    }
}

TEST_F(CMimeParametersTest, TokenAndOtherParameters)
{
    CMimeHeaderField field;
    const std::string strText =
        "Content-Type: Text/Plain ; charset=\"UTF-8\"; format=flowed; DelSp=Yes\r\n";
    ASSERT_GT(field.Parse(strText.c_str(), static_cast<int>(strText.size())), 0);
    const CMimeParameters params(field);
    EXPECT_EQ(params.GetToken(), "text/plain");
    CMimeParameters::CValue value;
    ASSERT_TRUE(params.Get("delsp", &value));
    EXPECT_EQ(value.strBytes, "Yes");
    ASSERT_TRUE(params.Get("CHARSET", &value));
    EXPECT_EQ(value.strBytes, "UTF-8");
    EXPECT_FALSE(params.Get("name", &value));
}

// A raw field keeps its encoded words and folds and is written back byte for byte; a decoded
// one is re-encoded.
TEST_F(CMimeParametersTest, RawFieldsAreWrittenAsTheyStood)
{
    const std::string strHeader =
        "Subject: =?utf-8?Q?a=0Ab?=\r\n"
        "X-Long: one\r\n two\r\n"
        "From: =?iso-8859-1?Q?J=F6rg?= <j@example.org>,\r\n\tEva <e@x>\r\n";
    CMimeHeader raw;
    ASSERT_EQ(raw.ParseRaw(strHeader.c_str(), static_cast<int>(strHeader.size())),
              static_cast<int>(strHeader.size()) + 2);
    ASSERT_EQ(raw.m_listFields.size(), 3u);
    EXPECT_EQ(raw.m_listFields[0].m_strValue, "=?utf-8?Q?a=0Ab?=");
    EXPECT_TRUE(raw.m_listFields[0].m_strCharset.empty());
    EXPECT_EQ(mimetest::Serialized(raw), strHeader + "\r\n");

    CMimeHeader decoded;
    decoded.Parse(strHeader.c_str(), static_cast<int>(strHeader.size()));
    EXPECT_EQ(decoded.m_listFields[0].m_strValue, "a\nb");
    EXPECT_EQ(decoded.m_listFields[0].m_strCharset, "utf-8");
}
} // namespace
