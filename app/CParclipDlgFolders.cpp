// The folder tree of the chosen identity's store.
#include "app/CParclipDlg.h"
#include "store/CFolderWalker.h"
#include "support/DebugLog.h"
#include "support/ScreenText.h"

#include <QTreeWidget>

#include <map>

namespace vt
{

// Builds the folder tree from the store's namespace and moves through it. FillFolderTree empties
// the tree and adds the top-level folders one special type at a time, each through AddSubFolders,
// which walks the store and keeps each folder's id in its item's Qt::UserRole data. NextTreeItem
// steps through the tree in pre-order, which ExpandAllFolders uses to open every item that has
// children. A change of the tree's current item loads that folder only while m_bTreeUserAction is
// set, and FillFolderTree clears that flag before it empties the tree.
void CParclipDlg::FillFolderTree()
{
    // Clearing moves the tree's current item; that is no choice of the user's.
    m_bTreeUserAction = false;
    // clear() deletes every item, so the old inbox item must not outlive it; the walk sets it
    // again when it meets an inbox.
    m_hInboxItem = nullptr;
    m_treeFolders->clear();
    WriteLog("Enumerating folders:\n");
    // The order of these types is the order of the top-level items.
    for (LONG sfType :
         {FOLDER_INBOX, FOLDER_OUTBOX, FOLDER_SENT, FOLDER_DELETED, FOLDER_NOTSPECIAL})
        AddSubFolders(sfType, FOLDERID_ROOT, m_treeFolders->invisibleRootItem());
}

void CParclipDlg::AddSubFolders(LONG sfType, DWORD dwParentId, QTreeWidgetItem* pParentItem)
{
    // The walk goes below the folders of the wanted type only; items stand in for the levels.
    std::map<DWORD, QTreeWidgetItem*> mapItems{{dwParentId, pParentItem}};
    CFolderWalker::Walk(m_session.Namespace(), dwParentId,
                        [&](const CFolderWalker::CVisit& visit)
                        {
                            const FOLDERPROPS& props = visit.props;
                            // Below the top level only ordinary folders are taken, so a subfolder
                            // counts only when it is FOLDER_NOTSPECIAL.
                            const LONG nWanted = visit.nDepth == 0 ? sfType : FOLDER_NOTSPECIAL;
                            if (props.sfType != nWanted)
                                return false;
                            WriteLog("Folder-id %d = %s\n", static_cast<int>(props.dwFolderId),
                                     props.szName);
                            // The parent's item is looked up by id, so a folder must be visited
                            // after its parent; the top level finds pParentItem under dwParentId.
                            auto* pItem = new QTreeWidgetItem(mapItems[visit.dwParent]);
                            pItem->setText(0, StoreText(props.szName));
                            if (props.sfType == FOLDER_INBOX)
                                m_hInboxItem = pItem;
                            pItem->setData(0, Qt::UserRole, static_cast<uint>(props.dwFolderId));
                            // Recorded so that this folder's own subfolders find their parent
                            // item.
                            mapItems[props.dwFolderId] = pItem;
                            return true;
                        });
}

QTreeWidgetItem* CParclipDlg::NextTreeItem(QTreeWidgetItem* pItem) const
{
    // Pre-order: the first child comes first, otherwise the next sibling of the item or of its
    // nearest ancestor that has one.
    if (pItem->childCount() > 0)
        return pItem->child(0);
    for (QTreeWidgetItem* p = pItem; p;)
    {
        QTreeWidgetItem* pParent = p->parent() ? p->parent() : m_treeFolders->invisibleRootItem();
        const int nIndex = pParent->indexOfChild(p);
        if (nIndex + 1 < pParent->childCount())
            return pParent->child(nIndex + 1);
        // A top-level item has no parent, so the loop ends and nullptr marks the end of the tree.
        p = p->parent();
    }
    return nullptr;
}

void CParclipDlg::ExpandAllFolders()
{
    // An empty tree has no item 0, so the loop does nothing.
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
    // AddSubFolders stored the folder id in Qt::UserRole.
    m_session.SetCurrentFolderId(pItem->data(0, Qt::UserRole).toUInt());
    WriteLog("Selected folder: %d\n", static_cast<int>(m_session.CurrentFolderId()));
    LoadFolder(m_session.CurrentFolderId());
}

} // namespace vt
