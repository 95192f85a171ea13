// The archive dialog on a small Maildir: the setting it writes, the list of what removals kept,
// putting originals back, opening a kept attachment and pruning old entries.
#include "app/CArchiveDlg.h"
#include "app/CMessageListModel.h"
#include "resources/CTemplateBuilder.h"
#include "store/CIdentities.h"
#include "support/ScreenText.h"
#include "tests/app/DialogTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vt
{
namespace
{

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error, so the comparisons that
// use it fail instead of throwing.
std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds a two-part multipart message: a plain-text body, then one base64 attachment named
// strName. The subject also forms the Message-ID, so distinct subjects give distinct IDs.
std::string Message(const std::string& strSubject, const std::string& strName)
{
    return "From: a@example.org\r\nTo: b@example.org\r\nSubject: " + strSubject +
           "\r\nMessage-ID: <" + strSubject +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
           "boundary=\"B1\"\r\n\r\n--B1\r\nContent-Type: text/plain\r\n\r\nbody\r\n--B1\r\n"
           "Content-Type: application/octet-stream; name=\"" +
           strName + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUFBQUFB\r\n--B1--\r\n";
}

// Each test starts with two Inbox messages, each with one attachment. It also has an identity
// whose archive folder is set and saved, so the main window starts with the archive on.
class ArchiveDialog : public test::DialogTest
{
protected:
    void SetUp() override
    {
        test::DialogTest::SetUp();
        // The archive folder sits beside the store root: a root of /tmp/s gives /tmp/s-archive.
        m_strArchive = m_store.Root() + "-archive";
        m_store.Add("", Message("een", "a.pdf"), 1600000001, "S");
        m_store.Add("", Message("twee", "b.pdf"), 1600000002, "RS");
        CIdentities identities;
        CIdentity me{"me", "Ik", m_store.Root()};
        me.m_strArchive = m_strArchive;
        identities.SetIdentity(me);
        // Every test relies on this saved identity, so a failed save stops the test here.
        ASSERT_EQ(identities.Save(), S_OK);
    }
    std::vector<std::string> InboxTexts()
    {
        std::vector<std::string> vec = m_store.Texts();
        // Sorted so that comparisons do not depend on the order in which the store returns its
        // files.
        std::sort(vec.begin(), vec.end());
        return vec;
    }
    // Strips every message through the window's batch, with the archive on.
    void StripAll(CParclipDlg& dlg)
    {
        // Every row of the main list (control 1001) is selected before the batch button (1033) is
        // clicked.
        auto* pList = qobject_cast<QTreeView*>(GetDlgItem(&dlg, 1001));
        for (int i = 0; i < dlg.MessageModel()->rowCount(); ++i)
            pList->selectionModel()->select(dlg.MessageModel()->index(i, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
        // Set before the click: with no function the question is answered no, and nothing would be
        // stripped.
        m_ui.m_fnConfirm = [](const QString&) { return true; };
        qobject_cast<QPushButton*>(GetDlgItem(&dlg, 1033))->click();
    }
    void SelectRows(CArchiveDlg& archive, std::initializer_list<int> rows)
    {
        QTreeView* pList = archive.List();
        // Cleared first, so the given rows become exactly the selection; the numbers index the
        // archive list's model.
        pList->selectionModel()->clearSelection();
        for (int n : rows)
            pList->selectionModel()->select(pList->model()->index(n, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    }
    QString Status(CArchiveDlg& archive)
    {
        return qobject_cast<QLabel*>(GetDlgItem(&archive, IDC_ARCH_STATUS))->text();
    }

    std::string m_strArchive;
};

TEST_F(ArchiveDialog, ListsWhatWasKeptAndPutsTheOriginalsBack)
{
    const std::vector<std::string> vecOriginals = InboxTexts();
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    StripAll(dlg);
    // The strip rewrote the Inbox files, so putting them back can be checked against vecOriginals.
    ASSERT_NE(InboxTexts(), vecOriginals);

    std::unique_ptr<CArchiveDlg> pArchive = dlg.MakeArchiveDialog();
    ASSERT_TRUE(pArchive);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(GetDlgItem(pArchive.get(), IDC_ARCH_ON))->isChecked());
    ASSERT_EQ(pArchive->Records().size(), 2u);
    // Both messages were kept by the batch; nothing has been restored or pruned yet.
    EXPECT_EQ(Status(*pArchive), QStringLiteral("2 mailtjes bewaard, 0 teruggezet, 0 opgeschoond"));
    QAbstractItemModel* pModel = pArchive->List()->model();
    ASSERT_EQ(pModel->rowCount(), 2);
    // A set, because the test does not fix the order of the two records. Column 2 is the subject,
    // column 1 the folder and column 5 the state.
    std::set<QString> setSubjects{pModel->index(0, 2).data().toString(),
                                  pModel->index(1, 2).data().toString()};
    EXPECT_EQ(setSubjects, (std::set<QString>{QStringLiteral("een"), QStringLiteral("twee")}));
    EXPECT_EQ(pModel->index(0, 1).data().toString(), QStringLiteral("Inbox"));
    EXPECT_EQ(pModel->index(0, 5).data().toString(), QStringLiteral("bewaard"));
    // Restore stays disabled while no entry is chosen.
    EXPECT_FALSE(GetDlgItem(pArchive.get(), IDC_ARCH_RESTORE)->isEnabled());

    // One entry chosen: its attachment is listed and opens from the archive.
    SelectRows(*pArchive, {0});
    // Message() gives each mail exactly one attachment, so one list row is expected.
    auto* pAttachments =
        qobject_cast<QListWidget*>(GetDlgItem(pArchive.get(), IDC_ARCH_ATTACHMENTS));
    ASSERT_EQ(pAttachments->count(), 1);
    pAttachments->setCurrentRow(0);
    qobject_cast<QPushButton*>(GetDlgItem(pArchive.get(), IDC_ARCH_OPEN))->click();
    ASSERT_EQ(m_ui.m_vecOpened.size(), 1u);
    const std::string strOpened = QUrl(m_ui.m_vecOpened[0]).toLocalFile().toStdString();
    // rfind at position 0 is a prefix test: the opened file must lie inside the absolute archive
    // folder. The trailing "/" keeps a sibling such as "-archive2" from matching.
    EXPECT_EQ(strOpened.rfind(fs::absolute(m_strArchive).string() + "/", 0), 0u) << strOpened;
    // The kept file holds the decoded attachment, not its base64 text.
    EXPECT_EQ(ReadFile(strOpened), "AAAAAA");

    // Both back: the Inbox holds the originals again, and the list says so. The main list keeps
    // the first of its two rows chosen rather than jumping to the last.
    auto* pMain = qobject_cast<QTreeView*>(GetDlgItem(&dlg, 1001));
    // Row 0 is made current before restoring, so the check below shows the refreshed main list
    // keeps it.
    pMain->selectionModel()->setCurrentIndex(dlg.MessageModel()->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    SelectRows(*pArchive, {0, 1});
    ASSERT_TRUE(GetDlgItem(pArchive.get(), IDC_ARCH_RESTORE)->isEnabled());
    qobject_cast<QPushButton*>(GetDlgItem(pArchive.get(), IDC_ARCH_RESTORE))->click();
    // Notices() lists only boxes without an icon: first StripAll's batch summary, then the
    // restore's.
    ASSERT_EQ(m_ui.Notices().size(), 2u); // the batch's summary, then this
    EXPECT_EQ(m_ui.Notices()[1], QStringLiteral("2 van 2 mailtjes teruggezet."));
    // Restoring gives back byte-identical originals.
    EXPECT_EQ(InboxTexts(), vecOriginals);
    EXPECT_EQ(Status(*pArchive), QStringLiteral("0 mailtjes bewaard, 2 teruggezet, 0 opgeschoond"));
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 2);
    const QModelIndexList chosen = pMain->selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].row(), 0);
    dlg.reject();
}

TEST_F(ArchiveDialog, TheBatchQuestionSaysHowMuchTheArchiveGrows)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    auto* pList = qobject_cast<QTreeView*>(GetDlgItem(&dlg, 1001));
    // selectAll is used instead of StripAll, so this confirm function can record the question's
    // text.
    pList->selectAll();
    QString strQuestion;
    m_ui.m_fnConfirm = [&](const QString& strText)
    {
        strQuestion = strText;
        return true;
    };
    qobject_cast<QPushButton*>(GetDlgItem(&dlg, 1033))->click();
    // What the archive holds now besides its manifest is what the question said it would grow by.
    long long cbKept = 0;
    // Sums every kept file except manifest.jsonl. The question must name this same total,
    // formatted by SizeText, so the estimate and the real growth agree exactly.
    for (const auto& entry : fs::recursive_directory_iterator(m_strArchive))
        if (entry.is_regular_file() && entry.path().filename() != "manifest.jsonl")
            cbKept += static_cast<long long>(entry.file_size());
    ASSERT_GT(cbKept, 0);
    EXPECT_TRUE(strQuestion.contains(QStringLiteral("; het archief groeit daarbij met ") +
                                     SizeText(cbKept) + QLatin1Char('.')))
        << strQuestion.toStdString();
    dlg.reject();
}

TEST_F(ArchiveDialog, ALongSubjectLeavesTheSizeAndStateInSight)
{
    // A 300-character subject and a 204-character attachment name (200 'n' plus ".pdf") crowd the
    // columns.
    m_store.Add("", Message(std::string(300, 'x'), std::string(200, 'n') + ".pdf"), 1600000003,
                "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    StripAll(dlg);
    std::unique_ptr<CArchiveDlg> pArchive = dlg.MakeArchiveDialog();
    ASSERT_TRUE(pArchive);
    // Shown and events processed, so the header has real section sizes to measure.
    pArchive->show();
    QApplication::processEvents();
    QHeaderView* pHeader = pArchive->List()->header();
    const int nWidth = pArchive->List()->viewport()->width();
    // The right edges of columns 4 and 5 must stay within the viewport. The long subject is
    // squeezed instead of pushing them out of sight.
    for (int nColumn : {4, 5})
        EXPECT_LE(pHeader->sectionPosition(nColumn) + pHeader->sectionSize(nColumn), nWidth)
            << nColumn;
    pArchive->reject();
    dlg.reject();
}

TEST_F(ArchiveDialog, PruneAsksAndRemovesOnlyWhatIsOldEnough)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    StripAll(dlg);
    // One entry made old, in the manifest as a much older run would have written it.
    std::string strManifest = ReadFile(m_strArchive + "/manifest.jsonl");
    // The key `"time": "` is 9 characters, so nTime points at the first entry's stamp. The 20
    // characters replaced match the new stamp's length, which assumes the stored stamp has the
    // same form. Only the first entry found is aged.
    const size_t nTime = strManifest.find("\"time\": \"") + 9;
    strManifest.replace(nTime, 20, "2020-01-01T00:00:00Z");
    // Written back before the dialog is made, so its load reads the aged entry.
    std::ofstream(m_strArchive + "/manifest.jsonl", std::ios::trunc) << strManifest;

    std::unique_ptr<CArchiveDlg> pArchive = dlg.MakeArchiveDialog();
    ASSERT_TRUE(pArchive);
    auto* pAge = qobject_cast<QLineEdit*>(GetDlgItem(pArchive.get(), IDC_ARCH_PRUNE_AGE));
    auto prune = [&]
    { qobject_cast<QPushButton*>(GetDlgItem(pArchive.get(), IDC_ARCH_PRUNE))->click(); };
    // An age without a number and unit is refused with a box, before any question is asked.
    pAge->setText(QStringLiteral("soon"));
    prune();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Geef een leeftijd zoals 90d, 6m of 2j."));

    // No to the question changes nothing; yes removes the old entry's files alone.
    pAge->setText(QStringLiteral("90d"));
    // Every question is recorded and answered from bYes, so the same prune can be tried with no
    // and then with yes.
    std::vector<QString> vecQuestions;
    bool bYes = false;
    m_ui.m_fnConfirm = [&](const QString& strText)
    {
        vecQuestions.push_back(strText);
        return bYes;
    };
    prune();
    // The question counts only the one aged entry out of two.
    ASSERT_EQ(vecQuestions.size(), 1u);
    EXPECT_TRUE(vecQuestions[0].startsWith(
        QStringLiteral("1 bewaarde mailtjes die langer dan 90d bewaard zijn")))
        << vecQuestions[0].toStdString();
    // After a no, all three counts are unchanged.
    EXPECT_EQ(Status(*pArchive), QStringLiteral("2 mailtjes bewaard, 0 teruggezet, 0 opgeschoond"));
    bYes = true;
    prune();
    EXPECT_EQ(m_ui.Notices().back(), QStringLiteral("1 mailtjes uit het archief verwijderd."));
    EXPECT_EQ(Status(*pArchive), QStringLiteral("1 mailtjes bewaard, 0 teruggezet, 1 opgeschoond"));
    // Each kept message has one original.eml.zst file. One left out of two shows the pruned
    // entry's files were removed, not just its manifest line.
    int nOriginals = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_strArchive))
        nOriginals += entry.path().filename() == "original.eml.zst";
    EXPECT_EQ(nOriginals, 1);
    dlg.reject();
}

TEST_F(ArchiveDialog, TheSettingIsTheIdentitysAndAHostileManifestOpensNothing)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    std::unique_ptr<CArchiveDlg> pArchive = dlg.MakeArchiveDialog();
    ASSERT_TRUE(pArchive);
    auto* pOn = qobject_cast<QCheckBox*>(GetDlgItem(pArchive.get(), IDC_ARCH_ON));
    // Loads the identities fresh from disk, so it sees what the check box saved. "?" marks that no
    // identity exists, as opposed to an empty setting.
    auto archiveKey = []
    {
        CIdentities identities;
        identities.Load();
        return identities.GetIdentities().empty() ? std::string("?")
                                                  : identities.GetIdentities()[0].m_strArchive;
    };
    // Unchecking saves at once and clears the identity's archive setting.
    pOn->setChecked(false);
    EXPECT_EQ(archiveKey(), "");
    auto* pFolder = qobject_cast<QLineEdit*>(GetDlgItem(pArchive.get(), IDC_ARCH_FOLDER));
    const std::string strOther = m_store.Root() + "-elsewhere";
    pFolder->setText(QString::fromStdString(strOther));
    // Checking again saves the folder field's text as the setting.
    pOn->setChecked(true);
    EXPECT_EQ(archiveKey(), strOther);

    // An entry whose attachment path leaves the archive is listed but never handed on.
    fs::create_directories(strOther);
    // A manifest in the new folder holds one record whose attachment path climbs out of the
    // archive with "..".
    std::ofstream(strOther + "/manifest.jsonl")
        << "{\"state\": \"archived\", \"time\": \"2024-01-01T00:00:00Z\", \"folder\": \"Inbox\", "
           "\"key_before\": \"k\", \"original\": \""
        << strOther << "/d/k/original.eml.zst\", \"attachments\": [{\"name\": \"x.pdf\", "
        << "\"path\": \"" << strOther << "/../../etc/passwd\"}]}\n";
    // Reload reads the manifest of the folder now set.
    pArchive->Reload();
    ASSERT_EQ(pArchive->Records().size(), 1u);
    SelectRows(*pArchive, {0});
    auto* pAttachments =
        qobject_cast<QListWidget*>(GetDlgItem(pArchive.get(), IDC_ARCH_ATTACHMENTS));
    // The record and its attachment still appear in both lists.
    ASSERT_EQ(pAttachments->count(), 1);
    pAttachments->setCurrentRow(0);
    pArchive->OnOpenAttachment();
    // Opening it hands nothing to OpenUrl, which records every address it receives.
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
    dlg.reject();
}

} // namespace
} // namespace vt
