/*
 * Runs the preferences dialog. OnInitDialog reads the settings into the fields and fills the
 * identity list and the IMAP account list from the identities file, and OK writes the fields back
 * to the settings. OnInitDialog must run before exec, which DoModal ensures; otherwise the lists
 * stay empty. The account buttons change the identities file at once, each success reloading it
 * and refilling both lists. The font button and the SelectID check box also store their settings
 * at once, so Cancel undoes none of these.
 */
#include "support/CPreferencesDlg.h"

#include "support/CUserInterface.h"

#include "resources/StringTable.h"
#include "store/CStoreLocation.h"
#include "support/CAccountDlg.h"
#include "support/CPasswordKeeper.h"

#include "resources/CTemplateBuilder.h"
#include "store/CIdentities.h"
#include "support/CLogWarning.h"
#include "support/CSettings.h"
#include "support/CTranslation.h"
#include "support/DebugLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

namespace vt
{
namespace
{
// The list box sorts as the user reads names: case ignored, by the user's locale.
class CSortedItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
    // Compares the case-folded texts by locale first; only on a tie, such as "anna" against
    // "Anna", does the plain comparison decide, putting "Anna" first because 'A' sorts below 'a'.
    bool operator<(const QListWidgetItem& other) const override
    {
        const int n =
            QString::localeAwareCompare(text().toCaseFolded(), other.text().toCaseFolded());
        return n != 0 ? n < 0 : text() < other.text();
    }
};

// "Username" values are kept to the 255 bytes the identities have always allowed.
std::string Cut255(std::string str)
{
    // A 300-byte name keeps its first 255 bytes; shorter names pass unchanged.
    if (str.size() > 255)
        str.resize(255);
    return str;
}
} // namespace

CPreferencesDlg::CPreferencesDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    CTemplateBuilder::Build(*FindDialogTemplate("PREFERENCES"), this);
    setFixedSize(size());
    if (auto* pOk = qobject_cast<QPushButton*>(GetDlgItem(this, IDOK)))
        connect(pOk, &QPushButton::clicked, this, &CPreferencesDlg::OnOK);
    if (auto* pCancel = qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
        connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (auto* pFont = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_PREF_FONT)))
        connect(pFont, &QPushButton::clicked, this, &CPreferencesDlg::OnChooseFont);
    if (auto* pSelect = qobject_cast<QCheckBox*>(GetDlgItem(this, IDC_PREF_SELECTID)))
        connect(pSelect, &QCheckBox::clicked, this, &CPreferencesDlg::OnSelectId);
    if (auto* pAdd = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_PREF_ACCOUNT_ADD)))
        connect(pAdd, &QPushButton::clicked, this, &CPreferencesDlg::OnAddAccount);
    if (auto* pEdit = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_PREF_ACCOUNT_EDIT)))
        connect(pEdit, &QPushButton::clicked, this, &CPreferencesDlg::OnEditAccount);
    if (auto* pRemove = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_PREF_ACCOUNT_REMOVE)))
        connect(pRemove, &QPushButton::clicked, this, &CPreferencesDlg::OnRemoveAccount);
    if (auto* pAccounts = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_ACCOUNTS)))
    {
        // Every change of the current account row enables or disables Edit and Remove; a double
        // click edits, like the Edit button.
        connect(pAccounts, &QListWidget::currentRowChanged, this,
                &CPreferencesDlg::UpdateAccountButtons);
        connect(pAccounts, &QListWidget::itemDoubleClicked, this, &CPreferencesDlg::OnEditAccount);
    }
}

int CPreferencesDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

// With true the controls are read into the fields, with false the fields are put into the
// controls. When either check box is missing nothing moves, the language included, because the
// return comes before ExchangeLanguage.
void CPreferencesDlg::DoDataExchange(bool bSaveAndValidate)
{
    auto* pSelect = qobject_cast<QCheckBox*>(GetDlgItem(this, IDC_PREF_SELECTID));
    auto* pLog = qobject_cast<QCheckBox*>(GetDlgItem(this, IDC_PREF_LOGFILE));
    if (!pSelect || !pLog)
        return;
    if (bSaveAndValidate)
    {
        m_bSelectId = pSelect->isChecked() ? 1 : 0;
        m_bLogfile = pLog->isChecked() ? 1 : 0;
    }
    else
    {
        pSelect->setChecked(m_bSelectId != 0);
        pLog->setChecked(m_bLogfile != 0);
    }
    ExchangeLanguage(bSaveAndValidate);
}

void CPreferencesDlg::ExchangeLanguage(bool bSaveAndValidate)
{
    auto* pAuto = qobject_cast<QRadioButton*>(GetDlgItem(this, IDC_PREF_LANG_AUTO));
    auto* pDutch = qobject_cast<QRadioButton*>(GetDlgItem(this, IDC_PREF_LANG_NL));
    auto* pEnglish = qobject_cast<QRadioButton*>(GetDlgItem(this, IDC_PREF_LANG_EN));
    if (!pAuto || !pDutch || !pEnglish)
        return;
    if (bSaveAndValidate)
    {
        // Before the dialog was filled no button is on: the value stays as read.
        if (!pAuto->isChecked() && !pDutch->isChecked() && !pEnglish->isChecked())
            return;
        // Auto's state is passed as the automatic flag; the language passed is English only when
        // that button is on, otherwise Dutch, also when Auto is the one checked.
        m_strLanguage = CTranslation::SettingValue(
            pEnglish->isChecked() ? ELanguage::English : ELanguage::Dutch, pAuto->isChecked());
        return;
    }
    // A value the program does not know counts as automatic, as it does at start-up.
    const std::optional<ELanguage> forced = CLanguage::FromSetting(m_strLanguage.toStdString());
    // Exactly one button ends up on: an empty optional checks Auto alone, since comparing an empty
    // std::optional with a value gives false.
    pAuto->setChecked(!forced);
    pDutch->setChecked(forced == ELanguage::Dutch);
    pEnglish->setChecked(forced == ELanguage::English);
}

void CPreferencesDlg::SelectString(const QString& strPrefix)
{
    // Select-by-text: the first entry that begins with the text, case ignored; an empty text
    // matches nothing and a text that matches nothing changes nothing.
    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_LISTBOX));
    if (!pList || strPrefix.isEmpty())
        return;
    // Stops at the first match in the list's current order: "an" with both "Anna" and "Andre"
    // present selects whichever is shown higher.
    for (int i = 0; i < pList->count(); ++i)
    {
        if (pList->item(i)->text().startsWith(strPrefix, Qt::CaseInsensitive))
        {
            pList->setCurrentRow(i);
            return;
        }
    }
}

void CPreferencesDlg::OnInitDialog()
{
    m_bSelectId = CSettings::GetInt(QStringLiteral("SelectID"));
    m_strMyUsername = CSettings::GetString(QStringLiteral("MyUsername"));
    m_bLogfile = CSettings::GetInt(QStringLiteral("Logfile"));
    m_strLanguage = CSettings::GetString(QStringLiteral("Language"));
    // Keeps the log switch as it was at opening, so OK can tell that the user has just switched it
    // on.
    m_bLogfileAtOpen = m_bLogfile;

    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_LISTBOX));
    CIdentities identities;
    // Without an identities file there is nothing to list (the stand-in identity is not one).
    if (identities.Load() == S_OK)
    {
        // The list is filled only when Load returns exactly S_OK; any other result, other success
        // codes included, leaves it empty and m_szLastUsername unchanged.
        WriteLog("Identities:\n");
        m_szLastUsername = Cut255(identities.GetValue(CIdentities::LAST_USERNAME));
        for (const CIdentity& identity : identities.GetIdentities())
        {
            const std::string strName = Cut255(identity.m_strUsername);
            pList->addItem(new CSortedItem(QString::fromStdString(strName)));
            WriteLog("%s: %s\n", identity.m_strId.c_str(), strName.c_str());
        }
    }

    const QString strLast = QString::fromStdString(m_szLastUsername);
    // Last Username is selected first, so with several identities a MyUsername that is empty or
    // matches no entry leaves that selection in place.
    SelectString(strLast);
    auto* pSelect = GetDlgItem(this, IDC_PREF_SELECTID);
    // With fewer than two identities there is nothing to choose, so the SelectID box is greyed
    // out; its stored value is still shown and kept.
    if (pList->count() >= 2)
    {
        SelectString(m_strMyUsername);
        pSelect->setEnabled(true);
    }
    else
    {
        SelectString(strLast);
        pSelect->setEnabled(false);
    }
    DoDataExchange(false);
    pList->setEnabled(m_bSelectId != 0);
    FillAccounts();
}

// Reloads the identities file and lists only identities whose store parses as an IMAP location.
// Each item carries the identity's id in UserRole, so edit and remove find the account by id, not
// by the shown name, which is not cut to 255 bytes here.
void CPreferencesDlg::FillAccounts()
{
    auto* pAccounts = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_ACCOUNTS));
    if (!pAccounts)
        return;
    pAccounts->clear();
    CIdentities identities;
    if (identities.Load() == S_OK)
    {
        for (const CIdentity& identity : identities.GetIdentities())
        {
            if (CStoreLocation::Parse(identity.m_strStore).kind != CStoreLocation::EKind::Imap)
                continue;
            auto* pItem = new CSortedItem(QString::fromStdString(identity.m_strUsername));
            pItem->setData(Qt::UserRole, QString::fromStdString(identity.m_strId));
            pAccounts->addItem(pItem);
        }
    }
    UpdateAccountButtons();
}

void CPreferencesDlg::UpdateAccountButtons()
{
    const auto* pAccounts = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_ACCOUNTS));
    const bool bSelected = pAccounts && pAccounts->currentItem();
    for (int nId : {IDC_PREF_ACCOUNT_EDIT, IDC_PREF_ACCOUNT_REMOVE})
        if (QWidget* pButton = GetDlgItem(this, nId))
            pButton->setEnabled(bSelected);
}

// The selection is restored by text prefix: if the selected "Bob" was renamed, nothing matches and
// no entry is selected after the clear; an empty previous selection selects nothing.
void CPreferencesDlg::RefillIdentities()
{
    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_LISTBOX));
    const QString strSelected = pList->currentItem() ? pList->currentItem()->text() : QString();
    pList->clear();
    CIdentities identities;
    if (identities.Load() == S_OK)
        for (const CIdentity& identity : identities.GetIdentities())
            pList->addItem(new CSortedItem(QString::fromStdString(Cut255(identity.m_strUsername))));
    SelectString(strSelected);
    GetDlgItem(this, IDC_PREF_SELECTID)->setEnabled(pList->count() >= 2);
    FillAccounts();
}

bool CPreferencesDlg::EditAccount(const CIdentity& identity)
{
    CIdentities identities;
    // A file that cannot be read is not overwritten with only this account in it.
    if (FAILED(identities.Load()))
        return false;
    // Collects every other identity's username, comparing by id so that the edited identity's own
    // name is left out.
    std::vector<std::string> vecTaken;
    for (const CIdentity& other : identities.GetIdentities())
        if (other.m_strId != identity.m_strId)
            vecTaken.push_back(other.m_strUsername);
    CAccountDlg dlg(identity, std::move(vecTaken), this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Read again: the dialog may have been open for long, and only this account is to change.
    if (FAILED(identities.Load()))
        return false;
    identities.SetIdentity(dlg.Identity());
    if (FAILED(identities.Save()))
        return false;
    // Set only after a successful save, so a failed write leaves AccountsChanged false and both
    // lists as they were.
    m_bAccountsChanged = true;
    RefillIdentities();
    return true;
}

void CPreferencesDlg::OnAddAccount()
{
    EditAccount(CIdentity());
}

void CPreferencesDlg::OnEditAccount()
{
    const auto* pAccounts = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_ACCOUNTS));
    if (!pAccounts || !pAccounts->currentItem())
        return;
    // The account is looked up by the item's id in a freshly loaded file, so the dialog starts
    // from the file's current data; an id no longer in the file does nothing.
    CIdentities identities;
    if (identities.Load() != S_OK)
        return;
    const std::string strId = pAccounts->currentItem()->data(Qt::UserRole).toString().toStdString();
    if (const CIdentity* pIdentity = identities.FindById(strId))
        EditAccount(*pIdentity);
}

void CPreferencesDlg::OnRemoveAccount()
{
    const auto* pAccounts = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_ACCOUNTS));
    if (!pAccounts || !pAccounts->currentItem())
        return;
    const QString strName = pAccounts->currentItem()->text();
    if (!UserInterface().Confirm(
            this, QString::fromStdString(LoadResString(IDS_ACCOUNT_REMOVE)).arg(strName)))
        return;
    CIdentities identities;
    if (identities.Load() != S_OK)
        return;
    const std::string strId = pAccounts->currentItem()->data(Qt::UserRole).toString().toStdString();
    if (const CIdentity* pIdentity = identities.FindById(strId))
    {
        const CStoreLocation location = CStoreLocation::Parse(pIdentity->m_strStore);
        // The keyring key is built from the parsed store's user, host and port. It is forgotten
        // before the removal is saved, so a failed save still leaves the password forgotten.
        CPasswordKeeper::Forget(
            CPasswordKeeper::AccountKey(QString::fromStdString(location.strUser),
                                        QString::fromStdString(location.strHost), location.nPort));
    }
    if (!identities.RemoveIdentity(strId) || FAILED(identities.Save()))
        return;
    m_bAccountsChanged = true;
    RefillIdentities();
}

void CPreferencesDlg::OnSelectId()
{
    // Reads every control, the log box and the language included, into the fields, but only
    // SelectID is stored now; the others wait for OK.
    DoDataExchange(true);
    CSettings::WriteInt(QStringLiteral("SelectID"), m_bSelectId);
    GetDlgItem(this, IDC_PREF_LISTBOX)->setEnabled(m_bSelectId != 0);
}

void CPreferencesDlg::OnOK()
{
    DoDataExchange(true);
    CSettings::WriteInt(QStringLiteral("SelectID"), m_bSelectId);
    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_LISTBOX));
    // With no entry selected the stored identity stays as it is, rather than becoming empty.
    if (pList->count() > 1 && m_bSelectId != 0 && pList->currentItem() &&
        pList->currentItem()->isSelected())
    {
        // Reached only with several identities, SelectID on and a highlighted row; with one
        // identity MyUsername stays as stored even when its row is highlighted.
        m_strMyUsername = pList->currentItem()->text();
        CSettings::WriteString(QStringLiteral("MyUsername"), m_strMyUsername);
    }
    CSettings::WriteInt(QStringLiteral("Logfile"), m_bLogfile);
    CSettings::WriteString(QStringLiteral("Language"), m_strLanguage);
    // Switched on: the user hears now, not at some later lost line, when it cannot be written.
    if (m_bLogfile != 0 && m_bLogfileAtOpen == 0)
        CLogWarning::CheckWritable(this);
    // The result of CheckWritable does not stop the dialog from closing, and Logfile stays stored
    // as on. done is called instead of accept, because accept is overridden to call OnOK and would
    // recurse.
    QDialog::done(QDialog::Accepted);
}

void CPreferencesDlg::OnChooseFont()
{
    // The chooser starts from the font of the main window's identity list when that list exists,
    // otherwise from the application font.
    QWidget* pIdentities = m_pMainDlg ? GetDlgItem(m_pMainDlg, IDC_IDENTITIES) : nullptr;
    QFont font = pIdentities ? pIdentities->font() : QApplication::font();
    const bool bChosen = UserInterface().ChooseFont(&font);
    if (!bChosen)
        return;
    // No effects are offered, so none are taken over.
    font.setUnderline(false);
    font.setStrikeOut(false);
    // The font is applied before it is stored, and it is stored even when no applier was set.
    if (m_fnApplyFont)
        m_fnApplyFont(font);
    // The height in the logical-font convention: negative character height in pixels.
    int nPixels = font.pixelSize();
    // A font sized in points is converted at the main window's vertical DPI: 12 pt at 96 dpi gives
    // lround(12 * 96 / 72) = 16 pixels, stored as FontHeight -16.
    if (nPixels <= 0)
    {
        const int nDpi = m_pMainDlg ? m_pMainDlg->logicalDpiY() : logicalDpiY();
        nPixels = static_cast<int>(std::lround(font.pointSizeF() * nDpi / 72.0));
    }
    CSettings::WriteInt(QStringLiteral("FontHeight"), -nPixels);
    CSettings::WriteInt(QStringLiteral("FontWeight"), font.weight());
    CSettings::WriteString(QStringLiteral("FontName"), font.family());
}

} // namespace vt
