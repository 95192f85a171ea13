#pragma once
// A throw-away Maildir++ store that the tests build file by file.

#include "store/CStorePtr.h"
#include "store/IStoreNamespace.h"

#include <ctime>
#include <string>
#include <vector>

namespace vt::test
{

/// A Maildir++ store at "<scratch>/Maildir" in a fresh scratch folder; the scratch folder is
/// removed with the object. Tests may write files beside the store ("<root>/../name").
///
/// Folders are named as the store shows them, without the leading dot: "" is the Inbox (the
/// root), "Sent" is "<root>/.Sent", "Archive.2024" is "<root>/.Archive.2024".
class CScratchMaildir
{
public:
    /// The time given to a message file unless a test picks one.
    static constexpr std::time_t kDefaultTime = 1700000000;

    CScratchMaildir();
    ~CScratchMaildir();
    CScratchMaildir(const CScratchMaildir&) = delete;
    CScratchMaildir& operator=(const CScratchMaildir&) = delete;

    /// The store root (the Inbox), with cur/, new/ and tmp/.
    const std::string& Root() const { return m_strRoot; }
    /// The directory of folder `strFolder` ("" = the root); it need not exist.
    std::string Dir(const std::string& strFolder = "") const;
    /// Creates folder `strFolder` with cur/, new/, tmp/ and the maildirfolder file; returns its
    /// directory.
    std::string AddFolder(const std::string& strFolder);

    /// Writes a message file named `strName` into sub-directory `strSub` ("cur", "new", "tmp")
    /// of a folder and gives it time `tWhen`; returns its path.
    std::string Put(const std::string& strFolder, const std::string& strSub,
                    const std::string& strName, const std::string& strText,
                    std::time_t tWhen = kDefaultTime);
    /// Writes a message file into cur/ of a folder under a fresh name
    /// "<tWhen>.N<counter>.test:2,<strFlags>" and gives it time `tWhen`; returns its path.
    std::string Add(const std::string& strFolder, const std::string& strText,
                    std::time_t tWhen = kDefaultTime, const std::string& strFlags = "");

    /// Names of the entries of `strSub` (a path relative to the folder's directory, "" for the
    /// directory itself), sorted; empty when it cannot be read.
    std::vector<std::string> List(const std::string& strFolder, const std::string& strSub) const;
    /// Paths of the message files of a folder (cur/ and new/), sorted.
    std::vector<std::string> Files(const std::string& strFolder = "") const;
    /// Texts of the message files of a folder in the order of Files().
    std::vector<std::string> Texts(const std::string& strFolder = "") const;

    /// Whole contents of a file (empty when it cannot be read).
    static std::string Read(const std::string& strPath);
    /// Sets a file's access and modification time (seconds since 1970).
    static void SetTime(const std::string& strPath, std::time_t tWhen);

    /// A namespace over the store, initialised (the caller's reference); null on failure, which
    /// the current test records.
    CStorePtr<IStoreNamespace> Open() const;

private:
    std::string m_strScratch; ///< the folder made for this object
    std::string m_strRoot;
    int m_nCounter = 0;
};

} // namespace vt::test
