/*
 * Unit tests for CMimeHeader, which keeps its fields in order in m_listFields. Parse appends
 * fields until a blank line, a NUL or the end of the data. It returns the bytes taken plus 2 for
 * the blank line, or 0 when a field fails. Serializing writes every field followed by one blank
 * line. Field lookup and replacement match names without regard to case, and the media type, name
 * and attachment helpers read Content-Type and Content-Disposition parameters.
 */
#include "mime/CMimeHeader.h"

#include "mime/MimeTables.h"
#include "tests/mime/MimeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace
{
class CMimeHeaderTest : public mimetest::MimeTest
{
};

// result is Parse's return value and fields is the number of fields held afterwards; after a
// failure this count still includes the fields parsed before the bad one.
struct HeaderRow
{
    std::string input;
    int result;
    std::size_t fields;
};

TEST_F(CMimeHeaderTest, ParseRows)
{
    // "A: 1\r\nB: 2\r\n" is 12 bytes, yet Parse reports 14 as if the blank line were present, and
    // empty input gives 2 the same way. In the NUL row, 6 bytes of field plus 2 give 8. Bare LF
    // line ends make even the first field fail.
    const HeaderRow rows[] = {
        {"Subject: Hello\r\n\tworld\r\n\r\nbody", 26, 1},
        {"A: 1\r\nB: 2\r\n\r\n", 14, 2},
        // No blank line: the fields still count with 2 bytes for it.
        {"A: 1\r\nB: 2\r\n", 14, 2},
        {"\r\nbody", 2, 0},
        {"", 2, 0},
        // A NUL where a field would begin ends the header.
        {"A: 1\r\n\0B: 2\r\n"s, 8, 1},
        // A field without its CR LF fails; the fields before it stay.
        {"A: 1\r\nB: 2", 0, 1},
        {" stray\r\n\r\nbody", 0, 0},
        {"A: 1\nB: 2\n\n", 0, 0},
    };
    for (const HeaderRow& row : rows)
    {
        CMimeHeader header;
        EXPECT_EQ(header.Parse(row.input.data(), static_cast<int>(row.input.size())), row.result)
            << row.input;
        EXPECT_EQ(header.m_listFields.size(), row.fields) << row.input;
    }
}

TEST_F(CMimeHeaderTest, ParseAppendsAndWritesBackUnchanged)
{
    const std::string first = "Subject: Hello\r\n\tworld\r\nReceived: a\r\nReceived: b\r\n\r\n";
    CMimeHeader header;
    ASSERT_EQ(header.Parse(first.data(), static_cast<int>(first.size())),
              static_cast<int>(first.size()));
    const std::string second = "X-More: 1\r\n\r\n";
    ASSERT_EQ(header.Parse(second.data(), static_cast<int>(second.size())),
              static_cast<int>(second.size()));
    ASSERT_EQ(header.m_listFields.size(), 4u);
    EXPECT_EQ(header.m_listFields[3].m_strName, "X-More");

    // Each Parse input ends with its own blank line, but the header writes only one after all
    // fields, so the first input's closing CR LF is dropped from the expected text.
    const std::string expected = first.substr(0, first.size() - 2) + second;
    EXPECT_EQ(mimetest::Serialized(header), expected);
    mimetest::ExpectExactFit(header, expected);
}

TEST_F(CMimeHeaderTest, FieldSpacingIsNormalisedOnWrite)
{
    // Spacing around the colon is not kept: tabs before the value are dropped and exactly one
    // space follows the colon. A line with no colon gets an empty name before ": ". The space in
    // "Name :" belongs to the name and is written back.
    const std::string text = "Name :value\r\nSubject:\t\tHi\r\nX-Empty:\r\nno colon\r\n\r\n";
    CMimeHeader header;
    ASSERT_GT(header.Parse(text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(mimetest::Serialized(header),
              "Name : value\r\nSubject: Hi\r\nX-Empty: \r\n: no colon\r\n\r\n");
}

TEST_F(CMimeHeaderTest, LookupTakesFirstFieldCaseInsensitively)
{
    // The second field is pushed directly to get a duplicate name, since SetFieldValue would
    // replace the first. Lookup returns the first whole-name match regardless of case and null for
    // prefixes, longer names or a null name. The const overload points into the same list.
    CMimeHeader header;
    header.SetFieldValue("Received", "first");
    header.m_listFields.push_back({"RECEIVED", "second", "", ""});
    ASSERT_NE(header.FindField("received"), nullptr);
    EXPECT_EQ(header.FindField("received")->m_strValue, "first");
    EXPECT_EQ(header.FindField("Receive"), nullptr);
    EXPECT_EQ(header.FindField("Received-X"), nullptr);
    EXPECT_EQ(header.FindField(nullptr), nullptr);
    const CMimeHeader& constHeader = header;
    EXPECT_EQ(constHeader.FindField("RECEIVED"), &header.m_listFields[0]);
}

TEST_F(CMimeHeaderTest, SetFieldReplacesFirstOrAppends)
{
    // SetFieldValue replaces the first field of that name in place and takes the new spelling of
    // the name; a call without a charset leaves the charset empty. A name with no match is
    // appended at the end.
    CMimeHeader header;
    header.SetFieldValue("Subject", "one", "iso-8859-1");
    header.SetFieldValue("To", "a@b");
    header.SetFieldValue("SUBJECT", "two");
    ASSERT_EQ(header.m_listFields.size(), 2u);
    EXPECT_EQ(header.m_listFields[0].m_strName, "SUBJECT");
    EXPECT_EQ(header.m_listFields[0].m_strValue, "two");
    EXPECT_EQ(header.m_listFields[0].m_strCharset, "");
    header.SetField(header.m_listFields[0]); // a field set onto itself stays
    EXPECT_EQ(header.m_listFields[0].m_strValue, "two");
    header.Clear();
    EXPECT_TRUE(header.m_listFields.empty());
}

TEST_F(CMimeHeaderTest, MediaTypeRows)
{
    // The rows require Content-Type to be judged by the start of its value, ignoring case:
    // "texture/x" still counts as text, while a leading space or an empty value gives MEDIA_OTHER.
    // A header with no Content-Type counts as text.
    const struct
    {
        const char* contentType; // null: no Content-Type field
        int media;
    } rows[] = {
        {nullptr, MEDIA_TEXT},
        {"text/plain", MEDIA_TEXT},
        {"TEXT", MEDIA_TEXT},
        {"texture/x", MEDIA_TEXT},
        {"Multipart/Mixed; boundary=x", MEDIA_MULTIPART},
        {"video/mpeg", MEDIA_VIDEO},
        {"image/gif", MEDIA_IMAGE},
        {"audio/basic", MEDIA_AUDIO},
        {"application/pdf", MEDIA_APPLICATION},
        {"message/rfc822", MEDIA_MESSAGE},
        {"x-unknown/y", MEDIA_OTHER},
        {"", MEDIA_OTHER},
        {" text/plain", MEDIA_OTHER},
    };
    for (const auto& row : rows)
    {
        CMimeHeader header;
        if (row.contentType)
            header.SetFieldValue("Content-Type", row.contentType);
        EXPECT_EQ(header.GetMediaType(), row.media) << (row.contentType ? row.contentType : "none");
    }
}

TEST_F(CMimeHeaderTest, NamesAndAttachmentRows)
{
    // GetContentName reads the name parameter of Content-Type and GetDispositionFileName the
    // filename parameter of Content-Disposition, and both clear the output when nothing is found.
    // In these rows IsAttachment is true exactly when one of the two names is non-empty, so a bare
    // "attachment" disposition does not count.
    const struct
    {
        const char* contentType;
        const char* disposition;
        const char* contentName;
        const char* fileName;
        bool attachment;
    } rows[] = {
        {"text/plain", nullptr, "", "", false},
        {"application/pdf; name=\"a.pdf\"", nullptr, "a.pdf", "", true},
        {nullptr, "attachment; filename=\"b.doc\"", "", "b.doc", true},
        {"image/gif; name=x.gif", "inline; filename=y.gif", "x.gif", "y.gif", true},
        {"text/plain; name=\"\"", "attachment", "", "", false},
        {"multipart/mixed; boundary=\"q\"", nullptr, "", "", false},
    };
    for (const auto& row : rows)
    {
        CMimeHeader header;
        if (row.contentType)
            header.SetFieldValue("Content-Type", row.contentType);
        if (row.disposition)
            header.SetFieldValue("Content-Disposition", row.disposition);
        std::string out = "stale";
        header.GetContentName(out);
        EXPECT_EQ(out, row.contentName);
        out = "stale";
        header.GetDispositionFileName(out);
        EXPECT_EQ(out, row.fileName);
        EXPECT_EQ(header.IsAttachment(), row.attachment);
    }
    CMimeHeader header;
    header.SetFieldValue("Content-Type", "multipart/mixed; boundary=\"q\"");
    std::string out = "stale";
    header.GetBoundary(out);
    EXPECT_EQ(out, "q");
    // A missing field clears the output as well; otherwise the earlier "q" would remain.
    header.GetFieldParameter(out, "X-Missing", "boundary");
    EXPECT_EQ(out, "");
}

TEST_F(CMimeHeaderTest, SetContentNameRows)
{
    // Without a Content-Type, SetContentName appends one whose type comes from the text after the
    // last dot. That extension is matched whole and without regard to case, and
    // application/octet-stream is used for no match, no extension or a null name. An existing
    // Content-Type keeps its type and only gets its name parameter set.
    const struct
    {
        const char* existing; // Content-Type before, or null
        const char* name;
        const char* value;
    } rows[] = {
        {nullptr, "Report.PDF", "application/pdf; name=\"Report.PDF\""},
        {nullptr, "notes", "application/octet-stream; name=\"notes\""},
        {nullptr, "clip.MPG", "video/mpeg; name=\"clip.MPG\""},
        {nullptr, "data.xml", "application/xml; name=\"data.xml\""},
        {nullptr, "letter.doc", "application/msword; name=\"letter.doc\""},
        {nullptr, "a.rtf", "application/rtf; name=\"a.rtf\""},
        {nullptr, "sheet.xls", "application/vnd.ms-excel; name=\"sheet.xls\""},
        {nullptr, "talk.ppt", "application/vnd.ms-powerpoint; name=\"talk.ppt\""},
        {nullptr, "a.zip", "application/zip; name=\"a.zip\""},
        {nullptr, "a.jpeg", "image/jpeg; name=\"a.jpeg\""},
        {nullptr, "a.jpg", "image/jpeg; name=\"a.jpg\""},
        {nullptr, "logo.gif", "image/gif; name=\"logo.gif\""},
        {nullptr, "scan.tif", "image/tiff; name=\"scan.tif\""},
        {nullptr, "scan.TIFF", "image/tiff; name=\"scan.TIFF\""},
        {nullptr, "a.wav", "audio/basic; name=\"a.wav\""},
        {nullptr, "song.mp3", "audio/basic; name=\"song.mp3\""},
        {nullptr, "film.mpeg", "video/mpeg; name=\"film.mpeg\""},
        // The last dot counts, and the whole extension must match.
        {nullptr, "archive.pdf.gz", "application/octet-stream; name=\"archive.pdf.gz\""},
        {nullptr, "a.pdfx", "application/octet-stream; name=\"a.pdfx\""},
        {nullptr, "trailing.", "application/octet-stream; name=\"trailing.\""},
        {nullptr, nullptr, "application/octet-stream; name=\"\""},
        {"text/plain", "a.pdf", "text/plain; name=\"a.pdf\""},
        {"text/plain; name=old.txt", "new.txt", "text/plain; name=\"new.txt\""},
    };
    for (const auto& row : rows)
    {
        CMimeHeader header;
        // X-First comes first so that the check at index 1 shows Content-Type is replaced in place
        // or appended after it, never inserted ahead.
        header.SetFieldValue("X-First", "1");
        if (row.existing)
            header.SetFieldValue("Content-Type", row.existing);
        header.SetContentName(row.name);
        ASSERT_EQ(header.m_listFields.size(), 2u);
        EXPECT_EQ(header.m_listFields[1].m_strName, "Content-Type");
        EXPECT_EQ(header.m_listFields[1].m_strValue, row.value);
    }
}
} // namespace
