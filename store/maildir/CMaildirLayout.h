// How the folders of a Maildir tree lie on the disk, whichever program made the tree.
#pragma once

#include <string>
#include <vector>

/// One level of a folder's path: its display name and the directory (relative to the root)
/// that holds it, or would hold it where the level has no messages of its own.
struct CMaildirLevel
{
    std::string m_strName; ///< UTF-8 display name
    std::string m_strDir;  ///< relative to the root, levels joined by '/'
};

/// One folder found under the root: every level of its path, itself last.
struct CMaildirFound
{
    std::vector<CMaildirLevel> m_vecLevels;
};

/// What a scan of a root found.
struct CMaildirScan
{
    enum class EKind
    {
        MaildirPlusPlus, ///< the root is the Inbox, folders are ".A.B" beside it
        Tree,            ///< folders are directories (nested, flat with '.', KMail, Legacy)
    };
    EKind m_kind = EKind::MaildirPlusPlus;
    /// The Inbox's directory: "" for the root, else e.g. "INBOX".
    std::string m_strInboxDir;
    bool m_bHasInbox = false;
    /// Every folder but the Inbox, in no particular order.
    std::vector<CMaildirFound> m_vecFolders;
    /// The tree was larger or deeper than a scan takes; what lies beyond is not listed.
    bool m_bTruncated = false;
    /// A mail client's own store (Thunderbird's "NAME.msf" summaries beside its folders): its
    /// index would no longer match the files after a change, so it is not opened.
    bool m_bMailClientStore = false;
};

/// Reads the folder layout of a Maildir tree by what is on the disk:
/// - Maildir++: the root is a Maildir with ".A.B" folders (Courier, Dovecot, mbsync's
///   "SubFolders Maildir++").
/// - A tree of directories, each a Maildir or a level that only holds others (mbsync's
///   "Verbatim", mutt and notmuch users, Dovecot's LAYOUT=fs); "INBOX" in any case is the Inbox,
///   else a root that is a Maildir itself.
/// - offlineimap's flat names ("Archive.2024"), shown nested when the tree has no nesting.
/// - mbsync's "Legacy" (children as "Archive/.2024") and KMail's (children of "Archive" in
///   ".Archive.directory/").
/// Symlinks are never followed and the sync tools' own files are not folders.
class CMaildirLayout
{
public:
    /// Deepest level and most folders a scan takes: bounds for a hostile tree.
    static constexpr int MAX_DEPTH = 32;
    static constexpr size_t MAX_FOLDERS = 100000;

    /// The layout and folders under fdRoot (an open directory).
    static CMaildirScan Scan(int fdRoot);
};
