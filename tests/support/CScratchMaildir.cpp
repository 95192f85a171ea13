/*
 * Builds a throw-away Maildir++ tree inside a fresh temporary folder and gives tests helpers to
 * write, list and read message files in it. The constructor makes "<scratch>/Maildir" with cur,
 * new and tmp. Dir maps a folder name to its directory, and Put, Add and AddFolder write through
 * it, while List, Files and Texts read back in sorted order. The destructor first gives the owner
 * back full rights on every directory, then removes the whole scratch folder. Open hands the root
 * to a store namespace and records any failure in the current test.
 */
#include "tests/support/CScratchMaildir.h"

#include "store/StoreNamespace.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vt::test
{
namespace
{
// Some tests take rights away from what they made; the owner needs them back to remove it all.
void AllowOwner(const fs::path& dir)
{
    std::error_code ec;
    // Rights are added before the directory is listed, because a directory that lost them cannot
    // be listed or emptied. Errors are swallowed, and symlinked directories are skipped, so only
    // real directories under the scratch folder are changed.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            AllowOwner(it->path());
}
} // namespace

CScratchMaildir::CScratchMaildir()
{
    std::string strTemplate = (fs::temp_directory_path() / "vt-maildir-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the template is a writable std::string
    // passed through data().
    if (!mkdtemp(strTemplate.data()))
        throw std::runtime_error("no scratch folder");
    m_strScratch = strTemplate;
    m_strRoot = m_strScratch + "/Maildir";
    for (const char* pszSub : {"cur", "new", "tmp"})
        fs::create_directories(fs::path(m_strRoot) / pszSub);
}

CScratchMaildir::~CScratchMaildir()
{
    AllowOwner(m_strScratch);
    std::error_code ec;
    fs::remove_all(m_strScratch, ec);
}

std::string CScratchMaildir::Dir(const std::string& strFolder) const
{
    // Example: "" gives the root itself; "Sent" gives "<root>/.Sent".
    return strFolder.empty() ? m_strRoot : m_strRoot + "/." + strFolder;
}

std::string CScratchMaildir::AddFolder(const std::string& strFolder)
{
    const fs::path dir = Dir(strFolder);
    for (const char* pszSub : {"cur", "new", "tmp"})
        fs::create_directories(dir / pszSub);
    // The temporary stream creates an empty maildirfolder file and closes it at the end of the
    // statement.
    std::ofstream(dir / "maildirfolder").flush();
    return dir.string();
}

std::string CScratchMaildir::Put(const std::string& strFolder, const std::string& strSub,
                                 const std::string& strName, const std::string& strText,
                                 std::time_t tWhen)
{
    const std::string strPath = Dir(strFolder) + "/" + strSub + "/" + strName;
    std::ofstream(strPath, std::ios::binary) << strText;
    // The stream from the line above is already closed here, so closing it cannot overwrite the
    // time set now.
    SetTime(strPath, tWhen);
    return strPath;
}

std::string CScratchMaildir::Add(const std::string& strFolder, const std::string& strText,
                                 std::time_t tWhen, const std::string& strFlags)
{
    // Example: tWhen 1700000000, first call on this object, flags "S" gives
    // "1700000000.N1.test:2,S". The counter keeps names distinct even when the time and flags
    // repeat.
    const std::string strName =
        std::to_string(tWhen) + ".N" + std::to_string(++m_nCounter) + ".test:2," + strFlags;
    return Put(strFolder, "cur", strName, strText, tWhen);
}

std::vector<std::string> CScratchMaildir::List(const std::string& strFolder,
                                               const std::string& strSub) const
{
    std::vector<std::string> vec;
    std::error_code ec;
    // A missing or unreadable directory ends the loop and leaves the list empty.
    for (fs::directory_iterator it(Dir(strFolder) + "/" + strSub, ec), end; !ec && it != end;
         it.increment(ec))
        vec.push_back(it->path().filename().string());
    std::sort(vec.begin(), vec.end());
    return vec;
}

std::vector<std::string> CScratchMaildir::Files(const std::string& strFolder) const
{
    std::vector<std::string> vec;
    for (const char* pszSub : {"cur", "new"})
        for (const std::string& strName : List(strFolder, pszSub))
            vec.push_back(Dir(strFolder) + "/" + pszSub + "/" + strName);
    // Sorting full paths keeps all cur/ files ahead of new/ files, because "cur" sorts before
    // "new".
    std::sort(vec.begin(), vec.end());
    return vec;
}

std::vector<std::string> CScratchMaildir::Texts(const std::string& strFolder) const
{
    std::vector<std::string> vec;
    for (const std::string& strPath : Files(strFolder))
        vec.push_back(Read(strPath));
    return vec;
}

std::string CScratchMaildir::Read(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    // The bytes are read raw. A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CScratchMaildir::SetTime(const std::string& strPath, std::time_t tWhen)
{
    // Access and modification times are both set to whole seconds.
    const timeval arrTimes[2] = {{tWhen, 0}, {tWhen, 0}};
    utimes(strPath.c_str(), arrTimes);
}

CStorePtr<IStoreNamespace> CScratchMaildir::Open() const
{
    CStoreOptions options;
    options.m_strStore = m_strRoot;
    CStorePtr<IStoreNamespace> pNamespace;
    // EXPECT rather than ASSERT: the failure is recorded, but the function still returns, so the
    // caller gets null.
    EXPECT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
    if (!pNamespace)
        return pNamespace;
    const HRESULT hr = pNamespace->Initialize(nullptr, 0);
    EXPECT_EQ(hr, S_OK) << m_strRoot;
    // The namespace is dropped after a failed Initialize, so callers only ever receive a null
    // pointer or an initialised namespace.
    if (FAILED(hr))
        pNamespace.Reset();
    return pNamespace;
}

} // namespace vt::test
