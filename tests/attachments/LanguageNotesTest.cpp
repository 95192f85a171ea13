// The notes written into mail speak the language in force when the message is written: Dutch
// unless English was put in force.
#include "attachments/CMessageRebuilder.h"
#include "resources/CLanguage.h"
#include "resources/StringTable.h"
#include "tests/attachments/StripTestSupport.h"

#include <gtest/gtest.h>

namespace vt::test
{
namespace
{
const std::string kTop = "From: a@example.org\r\nTo: b@example.org\r\nSubject: test\r\n";

// Every test leaves the program's own language behind.
class LanguageNotes : public ::testing::Test
{
protected:
    void TearDown() override { CLanguage::SetCurrent(ELanguage::Dutch); }
};

struct CNoteRow
{
    const char* pszName;
    ELanguage language;
    const char* pszText; // the text body after removing x.pdf and saving y.doc
    const char* pszHtml; // the HTML body after the same
};

const CNoteRow kNoteRows[] = {
    {"Dutch", ELanguage::Dutch,
     "*** Bijlage opgeslagen als '/tmp/y.doc' en verwijderd. ***\r\n\r\n"
     "*** Bijlage 'x.pdf' verwijderd. ***\r\n\r\nbody",
     "<i>Bijlage opgeslagen als '/tmp/y.doc' en verwijderd.</i><br><br>"
     "<i>Bijlage 'x.pdf' verwijderd.</i><br><br><p>body</p>"},
    {"English", ELanguage::English,
     "*** Attachment saved as '/tmp/y.doc' and removed. ***\r\n\r\n"
     "*** Attachment 'x.pdf' removed. ***\r\n\r\nbody",
     "<i>Attachment saved as '/tmp/y.doc' and removed.</i><br><br>"
     "<i>Attachment 'x.pdf' removed.</i><br><br><p>body</p>"},
};

std::string TextAndHtmlMessage()
{
    return "From: a@example.org\r\nSubject: test\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"M\"\r\n\r\n"
           "--M\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n"
           "--A\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
           "--A\r\nContent-Type: text/html\r\n\r\n<p>body</p>\r\n--A--\r\n"
           "--M\r\nContent-Type: application/pdf; name=\"x.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"x.pdf\"\r\n\r\nPDF\r\n--M--\r\n";
}

TEST_F(LanguageNotes, TheProgramStartsInDutch)
{
    EXPECT_EQ(CLanguage::Current(), ELanguage::Dutch);
    EXPECT_EQ(LoadResString(2366), "*** Bijlage '");
}

TEST_F(LanguageNotes, NotesAreWrittenInTheLanguageInForce)
{
    for (const CNoteRow& row : kNoteRows)
    {
        SCOPED_TRACE(row.pszName);
        CLanguage::SetCurrent(row.language);
        CMimeRegistry::RegisterStandardCodings();
        CPreviewState state;
        state.ParseMessage(TextAndHtmlMessage());
        state.CollectBodiesAndAttachments();
        CMessageRebuilder rebuilder(state);
        ASSERT_TRUE(rebuilder.MarkForRemoval(0));
        rebuilder.AddRemovalNote("/tmp/y.doc", true);
        EXPECT_EQ(rebuilder.ComposeText().strContent, row.pszText);
        EXPECT_EQ(rebuilder.ComposeHtml().strContent, row.pszHtml);
    }
}

TEST_F(LanguageNotes, TheLanguageAtWritingTimeCountsNotTheOneAtMarking)
{
    CMimeRegistry::RegisterStandardCodings();
    CPreviewState state;
    state.ParseMessage(
        MixedMessage(kTop, {TextPart("body"), AttachmentPart("x.pdf", "PDF", "application/pdf")}));
    state.CollectBodiesAndAttachments();
    CMessageRebuilder rebuilder(state);
    ASSERT_TRUE(rebuilder.MarkForRemoval(0));
    CLanguage::SetCurrent(ELanguage::English);
    EXPECT_EQ(rebuilder.ComposeText().strContent,
              "*** Attachment 'x.pdf' removed. ***\r\n\r\nbody");
    CLanguage::SetCurrent(ELanguage::Dutch);
    EXPECT_EQ(rebuilder.ComposeText().strContent,
              "*** Bijlage 'x.pdf' verwijderd. ***\r\n\r\nbody");
}

TEST_F(LanguageNotes, EveryStringOfTheTableHasAnEnglishText)
{
    // The English table is made from the translation file: a string added or changed in Dutch
    // without its translation would come in Dutch in an English program.
    for (const int nId : ResStringIds())
    {
        SCOPED_TRACE(nId);
        const std::string strDutch = LoadResString(nId, ELanguage::Dutch);
        const std::string strEnglish = LoadResString(nId, ELanguage::English);
        ASSERT_FALSE(strDutch.empty());
        EXPECT_FALSE(strEnglish.empty());
        // Only a line of counts, units and the cleanup fields' examples read the same in both;
        // the ages' example has the Dutch "j" for a year.
        const bool bSameInBoth =
            nId == 2516 || nId == 2538 || nId == 2539 || (nId >= 2543 && nId <= 2546);
        EXPECT_EQ(strEnglish == strDutch, bSameInBoth) << strDutch;
    }
}

TEST_F(LanguageNotes, TheLanguageInForceIsWhatLoadResStringAnswersIn)
{
    CLanguage::SetCurrent(ELanguage::English);
    EXPECT_EQ(LoadResString(2371), "%d mails processed, %d attachments removed");
    CLanguage::SetCurrent(ELanguage::Dutch);
    EXPECT_EQ(LoadResString(2371), "%d mailtjes verwerkt, %d bijlagen verwijderd");
    // A number the table does not have stays empty in either language.
    EXPECT_EQ(LoadResString(1, ELanguage::English), "");
}

} // namespace
} // namespace vt::test
