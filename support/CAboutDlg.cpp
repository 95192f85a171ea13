#include "support/CAboutDlg.h"

#include "resources/CTemplateBuilder.h"
#include "support/UpdateCheck.h"

#include <QLabel>
#include <QPushButton>

namespace vt
{

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent)
{
    // A caption without a system menu: no close button, OK ends the box (Esc too).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    CTemplateBuilder::Build(*FindDialogTemplate("100"), this);
    setFixedSize(size());
    if (auto* pOk = qobject_cast<QPushButton*>(GetDlgItem(this, IDOK)))
        connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
    OnInitDialog();
}

void CAboutDlg::OnInitDialog()
{
    // The web link names the maker's host, which is a setting.
    if (auto* pWeb = qobject_cast<QLabel*>(GetDlgItem(this, IDC_LINK_WEB)))
        pWeb->setText(pWeb->text().arg(MakerWebHost()));
    m_linkMail = new CHyperLink(this);
    if (!m_linkMail->SubclassDlgItem(IDC_LINK_MAIL, this))
    {
        delete m_linkMail;
        m_linkMail = nullptr;
    }
    m_linkWeb = new CHyperLink(this);
    if (!m_linkWeb->SubclassDlgItem(IDC_LINK_WEB, this))
    {
        delete m_linkWeb;
        m_linkWeb = nullptr;
    }
    if (m_linkMail)
        m_linkMail->SetLinkTarget(QStringLiteral("mailto:") + QLatin1String(kContactMail));
    if (m_linkWeb)
        m_linkWeb->SetLinkTarget(QStringLiteral("http://") + MakerWebHost());
}

} // namespace vt
