#include "CActivityDialog.h"

#include "CTemplateBuilder.h"

#include <QLabel>
#include <QPushButton>

namespace vt
{

CActivityDialog::CActivityDialog(QWidget* pParent) : QDialog(pParent)
{
    const DialogTemplate* pTemplate = FindDialogTemplate("ACTIVITY");
    CTemplateBuilder::Build(*pTemplate, this);
    setFixedSize(size());
    setModal(false);
    if (auto* pButton = qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
    {
        pButton->setAutoDefault(true);
        connect(pButton, &QPushButton::clicked, this, &CActivityDialog::reject);
    }
    hide();
}

void CActivityDialog::ShowText(const QString& strText)
{
    if (auto* pLabel = qobject_cast<QLabel*>(GetDlgItem(this, IDC_ACTIVITY_TEXT)))
        pLabel->setText(strText);
    show();
}

void CActivityDialog::reject()
{
    m_bCancelled = true;
}

} // namespace vt
