// The rebuild of a message from a preview state: notes, shape, kept fields and attachments,
// the refusals and the check of the written text.
#include "attachments/CMessageRebuilder.h"
#include "tests/attachments/StripTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace vt::test
{
namespace
{

// A preview state loaded from a message text, as the preview leaves it.
struct CLoaded
{
    // Each test builds its own state from message text, the way the preview fills it.
    CPreviewState state;
    // Codings are registered before parsing, and every test constructs this more than once, so
    // repeated registration is evidently harmless. CollectBodiesAndAttachments must follow
    // ParseMessage. It fills the attachment list and the body lists that the tests index.
    explicit CLoaded(const std::string& strText)
    {
        CMimeRegistry::RegisterStandardCodings();
        state.ParseMessage(strText);
        state.CollectBodiesAndAttachments();
    }
};

// Rebuilds with the given entries removed, serialises, checks and parses the result.
std::string Rebuild(CPreviewState& state, const std::vector<size_t>& vecRemove,
                    bool* pbChecked = nullptr)
{
    // The steps run in the order the rebuilder needs: mark removals, build the message, attach the
    // kept attachments, serialise, then check the written text against the message.
    CMessageRebuilder rebuilder(state);
    for (size_t n : vecRemove)
        rebuilder.MarkForRemoval(n);
    CMimeMessage msg;
    rebuilder.BuildRebuiltMessage(msg);
    EXPECT_TRUE(rebuilder.AttachKeptAttachments(msg));
    // The buffer is sized from GetSerializedLength and then cut to the count Serialize returns.
    // max(n, 0) turns a negative failure result into an empty string instead of a huge size.
    std::string strText(static_cast<size_t>(msg.GetSerializedLength()), '\0');
    const int n = msg.Serialize(strText.data(), static_cast<int>(strText.size()));
    EXPECT_GT(n, 0);
    strText.resize(static_cast<size_t>(std::max(n, 0)));
    std::string strWhy;
    const bool bChecked = rebuilder.CheckRebuiltText(msg, strText, &strWhy);
    // A caller that passes pbChecked receives the check result instead of a test failure. This
    // lets a case expect a rejected check.
    if (pbChecked)
        *pbChecked = bChecked;
    else
        EXPECT_TRUE(bChecked) << strWhy;
    return strText;
}

// The header carries encoded-words in ISO-8859-1, a folded cc line with a quoted comma in a name,
// and extra fields, to show they survive the rebuild.
const std::string kTop =
    "Date: Mon, 1 Jan 2024 10:00:00 +0100\r\nFrom: Jan <jan@example.org>\r\n"
    "To: Piet <piet@example.org>\r\n"
    "cc: =?iso-8859-1?Q?Th=E9r=E8se_Clark?= <t@example.fr>,\r\n \"Brown, S\" <s@x.org>\r\n"
    "Subject: =?iso-8859-1?Q?caf=E9?=\r\nMessage-ID: <abc@example.org>\r\n"
    "References: <x@example.org>\r\nX-Mailer: test\r\n";

// Removing the only attachment leaves one multipart part with the fixed boundary. The expected
// field order puts MIME-Version after Date and Content-Type after Subject, writes the lowercase
// "cc" as "CC", and keeps Message-ID, References and X-Mailer at the end. Subject comes back
// decoded with its charset. The text part keeps iso-8859-1, is written quoted-printable and has
// the note put before its text.
TEST(MessageRebuilder, TheRebuiltMessageHasTheShapeAndKeepsTheOtherFields)
{
    CLoaded loaded(MixedMessage(
        kTop, {TextPart("Hallo\r\nwereld", "iso-8859-1"), AttachmentPart("a.pdf", "PDFDATA")}));
    ASSERT_EQ(loaded.state.m_attachments.size(), 1u);
    CMimeMessage msg = Parse(Rebuild(loaded.state, {0}));

    std::vector<std::string> vecNames;
    for (const CMimeHeaderField& field : msg.m_listFields)
        vecNames.push_back(field.m_strName);
    const std::vector<std::string> vecWant{
        "Date",    "MIME-Version", "From",       "To",         "CC",
        "Subject", "Content-Type", "Message-ID", "References", "X-Mailer"};
    EXPECT_EQ(vecNames, vecWant);
    EXPECT_EQ(msg.FindField("Subject")->m_strValue, "caf\xe9");
    EXPECT_EQ(msg.FindField("Subject")->m_strCharset, "iso-8859-1");
    EXPECT_EQ(msg.FindField("Message-ID")->m_strValue, "<abc@example.org>");

    ASSERT_EQ(msg.GetParts().size(), 1u);
    const CMimeBody& alternative = *msg.GetParts()[0];
    std::string strBoundary;
    alternative.GetBoundary(strBoundary);
    EXPECT_EQ(strBoundary, "embedded_multipart_boundary");
    ASSERT_EQ(alternative.GetParts().size(), 1u); // text only: no HTML part
    const CMimeBody& text = *alternative.GetParts()[0];
    std::string strCharset;
    text.GetFieldParameter(strCharset, "Content-Type", "charset");
    EXPECT_EQ(strCharset, "iso-8859-1");
    EXPECT_EQ(text.FindField("Content-Transfer-Encoding")->m_strValue, "quoted-printable");
    std::string strBody;
    text.GetContent(strBody);
    EXPECT_EQ(strBody, "*** Bijlage 'a.pdf' verwijderd. ***\r\n\r\nHallo\r\nwereld");
}

// Notes stand in reverse order of marking: the last removal comes first. The HTML note escapes &,
// <, >, ' and " in the name, while the text note writes the name as it is. AddRemovalNote with
// true uses the saved-as wording with the path.
TEST(MessageRebuilder, NotesStandLastFirstAndTheHtmlNoteEscapesTheName)
{
    CLoaded loaded(MixedMessage(kTop, {{"Content-Type: text/html\r\n", "<p>x</p>"},
                                       AttachmentPart("a&<b>.doc", "1"),
                                       AttachmentPart("c'.pdf", "2")}));
    CMessageRebuilder rebuilder(loaded.state);
    rebuilder.MarkForRemoval(0);
    rebuilder.MarkForRemoval(1);
    EXPECT_EQ(rebuilder.ComposeHtml().strContent,
              "<i>Bijlage 'c&#39;.pdf' verwijderd.</i><br><br>"
              "<i>Bijlage 'a&amp;&lt;b&gt;.doc' verwijderd.</i><br><br><p>x</p>");
    // An HTML body only: the text part that would carry the notes is not written.
    EXPECT_FALSE(rebuilder.ComposeText().bPresent);
    rebuilder.AddRemovalNote("q\"x", false);
    // rfind with position 0 only matches at the start, so this checks that the latest note is
    // placed first.
    EXPECT_EQ(rebuilder.ComposeHtml().strContent.rfind("<i>Bijlage 'q&quot;x' verwijderd.</i>", 0),
              0u);
    rebuilder.AddRemovalNote("/home/u/x.pdf", true);
    EXPECT_EQ(rebuilder.ComposeHtml().strContent.rfind(
                  "<i>Bijlage opgeslagen als '/home/u/x.pdf' en verwijderd.</i><br><br>", 0),
              0u);

    CLoaded withText(MixedMessage(
        kTop, {TextPart("t"), AttachmentPart("a&<b>.doc", "1"), AttachmentPart("c'.pdf", "2")}));
    CMessageRebuilder textRebuilder(withText.state);
    textRebuilder.MarkForRemoval(0);
    textRebuilder.MarkForRemoval(1);
    textRebuilder.AddRemovalNote("/home/u/x.pdf", true);
    EXPECT_EQ(textRebuilder.ComposeText().strContent,
              "*** Bijlage opgeslagen als '/home/u/x.pdf' en verwijderd. ***\r\n\r\n"
              "*** Bijlage 'c'.pdf' verwijderd. ***\r\n\r\n"
              "*** Bijlage 'a&<b>.doc' verwijderd. ***\r\n\r\nt");
}

// Kept attachments are matched to their parts by position, so two attachments with the same name
// each keep their own content. Names that look like paths are carried only as names.
TEST(MessageRebuilder, KeptAttachmentsAreMatchedByPositionAndCopiedInMemory)
{
    struct Row
    {
        std::string strName;
        std::string strContent;
        std::string strWantType;
    };
    // Each keeps its own Content-Type with its parameters.
    const std::vector<Row> rows{
        {"photo.jpg", "JPEGDATA", "image/jpeg"},
        {"data.bin", "BIN", "application/x-thing"},
        {"../../x", "escape", "application/octet-stream"},
        {"a/b:c", "colon", "application/octet-stream"},
        {"dup.dat", "first", "application/octet-stream"},
        {"dup.dat", "second", "application/octet-stream"},
        {"empty.jpg", "", "application/octet-stream"},
    };
    std::vector<CTestPart> parts{TextPart("body")};
    for (const Row& row : rows)
        parts.push_back(AttachmentPart(row.strName, row.strContent, row.strWantType));
    // The last attachment is turned into an inline part with a Content-ID and an empty body, to
    // show that both fields are copied.
    parts.back().strHeader =
        "Content-Type: application/octet-stream; name=\"empty.jpg\"\r\n"
        "Content-ID: <img1@x>\r\nContent-Disposition: inline; filename=\"empty.jpg\"\r\n";
    parts.back().strBody = "";
    CLoaded loaded(MixedMessage(kTop, parts));
    ASSERT_EQ(loaded.state.m_attachments.size(), rows.size());

    // The number of entries in the temporary directory must be the same after the rebuild, showing
    // that the copies went through memory. Only the count is compared.
    const auto before = std::filesystem::directory_iterator(std::filesystem::temp_directory_path());
    const size_t nTempBefore = std::distance(before, std::filesystem::directory_iterator());
    // Remove the first "dup.dat" only: the second keeps its own content.
    CMimeMessage msg = Parse(Rebuild(loaded.state, {4}));
    const auto after = std::filesystem::directory_iterator(std::filesystem::temp_directory_path());
    EXPECT_EQ(static_cast<size_t>(std::distance(after, std::filesystem::directory_iterator())),
              nTempBefore);
    EXPECT_FALSE(std::filesystem::exists("../../x"));

    // The 7 parts are the multipart holding the text plus the 6 kept attachments. Index 4, the
    // first dup.dat, was removed.
    ASSERT_EQ(msg.GetParts().size(), rows.size()); // alternative + 6 kept
    // nPart starts at 1 to skip the multipart with the text, and row 4 is skipped because it was
    // removed.
    size_t nPart = 1;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (i == 4)
            continue;
        SCOPED_TRACE(rows[i].strName);
        const CMimeBody& copy = *msg.GetParts()[nPart++];
        // Each copy starts with Content-Description "attached file", then the base64 transfer
        // encoding, then its original Content-Type with parameters.
        ASSERT_GE(copy.m_listFields.size(), 3u);
        EXPECT_EQ(copy.m_listFields[0].m_strName, "Content-Description");
        EXPECT_EQ(copy.m_listFields[0].m_strValue, "attached file");
        EXPECT_EQ(copy.m_listFields[1].m_strValue, "base64");
        EXPECT_EQ(copy.m_listFields[2].m_strName, "Content-Type");
        EXPECT_EQ(copy.m_listFields[2].m_strValue.rfind(rows[i].strWantType, 0), 0u);
        std::string strName;
        copy.GetContentName(strName);
        EXPECT_EQ(strName, rows[i].strName);
        std::string strContent;
        copy.GetContent(strContent);
        EXPECT_EQ(strContent, rows[i].strContent);
    }
    const CMimeBody& inlineCopy = *msg.GetParts().back();
    ASSERT_NE(inlineCopy.FindField("Content-ID"), nullptr);
    EXPECT_EQ(inlineCopy.FindField("Content-ID")->m_strValue, "<img1@x>");
    EXPECT_EQ(inlineCopy.FindField("Content-Disposition")->m_strValue.rfind("inline", 0), 0u);
}

// A plain mixed message can be rewritten. Encrypted and S/MIME bodies, and signed ones, are
// refused by kind. A leaf without Content-Type, an inline image without a name, a NUL in the text
// and a boundary that never appears are refused as bodies that would be lost.
TEST(MessageRebuilder, RefusesWhatCannotBeRewritten)
{
    struct Row
    {
        const char* pszCase;
        std::string strText;
        ERewriteBlock want;
    };
    const std::string strSigned =
        "Subject: s\r\nContent-Type: multipart/signed; boundary=\"S\"; "
        "protocol=\"application/pgp-signature\"\r\n\r\n"
        "--S\r\nContent-Type: text/plain\r\n\r\nhi\r\n--S\r\nContent-Type: "
        "application/pgp-signature; name=\"signature.asc\"\r\n\r\nSIG\r\n--S--\r\n";
    const std::vector<Row> rows{
        {"plain with attachment", MixedMessage(kTop, {TextPart("x"), AttachmentPart("a.pdf", "1")}),
         ERewriteBlock::None},
        {"multipart/encrypted",
         "Content-Type: multipart/encrypted; boundary=\"E\"\r\n\r\n--E\r\nContent-Type: "
         "application/pgp-encrypted\r\n\r\nVersion: 1\r\n"
         "--E\r\nContent-Type: application/octet-stream; "
         "name=\"encrypted.asc\"\r\n\r\nXX\r\n--E--\r\n",
         ERewriteBlock::Encrypted},
        {"pkcs7", "Content-Type: application/pkcs7-mime; name=\"smime.p7m\"\r\n\r\nAAAA\r\n",
         ERewriteBlock::Encrypted},
        {"signed", strSigned, ERewriteBlock::Signed},
        {"leaf without Content-Type",
         MixedMessage(kTop, {{"X-Nothing: 1\r\n", "text"}, AttachmentPart("a.pdf", "1")}),
         ERewriteBlock::BodyWouldBeLost},
        {"inline image without a name",
         MixedMessage(kTop, {TextPart("x"),
                             {"Content-Type: image/png\r\nContent-ID: <i@x>\r\n", "PNG"},
                             AttachmentPart("a.pdf", "1")}),
         ERewriteBlock::BodyWouldBeLost},
        {"NUL in the text",
         MixedMessage(kTop, {TextPart(std::string("a\0b", 3)), AttachmentPart("a.pdf", "1")}),
         ERewriteBlock::BodyWouldBeLost},
        {"boundary never found",
         "Content-Type: multipart/mixed; boundary=\"NOPE\"\r\n\r\nsome text\r\n",
         ERewriteBlock::BodyWouldBeLost},
    };
    for (const Row& row : rows)
    {
        CLoaded loaded(row.strText);
        EXPECT_EQ(CMessageRebuilder(loaded.state).CheckRewritable(), row.want) << row.pszCase;
    }
}

// The body text contains the fixed delimiter line the rebuild itself uses. After the round trip
// there must still be exactly one leaf holding that text whole.
TEST(MessageRebuilder, BodiesHoldingTheFixedDelimiterSurviveTheRoundTrip)
{
    const std::string strText =
        "line\r\n--embedded_multipart_boundary\r\nContent-Type: text/html\r\n\r\nx";
    CLoaded loaded(MixedMessage(kTop, {TextPart(strText), AttachmentPart("a.pdf", "1")}));
    CMimeMessage msg = Parse(Rebuild(loaded.state, {0}));
    ASSERT_EQ(msg.GetParts().size(), 1u);
    ASSERT_EQ(msg.GetParts()[0]->GetParts().size(), 1u);
    std::string strBody;
    msg.GetParts()[0]->GetParts()[0]->GetContent(strBody);
    EXPECT_EQ(strBody, "*** Bijlage 'a.pdf' verwijderd. ***\r\n\r\n" + strText);
}

TEST(MessageRebuilder, ALoneAttachmentLeavesItsNoteInATextPart)
{
    // The whole message body is the attachment, so after removal the rebuilt message is a single
    // text leaf holding only the note.
    CLoaded loaded("Subject: only pdf\r\nContent-Type: application/pdf; name=\"x.pdf\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n");
    ASSERT_EQ(loaded.state.m_attachments.size(), 1u);
    CMimeMessage msg = Parse(Rebuild(loaded.state, {0}));
    EXPECT_EQ(LeafContents(msg),
              std::vector<std::string>{"*** Bijlage 'x.pdf' verwijderd. ***\r\n\r\n"});
}

TEST(MessageRebuilder, TheCheckRejectsAlteredText)
{
    CLoaded loaded(MixedMessage(kTop, {TextPart("body text"), AttachmentPart("keep.pdf", "KEEPME"),
                                       AttachmentPart("drop.pdf", "DROP")}));
    CMessageRebuilder rebuilder(loaded.state);
    // Index 1 is drop.pdf. keep.pdf stays, so its file name and content are in the text to be
    // altered.
    rebuilder.MarkForRemoval(1);
    CMimeMessage msg;
    rebuilder.BuildRebuiltMessage(msg);
    ASSERT_TRUE(rebuilder.AttachKeptAttachments(msg));
    std::string strText(static_cast<size_t>(msg.GetSerializedLength()), '\0');
    strText.resize(
        static_cast<size_t>(msg.Serialize(strText.data(), static_cast<int>(strText.size()))));
    // The unaltered text must pass first, so each later rejection can only come from the one
    // change made.
    ASSERT_TRUE(rebuilder.CheckRebuiltText(msg, strText, nullptr));

    struct Row
    {
        const char* pszFind;
        const char* pszReplace;
    };
    // One character changes in each of: the body text, a run of base64, a header name and the kept
    // file's name. Each change must be rejected with a reason. Cutting the text in half must fail
    // as well.
    for (const Row& row : {Row{"body text", "body teXt"}, Row{"S0VFUE1F", "S0VFUE1G"},
                           Row{"Subject", "Subjekt"}, Row{"keep.pdf", "kept.pdf"}})
    {
        std::string strAltered = strText;
        const size_t nPos = strAltered.find(row.pszFind);
        ASSERT_NE(nPos, std::string::npos) << row.pszFind;
        strAltered.replace(nPos, std::strlen(row.pszFind), row.pszReplace);
        std::string strWhy;
        EXPECT_FALSE(rebuilder.CheckRebuiltText(msg, strAltered, &strWhy)) << row.pszFind;
        EXPECT_FALSE(strWhy.empty());
    }
    EXPECT_FALSE(rebuilder.CheckRebuiltText(msg, strText.substr(0, strText.size() / 2), nullptr));
}

TEST(MessageRebuilder, APictureTheHtmlShowedLeavesItsNoteWhereItStood)
{
    CLoaded loaded("Subject: plaatje\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; "
                   "boundary=\"R\"\r\n\r\n--R\r\nContent-Type: text/html; "
                   "charset=iso-8859-1\r\n\r\n<p>x</p>\r\n--R\r\nContent-Type: image/png; "
                   "name=\"logo.png\"\r\nContent-ID: < logo@x >\r\n\r\nPNG\r\n--R--\r\n");
    ASSERT_EQ(loaded.state.m_vecAttachmentParts.size(), 1u);
    // The Content-ID "< logo@x >" yields "logo@x", without its brackets and spaces.
    const std::string strId = CMessageRebuilder::ContentIdOf(*loaded.state.m_vecAttachmentParts[0]);
    EXPECT_EQ(strId, "logo@x");
    const std::string strNote = "[NOTE]";
    // Only closed img tags whose src is the whole id, matched without regard to case, are
    // replaced, and a quoted '>' inside alt does not end the tag. ShowsInline is true for any
    // whole reference, even in a background attribute, plain text or an unclosed tag. It is false
    // for "logo@x2" and for empty HTML.
    const struct
    {
        const char* pszHtml;
        const char* pszWant; // "[NOTE]" stands for the note
        bool bShown;
    } rows[] = {
        {"<p><img src=\"cid:logo@x\"></p>", "<p>[NOTE]</p>", true},
        {"<IMG alt='a > b' SRC='CID:LOGO@X'/>en <img src=cid:logo@x>", "[NOTE]en [NOTE]", true},
        {"<img src=\"cid:logo@x2\">", "<img src=\"cid:logo@x2\">", false},
        {"<td background=\"cid:logo@x\">", "<td background=\"cid:logo@x\">", true},
        {"<imgx src=\"cid:logo@x\">", "<imgx src=\"cid:logo@x\">", true},
        {"<img src=\"cid:logo@x\"", "<img src=\"cid:logo@x\"", true}, // never closed
        {"tekst over cid:logo@x", "tekst over cid:logo@x", true},
        {"", "", false},
    };
    for (const auto& row : rows)
    {
        // The HTML body is overwritten directly for each row, and each row gets a fresh rebuilder.
        loaded.state.m_vecHtmlBodies.at(0).strContent = row.pszHtml;
        CMessageRebuilder rebuilder(loaded.state);
        EXPECT_EQ(rebuilder.ShowsInline(strId), row.bShown) << row.pszHtml;
        rebuilder.ReplaceInlineImage(strId, "caf\xc3\xa9 \xe2\x82\xac.png");
        std::string strGot = loaded.state.m_vecHtmlBodies[0].strContent;
        // The note in the body's charset: é as a Latin-1 byte, the euro sign as a reference.
        const std::string strWritten = "<i>Bijlage 'caf\xe9 &#8364;.png' verwijderd.</i><br><br>";
        // Every copy of the written note becomes the placeholder, so the expected strings stay
        // short.
        for (size_t nAt; (nAt = strGot.find(strWritten)) != std::string::npos;)
            strGot.replace(nAt, strWritten.size(), strNote);
        EXPECT_EQ(strGot, row.pszWant) << row.pszHtml;
    }
    // An empty id never counts as shown.
    EXPECT_FALSE(CMessageRebuilder(loaded.state).ShowsInline(""));
}

} // namespace
} // namespace vt::test
