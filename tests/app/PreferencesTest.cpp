// Settings with their defaults and persistence, and the preferences dialog on its own and from
// the main window's button 1024.
#include "app/CMessageListModel.h"
#include "app/MessageRecord.h"
#include "resources/CTemplateBuilder.h"
#include "support/CPreferencesDlg.h"
#include "support/DebugLog.h"
#include "tests/app/DialogTestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <variant>

namespace vt
{
namespace
{

using test::CScratchMaildir;
using test::PlainMessage;
using test::WaitFor;

// Runs `action` on the first modal dialog of type T once it is up (from inside its exec()).
template <typename T> void WhenModal(std::function<void(T&)> action)
{
    // The timer polls every 10 ms because the dialog only becomes the active modal widget once its
    // exec() loop runs. WhenModal must therefore be called before the code that opens the dialog.
    auto* pTimer = new QTimer;
    QObject::connect(pTimer, &QTimer::timeout, pTimer,
                     [pTimer, action]
                     {
                         if (auto* pDlg = dynamic_cast<T*>(QApplication::activeModalWidget()))
                         {
                             // The timer is stopped and released before the action runs. The
                             // action may end the dialog or spin the event loop, and must not fire
                             // a second time.
                             pTimer->stop();
                             pTimer->deleteLater();
                             action(*pDlg);
                         }
                     });
    pTimer->start(10);
}

// Returns null when the control with that id is not a check box.
QCheckBox* Check(QWidget& dlg, int nId)
{
    return qobject_cast<QCheckBox*>(GetDlgItem(&dlg, nId));
}

QListWidget* List(QWidget& dlg)
{
    // Returns the dialog's identity list, or null when that control is not a list widget.
    return qobject_cast<QListWidget*>(GetDlgItem(&dlg, IDC_PREF_LISTBOX));
}

// ---- Settings -------------------------------------------------------------------------------

struct DefaultRow
{
    // The setting name as it appears in the settings table.
    const char* pszName;
    // The expected default: the int alternative is compared through GetInt, the string one through
    // GetString.
    std::variant<int, const char*> value;
};

// Adds nothing to DialogTest; it only gives the settings tests their own suite name.
class SettingsDefaults : public test::DialogTest
{
};

TEST_F(SettingsDefaults, MissingValuesTakeTheirDefaults)
{
    // Every listed name must be in the table and must read back this default while nothing is
    // stored.
    const DefaultRow rows[] = {
        {"Logfile", 0},
        {"SelectID", 0},
        {"MyUsername", ""},
        {"FontName", "Segoe UI"},
        {"FontWeight", 400},
        {"FontHeight", -12},
        {"ShowCheck", 0},
        {"wp.showCmd", 5},
        {"wp.ptMinPosition.x", -1},
        {"wp.ptMinPosition.y", -1},
        {"wp.ptMaxPosition.x", -1},
        {"wp.ptMaxPosition.y", -1},
        {"wp.left", 0},
        {"wp.top", 0},
        {"wp.right", 800},
        {"wp.bottom", 600},
        {"UpdateHost", ""},
    };
    for (const DefaultRow& row : rows)
    {
        const QString strName = QString::fromLatin1(row.pszName);
        // ASSERT ends the test here, so a missing entry is not also reported as a wrong value.
        ASSERT_NE(CSettings::Find(strName), nullptr) << row.pszName;
        if (const int* pn = std::get_if<int>(&row.value))
            EXPECT_EQ(CSettings::GetInt(strName), *pn) << row.pszName;
        else
            EXPECT_EQ(CSettings::GetString(strName),
                      QString::fromUtf8(std::get<const char*>(row.value)))
                << row.pszName;
        // Contains reports only stored keys. A default read must leave the store unchanged.
        EXPECT_FALSE(CSettings::Contains(strName)) << "reading must not create " << row.pszName;
    }
    // The column widths depend on the window; they are in the table as computed values.
    for (const char* pszCol : {"Col1", "Col2", "Col3", "Col4"})
    {
        const SettingInfo* pInfo = CSettings::Find(QString::fromLatin1(pszCol));
        ASSERT_NE(pInfo, nullptr);
        // Col1 to Col4 are marked computed, so no fixed default is checked for them.
        EXPECT_TRUE(pInfo->bComputed);
    }
    EXPECT_EQ(CSettings::Find(QStringLiteral("NoSuchValue")), nullptr);
    // An unknown name is absent from the table and reads as 0.
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("NoSuchValue")), 0);
}

TEST_F(SettingsDefaults, WrittenValuesSurviveARestartInTheConfigFolder)
{
    // Each table entry gets a value derived from its name. Strings get "<name> value"; ints get
    // name length times 7 minus 100, so "Logfile" (7 characters) stores -51.
    for (const SettingInfo& info : CSettings::Table())
    {
        const QString strName = QString::fromLatin1(info.pszName);
        if (info.bString)
            CSettings::WriteString(strName, strName + QStringLiteral(" value"));
        else
            CSettings::WriteInt(strName, static_cast<int>(strName.size()) * 7 - 100);
    }
    // A new process reads the file afresh: a settings object of its own does the same.
    const QString strFile =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Brannick/parclip.conf");
    ASSERT_TRUE(QFile::exists(strFile));
    // A separate INI reader sees the values under the "Settings/" group, which shows they reached
    // the file and not just memory.
    QSettings fresh(strFile, QSettings::IniFormat);
    for (const SettingInfo& info : CSettings::Table())
    {
        const QString strName = QString::fromLatin1(info.pszName);
        const QVariant v = fresh.value(QStringLiteral("Settings/") + strName);
        if (info.bString)
            EXPECT_EQ(v.toString(), strName + QStringLiteral(" value")) << info.pszName;
        else
            EXPECT_EQ(v.toInt(), static_cast<int>(strName.size()) * 7 - 100) << info.pszName;
        // GetIntOnThisThread returns the stored number for int entries. For string entries it
        // returns the fallback 12345, because "<name> value" is not a number.
        EXPECT_EQ(CSettings::GetIntOnThisThread(strName, 12345),
                  info.bString ? 12345 : static_cast<int>(strName.size()) * 7 - 100);
    }
    EXPECT_EQ(CSettings::GetStringOnThisThread(QStringLiteral("FontName")),
              QStringLiteral("FontName value"));
}

TEST_F(SettingsDefaults, AValueThatIsNotANumberTakesTheDefault)
{
    // A text value in an int setting reads as that setting's table default of -12, not as 0.
    CSettings::WriteString(QStringLiteral("FontHeight"), QStringLiteral("large"));
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("FontHeight")), -12);
    EXPECT_EQ(CSettings::GetIntOnThisThread(QStringLiteral("FontHeight"), -12), -12);
}

// ---- The dialog on its own ------------------------------------------------------------------

class Preferences : public test::DialogTest
{
protected:
    // Builds an identity store from the list, records the last user name and saves it. A failing
    // ASSERT inside this void helper only leaves the helper, not the test.
    void SaveIdentities(std::initializer_list<CIdentity> list, const std::string& strLast)
    {
        CIdentities identities;
        for (const CIdentity& identity : list)
            identities.SetIdentity(identity);
        identities.SetValue(CIdentities::LAST_USERNAME, strLast);
        ASSERT_EQ(identities.Save(), S_OK);
    }
    void TearDown() override
    {
        // Logging is a global switch; turning it off keeps later tests from writing a log.
        g_bLogEnabled = false;
        DialogTest::TearDown();
    }
};

TEST_F(Preferences, SeveralIdentitiesAreListedSortedWithTheStoredOneSelected)
{
    // The identities are given out of order; the list sorts them without regard to case.
    SaveIdentities({{"i3", "Zoe", "/x"}, {"i1", "anna", "/x"}, {"i2", "Bob", "/x"}}, "Zoe");
    // The stored name "bo" selects "Bob" by case-insensitive prefix, ahead of the last user name
    // "Zoe".
    CSettings::WriteString(QStringLiteral("MyUsername"), QStringLiteral("bo"));
    CSettings::WriteInt(QStringLiteral("SelectID"), 1);
    CSettings::WriteInt(QStringLiteral("Logfile"), 1);
    CPreferencesDlg dlg;
    dlg.OnInitDialog();
    QListWidget* pList = List(dlg);
    ASSERT_EQ(pList->count(), 3);
    QStringList texts;
    for (int i = 0; i < pList->count(); ++i)
        texts << pList->item(i)->text();
    EXPECT_EQ(texts, QStringList({"anna", "Bob", "Zoe"}));
    EXPECT_EQ(pList->currentItem()->text(), QStringLiteral("Bob")); // prefix, case ignored
    // The last user name is taken from the saved identities whichever list row is selected.
    EXPECT_EQ(dlg.m_szLastUsername, "Zoe");
    // With more than one identity the switch is enabled, and with SelectID 1 it enables the list.
    EXPECT_TRUE(GetDlgItem(&dlg, IDC_PREF_SELECTID)->isEnabled());
    EXPECT_TRUE(Check(dlg, IDC_PREF_SELECTID)->isChecked());
    EXPECT_TRUE(Check(dlg, IDC_PREF_LOGFILE)->isChecked());
    EXPECT_TRUE(pList->isEnabled());
}

TEST_F(Preferences, OpeningLogsTheIdentitiesFound)
{
    SaveIdentities({{"i1", "Anna", "/x"}, {"i2", "Bob", "/x"}}, "Anna");
    QTemporaryDir dir;
    // The global log path is saved here and restored after the read, so other tests keep their own
    // path.
    const std::string strSavedPath = g_szLogPath;
    g_szLogPath = MakeLogPath(dir.path().toStdString());
    g_bLogEnabled = true;
    {
        CPreferencesDlg dlg;
        dlg.OnInitDialog();
    }
    g_bLogEnabled = false;
    QFile file(QString::fromStdString(g_szLogPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    file.close();
    g_szLogPath = strSavedPath;
    // The log holds a header line, then one "id: name" line per identity with CRLF endings, all
    // after the header.
    const qsizetype nHeader = log.indexOf(" - Identities:\r\n");
    ASSERT_GE(nHeader, 0) << log.constData();
    EXPECT_GT(log.indexOf(" - i1: Anna\r\n"), nHeader);
    EXPECT_GT(log.indexOf(" - i2: Bob\r\n"), nHeader);
}

TEST_F(Preferences, CheckBox1026IsWrittenAtOnceAndGatesTheList)
{
    SaveIdentities({{"i1", "Anna", "/x"}, {"i2", "Bob", "/x"}}, "Anna");
    CPreferencesDlg dlg;
    dlg.OnInitDialog();
    // SelectID defaults to 0, so the list starts disabled.
    EXPECT_FALSE(List(dlg)->isEnabled());
    // Each click writes SelectID at once and sets the list's enabled state to match.
    Check(dlg, IDC_PREF_SELECTID)->click();
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("SelectID")), 1);
    EXPECT_TRUE(List(dlg)->isEnabled());
    Check(dlg, IDC_PREF_SELECTID)->click();
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("SelectID")), 0);
    EXPECT_FALSE(List(dlg)->isEnabled());
    // Cancel does not undo what the click stored.
    Check(dlg, IDC_PREF_SELECTID)->click();
    // Cancelling after the third click still leaves SelectID at 1.
    dlg.reject();
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("SelectID")), 1);
}

TEST_F(Preferences, OkStoresTheSelectedIdentityAndTheLogSwitch)
{
    SaveIdentities({{"i1", "Anna", "/x"}, {"i2", "Bob", "/x"}}, "Anna");
    CPreferencesDlg dlg;
    dlg.OnInitDialog();
    // Both switches start off from their defaults, so one click turns each on.
    Check(dlg, IDC_PREF_SELECTID)->click();
    Check(dlg, IDC_PREF_LOGFILE)->click();
    // Row 1 is "Bob" in the sorted list.
    List(dlg)->setCurrentRow(1);
    // The OK button takes the same path as OnOK and accepts the dialog.
    qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDOK))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(CSettings::GetString(QStringLiteral("MyUsername")), QStringLiteral("Bob"));
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("Logfile")), 1);
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("SelectID")), 1);
}

TEST_F(Preferences, OkWithoutTheSwitchOrWithoutASelectionKeepsTheStoredIdentity)
{
    // The empty last user name leaves no stored name to select at start.
    SaveIdentities({{"i1", "Anna", "/x"}, {"i2", "Bob", "/x"}}, "");
    CSettings::WriteString(QStringLiteral("MyUsername"), QStringLiteral("Carla"));
    {
        // Switch off: the selection is not stored.
        CPreferencesDlg dlg;
        dlg.OnInitDialog();
        // A row is chosen while the switch is off, so OK must not store it.
        List(dlg)->setCurrentRow(0);
        dlg.OnOK();
        EXPECT_EQ(CSettings::GetString(QStringLiteral("MyUsername")), QStringLiteral("Carla"));
    }
    {
        // Switch on, but nothing matches "Carla" or the empty last user: nothing is selected.
        CPreferencesDlg dlg;
        dlg.OnInitDialog();
        // The ASSERT checks that nothing is selected before the switch is turned on.
        ASSERT_EQ(List(dlg)->currentItem(), nullptr);
        Check(dlg, IDC_PREF_SELECTID)->click();
        dlg.OnOK();
        EXPECT_EQ(CSettings::GetString(QStringLiteral("MyUsername")), QStringLiteral("Carla"));
    }
}

TEST_F(Preferences, OneIdentityDisablesTheChoiceAndOkLeavesTheNameAlone)
{
    // With one identity the switch is disabled even though SelectID is 1. The only row is still
    // selected, since "anna" matches "Anna" without regard to case.
    SaveIdentities({{"i1", "Anna", "/x"}}, "anna");
    CSettings::WriteString(QStringLiteral("MyUsername"), QStringLiteral("Bob"));
    CSettings::WriteInt(QStringLiteral("SelectID"), 1);
    CPreferencesDlg dlg;
    dlg.OnInitDialog();
    EXPECT_FALSE(GetDlgItem(&dlg, IDC_PREF_SELECTID)->isEnabled());
    ASSERT_NE(List(dlg)->currentItem(), nullptr);
    EXPECT_EQ(List(dlg)->currentItem()->text(), QStringLiteral("Anna"));
    dlg.OnOK();
    // OK leaves the stored name "Bob" even though "Anna" is selected.
    EXPECT_EQ(CSettings::GetString(QStringLiteral("MyUsername")), QStringLiteral("Bob"));
}

TEST_F(Preferences, NoIdentitiesFileLeavesTheListEmpty)
{
    // No identities were saved, so the dialog finds none.
    CPreferencesDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(List(dlg)->count(), 0);
    EXPECT_FALSE(GetDlgItem(&dlg, IDC_PREF_SELECTID)->isEnabled());
    dlg.OnOK();
    // With no identity selected, OK stores no user name.
    EXPECT_FALSE(CSettings::Contains(QStringLiteral("MyUsername")));
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("Logfile"), -1), 0);
}

TEST_F(Preferences, TheFontButtonAppliesAndStoresThreeValues)
{
    QWidget main;
    // A main window is built from template "102" so the dialog can read the identity list's
    // current font.
    CTemplateBuilder::Build(*FindDialogTemplate("102"), &main);
    QFont applied;
    int nApplied = 0;
    QFont offered;
    // The chooser stub records the font it is offered and hands back a bold, italic, underlined
    // 17-pixel font.
    m_ui.m_fnChooseFont = [&](QFont* pFont)
    {
        offered = *pFont;
        QFont chosen(QStringLiteral("DejaVu Serif"));
        chosen.setPixelSize(17);
        chosen.setWeight(QFont::Bold);
        chosen.setItalic(true);
        chosen.setUnderline(true);
        *pFont = chosen;
        return true;
    };
    // The family check below shows that the dialog offers the identity list's current font.
    GetDlgItem(&main, IDC_IDENTITIES)->setFont(QFont(QStringLiteral("Monospace"), 9));
    CPreferencesDlg dlg;
    dlg.m_pMainDlg = &main;
    // Counts calls and keeps the font last passed to the apply callback.
    dlg.m_fnApplyFont = [&](const QFont& font)
    {
        applied = font;
        ++nApplied;
    };
    dlg.OnInitDialog();
    qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDC_PREF_FONT))->click();
    EXPECT_EQ(offered.family(), QFont(QStringLiteral("Monospace"), 9).family());
    ASSERT_EQ(nApplied, 1);
    EXPECT_TRUE(applied.italic());
    EXPECT_FALSE(applied.underline()); // no effects are taken over
    // The 17-pixel size is stored as height -17, and bold as weight 700.
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("FontHeight")), -17);
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("FontWeight")), 700);
    EXPECT_EQ(CSettings::GetString(QStringLiteral("FontName")), QStringLiteral("DejaVu Serif"));
    dlg.reject();
}

TEST_F(Preferences, ACancelledFontChoiceChangesNothing)
{
    // A chooser that returns false stands for a cancelled font choice.
    m_ui.m_fnChooseFont = [](QFont*) { return false; };
    CPreferencesDlg dlg;
    int nApplied = 0;
    dlg.m_fnApplyFont = [&](const QFont&) { ++nApplied; };
    dlg.OnInitDialog();
    dlg.OnChooseFont();
    EXPECT_EQ(nApplied, 0);
    // Neither the name nor the height is stored after a cancelled choice.
    EXPECT_FALSE(CSettings::Contains(QStringLiteral("FontName")));
    EXPECT_FALSE(CSettings::Contains(QStringLiteral("FontHeight")));
}

// ---- From the main window -------------------------------------------------------------------

class PreferencesFromMain : public Preferences
{
protected:
    // Two scratch maildirs each hold one message. The "Anna" identity points at the fixture's
    // store and "Bob" at m_other, so the first subject shows which identity is loaded.
    void SetUp() override
    {
        Preferences::SetUp();
        m_store.Add("", PlainMessage("a@x", "me@x", "van Anna", "a"), 1600000000, "S");
        m_other.Add("", PlainMessage("b@x", "me@x", "van Bob", "b"), 1600000000, "S");
        SaveIdentities({{"id-anna", "Anna", m_store.Root()}, {"id-bob", "Bob", m_other.Root()}},
                       "Anna");
    }
    std::string FirstSubject(CParclipDlg& dlg)
    {
        // Returns an empty string while the model has no first record.
        const MessageRecord* pRec = dlg.MessageModel()->Record(0);
        return pRec ? pRec->szSubject : std::string();
    }
    QListWidget* Identities(CParclipDlg& dlg)
    {
        return qobject_cast<QListWidget*>(GetDlgItem(&dlg, IDC_IDENTITIES));
    }
    // The maildir behind the "Bob" identity.
    CScratchMaildir m_other;
};

TEST_F(PreferencesFromMain, CancelStillSwitchesToTheStoredIdentity)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ASSERT_EQ(FirstSubject(dlg), "van Anna");
    // Stored meanwhile (as a run of the dialog with 1026 on would have).
    CSettings::WriteString(QStringLiteral("MyUsername"), QStringLiteral("Bob"));
    // Set up before the click, because the click blocks inside the dialog's exec() until the
    // action ends it.
    WhenModal<CPreferencesDlg>([](CPreferencesDlg& prefs) { prefs.reject(); });
    qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDC_SETTINGS))->click();
    // On return, even after Cancel, the main window selects the stored name "Bob".
    EXPECT_EQ(Identities(dlg)->currentItem()->text(), QStringLiteral("Bob"));
    // The message list is checked with WaitFor, polling until the other identity's message
    // appears.
    EXPECT_TRUE(WaitFor([&] { return FirstSubject(dlg) == "van Bob"; }));
    dlg.reject();
}

TEST_F(PreferencesFromMain, OkWithAnotherIdentitySwitchesAndTurnsTheLogOn)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // The log is off at the start, so the check after the dialog shows the OK turned it on.
    ASSERT_FALSE(g_bLogEnabled);
    WhenModal<CPreferencesDlg>(
        [](CPreferencesDlg& prefs)
        {
            Check(prefs, IDC_PREF_SELECTID)->click();
            Check(prefs, IDC_PREF_LOGFILE)->click();
            List(prefs)->setCurrentRow(1);
            prefs.OnOK();
        });
    // OnPreferences runs the same modal dialog as the settings button.
    dlg.OnPreferences();
    EXPECT_TRUE(g_bLogEnabled); // at once, without a restart
    EXPECT_EQ(CSettings::GetString(QStringLiteral("MyUsername")), QStringLiteral("Bob"));
    EXPECT_TRUE(WaitFor([&] { return FirstSubject(dlg) == "van Bob"; }));
    // Removes the log file that the switch created.
    std::remove(g_szLogPath.c_str());
    dlg.reject();
}

TEST_F(PreferencesFromMain, TheSameIdentityOrAnUnknownNameSwitchesNothing)
{
    // The first name is the identity already shown, the second is unknown and the third is empty;
    // none may change the list row or the messages.
    for (const char* pszName : {"Anna", "Carla", ""})
    {
        CSettings::WriteString(QStringLiteral("MyUsername"), QString::fromUtf8(pszName));
        CParclipDlg dlg;
        ASSERT_TRUE(StartAndWait(dlg));
        ASSERT_EQ(FirstSubject(dlg), "van Anna");
        const int nRowBefore = Identities(dlg)->currentRow();
        WhenModal<CPreferencesDlg>([](CPreferencesDlg& prefs) { prefs.reject(); });
        dlg.OnPreferences();
        EXPECT_EQ(Identities(dlg)->currentRow(), nRowBefore) << pszName;
        EXPECT_EQ(FirstSubject(dlg), "van Anna") << pszName;
        dlg.reject();
    }
}

TEST_F(PreferencesFromMain, AChosenFontReachesTheMainWindowAtOnce)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // The stub always chooses a 15-pixel font.
    m_ui.m_fnChooseFont = [](QFont* pFont)
    {
        QFont chosen(QStringLiteral("DejaVu Sans Mono"));
        chosen.setPixelSize(15);
        *pFont = chosen;
        return true;
    };
    WhenModal<CPreferencesDlg>(
        [](CPreferencesDlg& prefs)
        {
            // The font is chosen and the dialog is then cancelled. The font must still reach the
            // main window, since it is applied at choice time.
            prefs.OnChooseFont();
            prefs.reject();
        });
    dlg.OnPreferences();
    // Each listed control of the main window must carry the chosen pixel size.
    for (int nId : {int(IDC_IDENTITIES), int(IDC_FOLDERS), int(IDC_MESSAGES), int(IDC_REMOVE_ALL),
                    int(IDCANCEL)})
        EXPECT_EQ(GetDlgItem(&dlg, nId)->font().pixelSize(), 15) << nId;
    // The 15-pixel size is stored as height -15.
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("FontHeight")), -15);
    dlg.reject();
}

} // namespace
} // namespace vt
