// Mail as other programs write it: LF files, names in every charset and form, text and
// unnamed attachments, flowed text, hostile header values. Each fixture in data/removal/ runs
// through the batch on a Maildir with LF line ends and again with CR LF.
#include "attachments/CBatchRemover.h"
#include "attachments/CMessageRebuilder.h"
#include "store/CLineEnds.h"
#include "tests/attachments/StripTestSupport.h"
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

namespace vt::test
{
namespace
{
std::string Fixture(const std::string& strName)
{
    return CScratchMaildir::Read(std::string(VT_TEST_DATA) + "/removal/" + strName);
}

// What one batch run over a one-message Maildir left behind.
struct CStripped
{
    CBatchSummary summary;
    std::string strFile; ///< the message file afterwards, as stored
    std::string strPath; ///< where it was (the folder is gone afterwards)
    struct stat st
    {
    };                ///< and its file status
    CMimeMessage msg; ///< its parsed form
};

CStripped StripOne(const std::string& strText, const std::string& strSub = "cur",
                   mode_t mode = 0600)
{
    CStripped out;
    CScratchMaildir maildir;
    const std::string strPath =
        maildir.Root() + "/" + strSub + "/1650000000.M1P1Q1.test" + (strSub == "cur" ? ":2,S" : "");
    std::ofstream(strPath, std::ios::binary) << strText;
    chmod(strPath.c_str(), mode);
    const timespec times[2] = {{1650000000, 987654321}, {1650000000, 987654321}};
    utimensat(AT_FDCWD, strPath.c_str(), times, 0);
    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    CBatchRemover remover(pNamespace.Get(), pFolder.Get());
    std::vector<std::string> vecReports;
    remover.SetReporter([&](const CRemovalFailure& f) { vecReports.push_back(FailureText(f)); });
    EXPECT_EQ(remover.Run(ListIds(pFolder.Get()), nullptr, &out.summary), S_OK);
    EXPECT_TRUE(vecReports.empty()) << (vecReports.empty() ? "" : vecReports[0]);
    const auto vecFiles = maildir.Files();
    EXPECT_EQ(vecFiles.size(), 1u);
    if (vecFiles.size() == 1)
    {
        out.strPath = vecFiles[0];
        out.strFile = CScratchMaildir::Read(vecFiles[0]);
        stat(vecFiles[0].c_str(), &out.st);
        out.msg = Parse(CLineEnds::ToCrlf(out.strFile));
    }
    return out;
}

const CMimeBody* FindLeaf(const CMimeMessage& msg, const char* pszType)
{
    std::vector<CMimeBody*> vecLeaves;
    const_cast<CMimeMessage&>(msg).CollectLeafParts(vecLeaves);
    for (const CMimeBody* pLeaf : vecLeaves)
    {
        const CMimeHeaderField* pType = pLeaf->FindField("Content-Type");
        if (pType && pType->m_strValue.rfind(pszType, 0) == 0)
            return pLeaf;
    }
    return nullptr;
}

std::string ContentOf(const CMimeBody* pPart)
{
    std::string str;
    if (pPart)
        pPart->GetContent(str);
    return str;
}

std::string CharsetOf(const CMimeBody* pPart)
{
    std::string str;
    if (pPart && pPart->FindField("Content-Type"))
        pPart->FindField("Content-Type")->GetParameter("charset", str);
    return str;
}

std::string TextNotes(const std::vector<std::string>& vecNames)
{
    std::string str;
    for (auto it = vecNames.rbegin(); it != vecNames.rend(); ++it)
        str += "*** Bijlage '" + *it + "' verwijderd. ***\r\n\r\n";
    return str;
}

struct CCase
{
    const char* m_pszFile;
    std::vector<std::string> m_vecNames; ///< removed, in order, UTF-8 as listed and reported
    std::string m_strText;               ///< the text body afterwards
    std::string m_strTextCharset;
    bool m_bHtml; ///< an HTML body is left
    std::string m_strHtml;
};

const std::vector<CCase>& Cases()
{
    static const std::vector<CCase> vec = {
        // Text and HTML attachments go with their content: nothing of them stays in a body, and
        // an attached page does not become the message's HTML.
        {"text-attachments.eml",
         {"notes.txt", "page.html"},
         TextNotes({"notes.txt", "page.html"}) + "The message itself.",
         "us-ascii",
         false,
         ""},
        // A KOI8-R name in Latin-1 bodies: "?" in the text note, character references in HTML.
        {"koi8-name.eml",
         {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.pdf", "Gr\xC3\xBC\xC3\x9F"
                                                                  "e.txt"},
         "*** Bijlage 'Gr\xFC\xDF"
         "e.txt' verwijderd. ***\r\n\r\n"
         "*** Bijlage '??????.pdf' verwijderd. ***\r\n\r\nCaf\xE9 au lait.",
         "iso-8859-1",
         true,
         "<i>Bijlage 'Gr\xFC\xDF"
         "e.txt' verwijderd.</i><br><br>"
         "<i>Bijlage '&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;.pdf' verwijderd.</i><br><br>"
         "<p>Caf\xE9 au lait.</p>"},
        {"rfc2231-names.eml",
         {"\xE2\x82\xAC Rechnung 2024.pdf", "f\xC3\xB6to.jpg"},
         TextNotes({"\xE2\x82\xAC Rechnung 2024.pdf", "f\xC3\xB6to.jpg"}) + "Gr\xC3\xBC\xC3\x9F"
                                                                            "e",
         "utf-8",
         false,
         ""},
        // No name: one from the type; an unquoted name with spaces is taken whole.
        {"unnamed-and-unquoted.eml",
         {"bijlage.pdf", "bijlage.eml", "This is a test (draft).txt"},
         TextNotes({"bijlage.pdf", "bijlage.eml", "This is a test (draft).txt"}) + "See attached.",
         "",
         false,
         ""},
        // A right-to-left override and a line break are shown, not obeyed; plain ASCII text
        // says UTF-8 so that the replacement character can stand in it.
        {"visible-names.eml",
         {"invoice\xEF\xBF\xBDtxt.exe", "two\xEF\xBF\xBDlines.txt"},
         TextNotes({"invoice\xEF\xBF\xBDtxt.exe", "two\xEF\xBF\xBDlines.txt"}) + "Look.",
         "utf-8",
         false,
         ""},
        {"flowed-kept-picture.eml",
         {"logo.png", "big.zip"},
         TextNotes({"logo.png", "big.zip"}) + "A long line that was \r\nwrapped by the sender.",
         "utf-8",
         false,
         ""},
        // Bodies in two charsets become one UTF-8 body.
        {"mixed-charsets.eml",
         {"a.pdf"},
         TextNotes({"a.pdf"}) + "Caf\xC3\xA9\r\n------------------------------\r\n\r\n"
                                "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
         "utf-8",
         false,
         ""},
        {"header-injection.eml",
         {"x\xEF\xBF\xBD"
          "Bcc: all@example.org.pdf"},
         TextNotes({"x\xEF\xBF\xBD"
                    "Bcc: all@example.org.pdf"}) +
             "body",
         "utf-8",
         false,
         ""},
    };
    return vec;
}

TEST(RealMailForms, EveryFixtureInLfAndCrlf)
{
    CMimeRegistry::RegisterStandardCodings();
    for (const CCase& c : Cases())
    {
        for (const CLineEnds::EForm form : {CLineEnds::EForm::Lf, CLineEnds::EForm::Crlf})
        {
            const bool bLf = form == CLineEnds::EForm::Lf;
            SCOPED_TRACE(std::string(c.m_pszFile) + (bLf ? " LF" : " CRLF"));
            const std::string strOld =
                CLineEnds::FromCrlf(CLineEnds::ToCrlf(Fixture(c.m_pszFile)), form);
            CStripped stripped = StripOne(strOld);
            ASSERT_EQ(stripped.summary.nMessages, 1);
            ASSERT_EQ(stripped.summary.vecResults.size(), 1u);
            std::vector<std::string> vecRemoved;
            for (const auto& removed : stripped.summary.vecResults[0].vecRemoved)
                vecRemoved.push_back(removed.strName);
            EXPECT_EQ(vecRemoved, c.m_vecNames);
            // The file keeps its form, and its size is what the result says.
            EXPECT_EQ(stripped.strFile.find("\r\n") == std::string::npos, bLf);
            EXPECT_EQ(CLineEnds::Detect(stripped.strFile), form);
            EXPECT_EQ(stripped.strFile.size(), stripped.summary.vecResults[0].cbAfter);

            const CMimeBody* pText = FindLeaf(stripped.msg, "text/plain");
            ASSERT_NE(pText, nullptr);
            EXPECT_EQ(ContentOf(pText), c.m_strText);
            EXPECT_EQ(CharsetOf(pText), c.m_strTextCharset);
            const CMimeBody* pHtml = FindLeaf(stripped.msg, "text/html");
            EXPECT_EQ(pHtml != nullptr, c.m_bHtml);
            if (c.m_bHtml)
            {
                EXPECT_EQ(ContentOf(pHtml), c.m_strHtml);
            }
            // Every attachment went: only the bodies are left.
            std::vector<CMimeBody*> vecLeaves;
            stripped.msg.CollectLeafParts(vecLeaves);
            EXPECT_EQ(vecLeaves.size(), c.m_bHtml ? 2u : 1u);
        }
    }
}

TEST(RealMailForms, FlowedTextAndDescriptiveFieldsStay)
{
    CMimeRegistry::RegisterStandardCodings();
    CStripped stripped = StripOne(Fixture("flowed-kept-picture.eml"));
    const CMimeHeaderField* pType = FindLeaf(stripped.msg, "text/plain")->FindField("Content-Type");
    std::string str;
    EXPECT_TRUE(pType->GetParameter("format", str) && str == "flowed") << pType->m_strValue;
    EXPECT_TRUE(pType->GetParameter("delsp", str) && str == "yes") << pType->m_strValue;
    for (const auto& [pszName, pszValue] :
         {std::pair{"Content-Language", "nl"}, std::pair{"Content-Description", "Offerte"},
          std::pair{"Content-Class", "urn:content-classes:message"}})
    {
        ASSERT_NE(stripped.msg.FindField(pszName), nullptr) << pszName;
        EXPECT_EQ(stripped.msg.FindField(pszName)->m_strValue, pszValue);
    }
}

// Removing some attachments of one message: what stays is there once, as it was.
TEST(RealMailForms, KeptAttachmentsStayOnceWithTheirOwnType)
{
    CMimeRegistry::RegisterStandardCodings();
    struct CRow
    {
        const char* m_pszFile;
        size_t m_nRemove;
        const char* m_pszKeptType; ///< Content-Type of the kept part, as it was
        const char* m_pszKeptContent;
        const char* m_pszNotInBody;
    } arrRows[] = {
        {"flowed-kept-picture.eml", 1, "image/png; name=\"logo.png\"", "\x89PNG\r\n\x1a\n", "PNG"},
        {"text-attachments.eml", 1, "text/plain; charset=us-ascii; name=\"notes.txt\"",
         "SECRET NOTES TEXT", "SECRET"},
    };
    for (const CRow& row : arrRows)
    {
        SCOPED_TRACE(row.m_pszFile);
        CPreviewState state;
        state.ParseMessage(CLineEnds::ToCrlf(Fixture(row.m_pszFile)));
        state.CollectBodiesAndAttachments();
        CMessageRebuilder rebuilder(state);
        rebuilder.MarkForRemoval(row.m_nRemove);
        CMimeMessage rebuilt;
        rebuilder.BuildRebuiltMessage(rebuilt);
        ASSERT_TRUE(rebuilder.AttachKeptAttachments(rebuilt));
        std::string strText(static_cast<size_t>(rebuilt.GetSerializedLength()), '\0');
        strText.resize(static_cast<size_t>(
            rebuilt.Serialize(strText.data(), static_cast<int>(strText.size()))));
        std::string strWhy;
        ASSERT_TRUE(rebuilder.CheckRebuiltText(rebuilt, strText, &strWhy)) << strWhy;

        CMimeMessage msg = Parse(strText);
        ASSERT_EQ(msg.GetParts().size(), 2u);
        const CMimeBody& kept = *msg.GetParts()[1];
        EXPECT_EQ(kept.FindField("Content-Type")->m_strValue, row.m_pszKeptType);
        EXPECT_EQ(ContentOf(&kept), row.m_pszKeptContent);
        EXPECT_EQ(ContentOf(FindLeaf(msg, "text/plain; charset")).find(row.m_pszNotInBody),
                  std::string::npos);
    }
    // The picture keeps what lets it show inline.
    CPreviewState state;
    state.ParseMessage(CLineEnds::ToCrlf(Fixture("flowed-kept-picture.eml")));
    state.CollectBodiesAndAttachments();
    CMessageRebuilder rebuilder(state);
    rebuilder.MarkForRemoval(1);
    CMimeMessage rebuilt;
    rebuilder.BuildRebuiltMessage(rebuilt);
    ASSERT_TRUE(rebuilder.AttachKeptAttachments(rebuilt));
    const CMimeBody& picture = *rebuilt.GetParts()[1];
    EXPECT_EQ(picture.FindField("Content-ID")->m_strValue, "<logo@example.org>");
    EXPECT_EQ(picture.FindField("Content-Disposition")->m_strValue,
              "inline; filename=\"logo.png\"");
}

// Encoded words that decode to line breaks or NUL never reach the text raw, and no field
// appears that was not there.
TEST(RealMailForms, HeaderInjectionIsNotWrittenOut)
{
    CMimeRegistry::RegisterStandardCodings();
    const std::string strOld = CLineEnds::ToCrlf(Fixture("header-injection.eml"));
    const CMimeMessage old = Parse(strOld);
    CStripped stripped = StripOne(strOld);
    ASSERT_EQ(stripped.summary.nMessages, 1);
    const std::string strHeader = stripped.strFile.substr(0, stripped.strFile.find("\r\n\r\n"));
    for (size_t i = 0; i < strHeader.size(); ++i)
    {
        ASSERT_NE(strHeader[i], '\0') << i;
        if (strHeader[i] == '\n')
        {
            ASSERT_TRUE(i > 0 && strHeader[i - 1] == '\r') << "bare LF at " << i;
        }
        if (strHeader[i] == '\r')
        {
            ASSERT_EQ(strHeader[i + 1], '\n') << "bare CR at " << i;
        }
    }
    for (const char* pszName : {"Reply-To", "Bcc"})
        EXPECT_EQ(stripped.msg.FindField(pszName), nullptr) << pszName;
    int nTypes = 0;
    for (const CMimeHeaderField& field : stripped.msg.m_listFields)
        nTypes += field.m_strName == "Content-Type";
    EXPECT_EQ(nTypes, 1);
    // The values still read as they did; an address list may be folded after its separators.
    const auto unfolded = [](const std::string& str)
    { return std::regex_replace(str, std::regex("(\r\n)?[ \t]+"), " "); };
    for (const char* pszName : {"From", "Subject", "X-Note", "Message-ID"})
        EXPECT_EQ(unfolded(stripped.msg.FindField(pszName)->m_strValue),
                  unfolded(old.FindField(pszName)->m_strValue))
            << pszName;
    // Only the words that hold the line end are encoded: the address stays readable.
    EXPECT_NE(strHeader.find(
                  "From: =?utf-8?Q?Eve=0AReply-To?=:\r\n\tevil@example.org <eve@example.org>\r\n"),
              std::string::npos)
        << strHeader;
    // The kept X- field is the very text it was.
    EXPECT_NE(stripped.strFile.find("X-Note: =?utf-8?Q?a=00b=0Ac?=\r\n"), std::string::npos);
}

// A header that holds a bare CR as it stands cannot be written safely: the batch leaves that
// message as it is and goes on with the next.
TEST(RealMailForms, ABareCrInAHeaderSkipsTheMessage)
{
    CMimeRegistry::RegisterStandardCodings();
    CScratchMaildir maildir;
    const std::string strBad = MixedMessage("Subject: bad\r\nX-Odd: a\rReply-To: x@example.org\r\n",
                                            {TextPart("t"), AttachmentPart("a.pdf", "1")});
    const std::string strGood =
        MixedMessage("Subject: good\r\n", {TextPart("t"), AttachmentPart("b.pdf", "2")});
    maildir.Add("", strBad, 1600000001);
    maildir.Add("", strGood, 1600000002);
    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    CBatchRemover remover(pNamespace.Get(), pFolder.Get());
    std::vector<std::string> vecReports;
    remover.SetReporter([&](const CRemovalFailure& f) { vecReports.push_back(FailureText(f)); });
    CBatchSummary summary;
    ASSERT_EQ(remover.Run(ListIds(pFolder.Get()), nullptr, &summary), S_OK);
    EXPECT_TRUE(vecReports.empty());
    ASSERT_EQ(summary.vecResults.size(), 2u);
    EXPECT_FALSE(summary.vecResults[0].bProcessed);
    EXPECT_EQ(
        summary.vecResults[0].strSkipReason.rfind("rebuilt message failed its check: header "
                                                  "field 'X-Odd' holds a bare line end or NUL",
                                                  0),
        0u)
        << summary.vecResults[0].strSkipReason;
    EXPECT_TRUE(summary.vecResults[0].vecRemoved.empty());
    EXPECT_TRUE(summary.vecResults[1].bProcessed);
    const auto vecTexts = ListTexts(pFolder.Get());
    ASSERT_EQ(vecTexts.size(), 2u);
    EXPECT_EQ(vecTexts[0], strBad);
}

// A message still in new/ stays there (a client would read cur/ as "seen"), with its time to
// the nanosecond and its file mode.
TEST(RealMailForms, AMessageInNewStaysNewWithTimeAndMode)
{
    CMimeRegistry::RegisterStandardCodings();
    CStripped stripped = StripOne(Fixture("text-attachments.eml"), "new", 0644);
    ASSERT_EQ(stripped.summary.nMessages, 1);
    EXPECT_NE(stripped.strPath.find("/new/"), std::string::npos) << stripped.strPath;
    EXPECT_EQ(stripped.strPath.find(':'), std::string::npos) << stripped.strPath;
    EXPECT_EQ(stripped.st.st_mode & 07777, 0644u);
    EXPECT_EQ(stripped.st.st_mtim.tv_sec, 1650000000);
    EXPECT_EQ(stripped.st.st_mtim.tv_nsec, 987654321);
}

} // namespace
} // namespace vt::test
