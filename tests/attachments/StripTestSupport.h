#pragma once
// Scratch Maildirs and message texts for the tests of the removal core.

#include "mime/Mime.h"
#include "store/CStorePtr.h"
#include "store/IStoreNamespace.h"

#include <ctime>
#include <string>
#include <vector>

namespace vt::test
{

/// A Maildir++ store in a fresh scratch folder, removed with the object.
class CScratchMaildir
{
public:
    CScratchMaildir();
    ~CScratchMaildir();
    CScratchMaildir(const CScratchMaildir&) = delete;
    CScratchMaildir& operator=(const CScratchMaildir&) = delete;

    const std::string& Root() const { return m_strRoot; }
    /// Writes a message file into cur/ of `strDir` (the root when empty) with time `tWhen`
    /// and Maildir flags `strFlags`; returns its path.
    std::string Add(const std::string& strText, std::time_t tWhen = 1700000000,
                    const std::string& strFlags = "", const std::string& strDir = "");
    /// Creates the sub-folder ".strName" and returns its directory.
    std::string AddFolder(const std::string& strName);
    /// Paths of the message files of a folder directory (cur/ and new/), sorted.
    static std::vector<std::string> Files(const std::string& strDir);
    /// Whole contents of a file.
    static std::string Read(const std::string& strPath);

    /// A namespace initialised on the scratch root (the caller's reference).
    CStorePtr<IStoreNamespace> Open() const;

private:
    std::string m_strRoot;
    int m_nCounter = 0;
};

/// Opens folder dwId of the namespace.
CStorePtr<IStoreFolder> OpenFolder(IStoreNamespace* pNamespace, DWORD dwId);
/// The ids of a folder's messages in store order.
std::vector<DWORD> ListIds(IStoreFolder* pFolder);
/// The texts of a folder's messages in store order.
std::vector<std::string> ListTexts(IStoreFolder* pFolder);

/// One part of a test message.
struct CTestPart
{
    std::string strHeader; ///< header lines, each ending in CRLF
    std::string strBody;
};
/// A multipart/mixed message with the given top header lines and parts.
std::string MixedMessage(const std::string& strTopHeader, const std::vector<CTestPart>& parts,
                         const std::string& strBoundary = "XBOUNDARYX");
/// A text/plain part (charset us-ascii unless given).
CTestPart TextPart(const std::string& strText, const std::string& strCharset = "us-ascii");
/// A base64 attachment part named `strName` holding `strContent`.
CTestPart AttachmentPart(const std::string& strName, const std::string& strContent,
                         const std::string& strType = "application/octet-stream");

/// The parsed form of a message text.
CMimeMessage Parse(const std::string& strText);
/// Decoded contents of the leaves of a parsed message in order.
std::vector<std::string> LeafContents(CMimeMessage& msg);

} // namespace vt::test
