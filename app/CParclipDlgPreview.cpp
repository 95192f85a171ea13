// The preview of the current message and the enabling rule of the removal buttons.
#include "app/CAttachmentDelegate.h"
#include "app/CMessageListModel.h"
#include "app/CParclipDlg.h"
#include "attachments/CErrorWording.h"
#include "attachments/CInlineImages.h"
#include "support/CHTMLCtrl.h"
#include "support/CMessageBox.h"
#include "support/DebugLog.h"
#include "support/ScreenText.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace vt
{

void CParclipDlg::ShowPreview()
{
    ELoadFailure failure = ELoadFailure::None;
    const HRESULT hr = m_session.LoadCurrentMessage(&failure);
    CPreviewState& preview = m_session.Preview();
    if (FAILED(hr))
    {
        // The text stays on screen, but no attachment may be picked from a message that is
        // not loaded: the list goes with the table.
        m_lstAttachments->clear();
        if (hr == E_ABORT)
            return;
        if (AskRetry(hr))
        {
            ShowPreview();
            return;
        }
        // Removed by another mail program since the list was read: the list is read anew
        // rather than the user told of a message they no longer have.
        if (m_session.IsNetworkStore() && hr == STG_E_FILENOTFOUND)
        {
            WriteLog("Message %d is gone\n", static_cast<int>(m_session.CurrentMessageId()));
            QTimer::singleShot(0, this, [this] { RefreshFolder(); });
            return;
        }
        const char* pszFormat = failure == ELoadFailure::Read ? "Error reading message: 0x%x\n"
                                                              : "Error opening message: 0x%x\n";
        CMessageBox::Warning(this, FormatText(pszFormat, static_cast<unsigned>(hr)),
                             StoreDetailLine(hr, m_session.LastError()));
        return;
    }

    m_lstAttachments->clear();
    const std::vector<std::string> vecNames = preview.CollectBodiesAndAttachments();
    for (size_t i = 0; i < vecNames.size(); ++i)
    {
        auto* pItem = new QListWidgetItem(StoreText(vecNames[i]), m_lstAttachments);
        // Its size and type beside the name, so that the user sees what a removal frees.
        const CMimeBody* pPart = preview.m_vecAttachmentParts[i];
        const CMimeHeaderField* pType = pPart->FindField("Content-Type");
        QString strType =
            pType ? StoreText(pType->m_strValue).section(';', 0, 0).trimmed().toLower() : QString();
        QString strDetail = SizeText(preview.m_attachments[i].cbContent);
        if (!strType.isEmpty())
            strDetail += QStringLiteral(", ") + strType;
        pItem->setData(CAttachmentDelegate::kDetailRole, strDetail);
    }

    if (!preview.m_strPreviewHtml.empty() && m_htmlView)
    {
        m_htmlView->show();
        m_editBody->hide();
        // Pictures of the message itself show; nothing is fetched from anywhere.
        m_htmlView->SetHtmlText(CInlineImages::Embed(preview, preview.m_strPreviewHtml), true,
                                preview.m_strHtmlCharset);
    }
    else
    {
        m_editBody->show();
        if (m_htmlView)
            m_htmlView->hide();
        m_strBodyText = preview.m_strPreviewText;
    }

    const QModelIndexList selected = m_lstMessages->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    int nFirst = selected.first().row();
    for (const QModelIndex& idx : selected)
        nFirst = std::min(nFirst, idx.row());
    m_pModel->SetImage(nFirst, preview.m_nAttachments > 0 ? CMessageListModel::kImagePaperClip
                                                          : CMessageListModel::kImageEmpty);
    m_editBody->setPlainText(DecodeForScreen(m_strBodyText));
    // Not out of the tree or the identity list: the user goes on there.
    if (const QWidget* pFocus = focusWidget(); pFocus != m_treeFolders && pFocus != m_lstIdentities)
        m_lstMessages->setFocus();
}

void CParclipDlg::UpdateRemoveButtons()
{
    const auto nSelected = m_lstAttachments->selectedItems().size();
    m_btnRemove->setEnabled(nSelected >= 1);
    m_btnSaveRemove->setEnabled(nSelected == 1);
}

void CParclipDlg::OnAttachmentSelChange()
{
    UpdateRemoveButtons();
}

} // namespace vt
