#include "CPreferencesDlg.h"

#include "CUserInterface.h"

#include "CLogWarning.h"
#include "CSettings.h"
#include "CTemplateBuilder.h"
#include "DebugLog.h"
#include "store/CIdentities.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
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
}

int CPreferencesDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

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
}

void CPreferencesDlg::SelectString(const QString& strPrefix)
{
    // Select-by-text: the first entry that begins with the text, case ignored; an empty text
    // matches nothing and a text that matches nothing changes nothing.
    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_LISTBOX));
    if (!pList || strPrefix.isEmpty())
        return;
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
    m_bLogfileAtOpen = m_bLogfile;

    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PREF_LISTBOX));
    CIdentities identities;
    // Without an identities file there is nothing to list (the stand-in identity is not one).
    if (identities.Load() == S_OK)
    {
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
    SelectString(strLast);
    auto* pSelect = GetDlgItem(this, IDC_PREF_SELECTID);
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
}

void CPreferencesDlg::OnSelectId()
{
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
        m_strMyUsername = pList->currentItem()->text();
        CSettings::WriteString(QStringLiteral("MyUsername"), m_strMyUsername);
    }
    CSettings::WriteInt(QStringLiteral("Logfile"), m_bLogfile);
    // Switched on: the user hears now, not at some later lost line, when it cannot be written.
    if (m_bLogfile != 0 && m_bLogfileAtOpen == 0)
        CLogWarning::CheckWritable(this);
    QDialog::done(QDialog::Accepted);
}

void CPreferencesDlg::OnChooseFont()
{
    QWidget* pIdentities = m_pMainDlg ? GetDlgItem(m_pMainDlg, IDC_IDENTITIES) : nullptr;
    QFont font = pIdentities ? pIdentities->font() : QApplication::font();
    const bool bChosen = UserInterface().ChooseFont(&font);
    if (!bChosen)
        return;
    // No effects are offered, so none are taken over.
    font.setUnderline(false);
    font.setStrikeOut(false);
    if (m_fnApplyFont)
        m_fnApplyFont(font);
    // The height in the logical-font convention: negative character height in pixels.
    int nPixels = font.pixelSize();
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
