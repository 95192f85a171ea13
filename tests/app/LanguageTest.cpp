// Switching the language: no text of the main window or of any dialog stays in the other
// language. The texts are compared with the Dutch sources of the templates and the string table
// and with their English translations.
#include "app/CActivityDialog.h"
#include "app/CCleanupDlg.h"
#include "resources/CLanguage.h"
#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "support/CAboutDlg.h"
#include "support/CAccountDlg.h"
#include "support/CCertificateDlg.h"
#include "support/CHelpWindow.h"
#include "support/CPasswordDlg.h"
#include "support/CPreferencesDlg.h"
#include "support/CTranslation.h"
#include "support/CUpdateDlg.h"
#include "support/ScreenText.h"
#include "tests/app/AllDialogs.h"
#include "tests/app/DialogTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <functional>
#include <memory>

namespace vt::test
{
namespace
{
// One text in both languages.
struct CTextPair
{
    QString strDutch;
    QString strEnglish;
};

// Every text of the templates and the string table whose English differs from its Dutch.
std::vector<CTextPair> TranslatedTexts()
{
    std::vector<CTextPair> vecPairs;
    // Pairs whose two texts are equal are left out, so a word both languages share is never taken
    // for the other language. Equal pairs coming from different sources are kept, which only
    // repeats a check.
    auto add = [&](const QString& strDutch, const QString& strEnglish)
    {
        // Dutch source text, either from the string table or raw UTF-8 from a template.
        if (strDutch != strEnglish)
            vecPairs.push_back({strDutch, strEnglish});
    };
    // String table texts are loaded per language directly, without changing the translation in
    // force.
    for (const int nId : ResStringIds())
        add(QString::fromStdString(LoadResString(nId, ELanguage::Dutch)),
            QString::fromStdString(LoadResString(nId, ELanguage::English)));
    // Template texts, by contrast, go through the translation in force. English is applied for
    // this loop and Dutch is put back afterwards, and the Dutch side is the template's raw UTF-8
    // text.
    EXPECT_TRUE(CTranslation::Apply(ELanguage::English));
    for (const DialogTemplate& dlgTemplate : AllDialogTemplates())
    {
        add(QString::fromUtf8(dlgTemplate.pszCaption),
            CTemplateBuilder::TemplateText(dlgTemplate.pszCaption));
        for (const ControlTemplate& ctl : dlgTemplate.controls)
        {
            // Icon controls and controls without text give no pair. The template check further
            // down filters the same way.
            if (ctl.pszText && ctl.kind != EControlKind::Icon)
                add(QString::fromUtf8(ctl.pszText), CTemplateBuilder::TemplateText(ctl.pszText));
        }
    }
    CTranslation::Apply(ELanguage::Dutch);
    return vecPairs;
}

// Whether a shown text is `strSource`, with its placeholders (%1, %s, %d) filled in any way.
bool IsShownFrom(const QString& strShown, const QString& strSource)
{
    // An exact match comes first. A source without placeholders can match only this way, so
    // "&Sluiten" never matches "Sluiten".
    if (strShown == strSource)
        return true;
    // A placeholder is a percent sign followed by one digit, s, d or x.
    static const QRegularExpression placeholder(QStringLiteral("%(\\d|s|d|x)"));
    if (!strSource.contains(placeholder))
        return false;
    // Example: "Surf naar %1" splits into "Surf naar " and "", which are escaped and joined into
    // "Surf naar .*". That matches "Surf naar example.org" but not "Surf to example.org".
    QStringList pieces = strSource.split(placeholder);
    for (QString& strPiece : pieces)
        strPiece = QRegularExpression::escape(strPiece);
    const QString strPattern = pieces.join(QStringLiteral(".*"));
    // Anchoring makes the pattern cover the whole shown text, not a part of it.
    // DotMatchesEverything lets a filled placeholder or the text around it span line breaks, as in
    // "a\nb %d c".
    const QRegularExpression whole(QRegularExpression::anchoredPattern(strPattern),
                                   QRegularExpression::DotMatchesEverythingOption);
    return whole.match(strShown).hasMatch();
}

// Every text a person can see in `pWindow`: its title, the controls' texts, group titles,
// examples in empty fields, column heads and tooltips. Items of lists hold the user's data.
std::vector<QString> ShownTexts(QWidget* pWindow)
{
    // The window's title and tooltip start the list. Every descendant widget, hidden ones
    // included, then adds its tooltip and at most one other text.
    std::vector<QString> vecTexts{pWindow->windowTitle(), pWindow->toolTip()};
    for (QWidget* pWidget : pWindow->findChildren<QWidget*>())
    {
        vecTexts.push_back(pWidget->toolTip());
        // The first widget kind that matches decides which text is taken. A widget of none of
        // these kinds adds only its tooltip.
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            vecTexts.push_back(pLabel->text());
        else if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            vecTexts.push_back(pButton->text());
        else if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
            vecTexts.push_back(pGroup->title());
        else if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
            vecTexts.push_back(pEdit->placeholderText());
        else if (auto* pHeader = qobject_cast<QHeaderView*>(pWidget); pHeader && pHeader->model())
        {
            // Headers without a model are skipped. For the others, each section's display text is
            // read in the header's own orientation.
            for (int i = 0; i < pHeader->count(); ++i)
                vecTexts.push_back(
                    pHeader->model()->headerData(i, pHeader->orientation()).toString());
        }
    }
    // Empty texts, such as unset tooltips, are dropped, so they are never compared with the pairs.
    std::erase_if(vecTexts, [](const QString& str) { return str.isEmpty(); });
    return vecTexts;
}

// One window to check: a name for the trace, and a maker that builds a new window on each call.
struct CWindowRow
{
    const char* pszName;
    std::function<std::unique_ptr<QWidget>()> fnMake;
};

// Every dialog, and the help window, which is no template's.
std::vector<CWindowRow> Dialogs()
{
    std::vector<CWindowRow> vec;
    // Each maker's raw pointer is wrapped in a unique_ptr, so the test deletes every dialog it
    // builds.
    for (const CDialogMaker& maker : AllDialogs())
        vec.push_back({maker.pszName,
                       [fnMake = maker.fnMake] { return std::unique_ptr<QWidget>(fnMake()); }});
    // The help window is built with an empty QString argument.
    vec.push_back({"Help", [] { return std::make_unique<CHelpWindow>(QString()); }});
    return vec;
}

// Texts ExpectOnlyTheLanguage skips whatever the language in force.
const QStringList kSameInBoth{QStringLiteral("From"), QStringLiteral("To"),
                              QStringLiteral("Subject"), QStringLiteral("Received"),
                              QStringLiteral("Size")};

struct CLanguageRow
{
    const char* pszName;
    ELanguage language;
};

// Lets googletest show a parameter by its name in failure output.
void PrintTo(const CLanguageRow& row, std::ostream* pOut)
{
    *pOut << row.pszName;
}

// Each test runs once per language row from the instantiation below.
class LanguageSwitch : public DialogTest, public ::testing::WithParamInterface<CLanguageRow>
{
protected:
    void TearDown() override
    {
        // Dutch is put back even after a failed test, so the next test starts in Dutch.
        CTranslation::Apply(ELanguage::Dutch);
        DialogTest::TearDown();
    }

    // Fails for every text of `pWindow` that is one of the other language's; returns how many
    // texts it found in the language asked for, so a window without translated texts is seen.
    int ExpectOnlyTheLanguage(QWidget* pWindow, const char* pszWindow)
    {
        // The parameter decides which side of each pair counts as foreign and which as the
        // window's own.
        const bool bEnglish = GetParam().language == ELanguage::English;
        int nInLanguage = 0;
        for (const QString& strShown : ShownTexts(pWindow))
        {
            // The message list's column heads are English in both languages, as they always
            // were; "Size" is also the English of the cleanup's column "Grootte".
            if (kSameInBoth.contains(strShown))
                continue;
            // Every shown text is checked against every pair. One shown text can add more than 1
            // to the count when several own-language sources match it.
            for (const CTextPair& pair : m_vecPairs)
            {
                const QString& strOther = bEnglish ? pair.strDutch : pair.strEnglish;
                const QString& strOwn = bEnglish ? pair.strEnglish : pair.strDutch;
                EXPECT_FALSE(IsShownFrom(strShown, strOther))
                    << pszWindow << ": \"" << strShown.toStdString() << "\" is "
                    << (bEnglish ? "Dutch" : "English");
                // A window whose texts match no own-language source returns 0, which the callers
                // treat as a failure.
                nInLanguage += IsShownFrom(strShown, strOwn) ? 1 : 0;
            }
        }
        return nInLanguage;
    }

    // This is built when the fixture is constructed, so the switches to English and back inside
    // TranslatedTexts are done before the test applies its own language.
    std::vector<CTextPair> m_vecPairs = TranslatedTexts();
};

TEST_P(LanguageSwitch, TheMainWindowSpeaksOnlyTheLanguageInForce)
{
    // A pair list this small would let every check pass without checking much.
    ASSERT_GT(m_vecPairs.size(), 200u);
    ASSERT_TRUE(CTranslation::Apply(GetParam().language));
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // The main window must show more than 10 own-language matches.
    EXPECT_GT(ExpectOnlyTheLanguage(&dlg, "main window"), 10);
    dlg.reject();
}

TEST_P(LanguageSwitch, EveryDialogSpeaksOnlyTheLanguageInForce)
{
    ASSERT_TRUE(CTranslation::Apply(GetParam().language));
    for (const CWindowRow& row : Dialogs())
    {
        SCOPED_TRACE(row.pszName);
        std::unique_ptr<QWidget> pWindow = row.fnMake();
        // The preferences dialog gets its OnInitDialog call before its texts are read, as in the
        // setting tests below.
        if (auto* pPreferences = dynamic_cast<CPreferencesDlg*>(pWindow.get()))
            pPreferences->OnInitDialog();
        pWindow->show();
        // Pending events are handled so the shown window is laid out before its texts are read.
        QApplication::processEvents();
        EXPECT_GT(ExpectOnlyTheLanguage(pWindow.get(), row.pszName), 0);
        pWindow->hide();
    }
}

// The name generator turns each row into the test name's suffix, English or Dutch.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageSwitch,
                         ::testing::Values(CLanguageRow{"English", ELanguage::English},
                                           CLanguageRow{"Dutch", ELanguage::Dutch}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(LanguageSizes, OneWayOfWritingSizesPerLanguage)
{
    // Cases: -5 shows as 0 bytes, 1 takes the singular, and from 1000 sizes show with one decimal,
    // a comma in Dutch and a point in English. 999960 reads 1,0 MB rather than 1000,0 KB.
    struct Row
    {
        long long cb;
        const char* pszDutch;
        const char* pszEnglish;
    } const rows[] = {
        {-5, "0 bytes", "0 bytes"},       {1, "1 byte", "1 byte"},
        {999, "999 bytes", "999 bytes"},  {1000, "1,0 KB", "1.0 KB"},
        {705400, "705,4 KB", "705.4 KB"}, {999960, "1,0 MB", "1.0 MB"}, // not "1000,0 KB"
        {30800000, "30,8 MB", "30.8 MB"}, {2500000000LL, "2,5 GB", "2.5 GB"},
    };
    // Each row is checked in both languages, Dutch first.
    for (const Row& row : rows)
    {
        CLanguage::SetCurrent(ELanguage::Dutch);
        EXPECT_EQ(SizeText(row.cb), QString::fromUtf8(row.pszDutch)) << row.cb;
        CLanguage::SetCurrent(ELanguage::English);
        EXPECT_EQ(SizeText(row.cb), QString::fromUtf8(row.pszEnglish)) << row.cb;
    }
    // Dutch is restored so later tests start from it.
    CLanguage::SetCurrent(ELanguage::Dutch);
}

TEST(LanguageTemplates, EveryTextHasItsEnglishOrReadsTheSameInBoth)
{
    // Names, codes and words both languages share; any other text without a translation would
    // stay Dutch in the English program, and the checks above would not see it.
    const QStringList sameInBoth{QStringLiteral("Mail:"),
                                 QStringLiteral("<Browser>"),
                                 QStringLiteral("&Info"),
                                 QStringLiteral("&Help"),
                                 QStringLiteral("S&tart"),
                                 QStringLiteral("Text..."),
                                 QStringLiteral("OK"),
                                 QStringLiteral("&Nederlands"),
                                 QStringLiteral("&English"),
                                 QStringLiteral("&Server:"),
                                 QStringLiteral("&TLS"),
                                 QStringLiteral("ST&ARTTLS"),
                                 QStringLiteral("SHA-256:"),
                                 QStringLiteral("Velotrim"),
                                 QString::fromUtf8("\u00a9 2009 Brannick"),
                                 QStringLiteral("Velotrim 1.07 - Brannick Software")};
    // With English in force, TemplateText gives each text's English.
    ASSERT_TRUE(CTranslation::Apply(ELanguage::English));
    int nTexts = 0;
    for (const DialogTemplate& dlgTemplate : AllDialogTemplates())
    {
        const std::string strName(dlgTemplate.strName);
        std::vector<const char*> vecTexts{dlgTemplate.pszCaption};
        for (const ControlTemplate& ctl : dlgTemplate.controls)
        {
            if (ctl.pszText && ctl.kind != EControlKind::Icon)
                vecTexts.push_back(ctl.pszText);
        }
        for (const char* pszText : vecTexts)
        {
            const QString strDutch = QString::fromUtf8(pszText);
            // A text must read the same in English exactly when it is in sameInBoth. An
            // untranslated text outside the list fails, and so does a listed text that gets
            // translated.
            EXPECT_EQ(CTemplateBuilder::TemplateText(pszText) == strDutch,
                      sameInBoth.contains(strDutch))
                << strName << ": " << pszText;
            ++nTexts;
        }
    }
    CTranslation::Apply(ELanguage::Dutch);
    // This guards against a template list that is empty or nearly so.
    EXPECT_GT(nTexts, 80);
}

TEST(LanguageMatching, PlaceholdersMatchWhatFillsThem)
{
    EXPECT_TRUE(
        IsShownFrom(QStringLiteral("Surf naar example.org"), QStringLiteral("Surf naar %1")));
    EXPECT_TRUE(IsShownFrom(QStringLiteral("12 mailtjes"), QStringLiteral("%d mailtjes")));
    // Text around a placeholder may contain a newline.
    EXPECT_TRUE(IsShownFrom(QStringLiteral("a\nb 3 c"), QStringLiteral("a\nb %d c")));
    EXPECT_FALSE(
        IsShownFrom(QStringLiteral("Surf to example.org"), QStringLiteral("Surf naar %1")));
    // No placeholder is there to absorb the ampersand, so the two texts do not match.
    EXPECT_FALSE(IsShownFrom(QStringLiteral("Sluiten"), QStringLiteral("&Sluiten")));
}

class LanguageSetting : public DialogTest
{
protected:
    void TearDown() override
    {
        CTranslation::Apply(ELanguage::Dutch);
        DialogTest::TearDown();
    }
};

TEST_F(LanguageSetting, ThePreferencesStoreTheChoiceAndTheWindowFollowsIt)
{
    struct CRow
    {
        int nButton;
        const char* pszStored;
    };
    // Each radio button and the value OnOK should store for it. Automatic stores an empty string.
    const CRow rows[] = {
        {IDC_PREF_LANG_EN, "en"}, {IDC_PREF_LANG_NL, "nl"}, {IDC_PREF_LANG_AUTO, ""}};
    for (const CRow& row : rows)
    {
        SCOPED_TRACE(row.pszStored);
        CPreferencesDlg dlg;
        dlg.OnInitDialog();
        // ASSERT_NE stops the test before click() is reached through a null pointer.
        auto* pButton = qobject_cast<QRadioButton*>(GetDlgItem(&dlg, row.nButton));
        ASSERT_NE(pButton, nullptr);
        pButton->click();
        dlg.OnOK();
        EXPECT_EQ(CSettings::GetString(QStringLiteral("Language")),
                  QString::fromLatin1(row.pszStored));
        // Opened again, the dialog shows what was stored.
        CPreferencesDlg again;
        again.OnInitDialog();
        EXPECT_TRUE(qobject_cast<QRadioButton*>(GetDlgItem(&again, row.nButton))->isChecked());
    }
    // A forced language wins over the locale; automatic follows it.
    const QByteArray oldLang = qgetenv("LANG");
    const QByteArray oldAll = qgetenv("LC_ALL");
    // LC_ALL is set so the locale says English while the stored setting says Dutch.
    qputenv("LC_ALL", "en_GB.UTF-8");
    CSettings::WriteString(QStringLiteral("Language"), QStringLiteral("nl"));
    // A stored "nl" wins over the English locale.
    EXPECT_EQ(CTranslation::Chosen(), ELanguage::Dutch);
    CSettings::WriteString(QStringLiteral("Language"), QString());
    // An empty stored value follows the locale.
    EXPECT_EQ(CTranslation::Chosen(), ELanguage::English);
    qputenv("LC_ALL", "nl_BE.UTF-8");
    // With the locale changed to Dutch, automatic now gives Dutch.
    EXPECT_EQ(CTranslation::Chosen(), ELanguage::Dutch);
    CSettings::WriteString(QStringLiteral("Language"), QStringLiteral("en"));
    EXPECT_EQ(CTranslation::Chosen(), ELanguage::English);
    // The file the window wrote is the one trimlet-cli reads.
    const std::string strConfig = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    // The configuration file under XDG_CONFIG_HOME is read directly and holds the last value
    // written, "en".
    EXPECT_EQ(CLanguage::ReadSetting(strConfig + "/Brannick/parclip.conf"), "en");
    // Both variables are set back to the values read before the locale checks.
    qputenv("LC_ALL", oldAll);
    qputenv("LANG", oldLang);
}

TEST_F(LanguageSetting, AnUnknownStoredValueShowsAsAutomatic)
{
    // "fr" is not one of the dialog's choices.
    CSettings::WriteString(QStringLiteral("Language"), QStringLiteral("fr"));
    CPreferencesDlg dlg;
    dlg.OnInitDialog();
    EXPECT_TRUE(qobject_cast<QRadioButton*>(GetDlgItem(&dlg, IDC_PREF_LANG_AUTO))->isChecked());
    // OK without touching the choice stores automatic, as "fr" already meant.
    dlg.OnOK();
    EXPECT_EQ(CSettings::GetString(QStringLiteral("Language")), QString());
}

} // namespace
} // namespace vt::test
