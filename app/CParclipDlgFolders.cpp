// The folder tree of the chosen identity's store.
#include "CParclipDlg.h"
#include "DebugLog.h"
#include "ScreenText.h"

#include <QTreeWidget>

namespace vt
{

void CParclipDlg::FillFolderTree()
{
    // Clearing moves the tree's current item; that is no choice of the user's.
    m_bTreeUserAction = false;
    m_hInboxItem = nullptr;
    m_treeFolders->clear();
    WriteLog("Enumerating folders:\n");
    for (LONG sfType :
         {FOLDER_INBOX, FOLDER_OUTBOX, FOLDER_SENT, FOLDER_DELETED, FOLDER_NOTSPECIAL})
        AddSubFolders(sfType, FOLDERID_ROOT, m_treeFolders->invisibleRootItem());
}

void CParclipDlg::AddSubFolders(LONG sfType, DWORD dwParentId, QTreeWidgetItem* pParentItem)
{
    FOLDERPROPS props;
    props.cbSize = sizeof(FOLDERPROPS);
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = m_pNamespace->GetFirstSubFolder(dwParentId, &props, &hEnum);
    while (SUCCEEDED(hr) && hr != S_FALSE)
    {
        if (!hEnum)
            return;
        if (props.sfType == sfType)
        {
            WriteLog("Folder-id %d = %s\n", static_cast<int>(props.dwFolderId), props.szName);
            auto* pItem = new QTreeWidgetItem(pParentItem);
            pItem->setText(0, StoreText(props.szName));
            if (props.sfType == FOLDER_INBOX)
                m_hInboxItem = pItem;
            pItem->setData(0, Qt::UserRole, static_cast<uint>(props.dwFolderId));
            AddSubFolders(FOLDER_NOTSPECIAL, props.dwFolderId, pItem);
        }
        hr = m_pNamespace->GetNextSubFolder(hEnum, &props);
    }
    if (hEnum)
        m_pNamespace->GetSubFolderClose(hEnum);
}

QTreeWidgetItem* CParclipDlg::NextTreeItem(QTreeWidgetItem* pItem) const
{
    if (pItem->childCount() > 0)
        return pItem->child(0);
    for (QTreeWidgetItem* p = pItem; p;)
    {
        QTreeWidgetItem* pParent = p->parent() ? p->parent() : m_treeFolders->invisibleRootItem();
        const int nIndex = pParent->indexOfChild(p);
        if (nIndex + 1 < pParent->childCount())
            return pParent->child(nIndex + 1);
        p = p->parent();
    }
    return nullptr;
}

void CParclipDlg::ExpandAllFolders()
{
    for (QTreeWidgetItem* pItem = m_treeFolders->topLevelItem(0); pItem;
         pItem = NextTreeItem(pItem))
    {
        if (pItem->childCount() > 0)
            pItem->setExpanded(true);
    }
}

void CParclipDlg::OnFolderSelChanged(QTreeWidgetItem* pItem)
{
    // Only the mouse and the keyboard choose a folder; the program's own changes load nothing.
    if (!m_bTreeUserAction || !pItem)
        return;
    g_nCurrentFolderId = pItem->data(0, Qt::UserRole).toUInt();
    WriteLog("Selected folder: %d\n", static_cast<int>(g_nCurrentFolderId));
    LoadFolder(g_nCurrentFolderId);
}

} // namespace vt
