/*
 * Keeps a copy of a message before it is changed. The original, compressed with zstd, and the
 * chosen attachments go into a fresh folder under root/day/. A JSON line is appended to the
 * manifest only after every file and folder is flushed. EntryOf and OriginalOf build the inputs
 * from the preview state, KeptBytes sizes them, and Keep writes them. NoteStored, NoteRestored and
 * Prune append later lines tied to the entry by store, folder, key_before and the original's path.
 * Prune first deletes the folder after checking it has the shape Keep makes.
 */
#include "attachments/CArchive.h"

#include "attachments/CArchiveManifest.h"

#include "store/CDisplayText.h"
#include "store/CLineEnds.h"
#include "store/JsonText.h"
#include "store/XdgFolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

namespace vt
{
namespace
{
// Limits in bytes on a name made by SafeFileName and on the extension it keeps, dot included.
constexpr size_t kMaxName = 150;
constexpr size_t kMaxExtension = 16;
constexpr const char* kOriginalName = "original.eml.zst";
constexpr int kZstdLevel = 3;

HRESULT FromErrno(int nErrno)
{
    // A full disk or quota maps to STG_E_MEDIUMFULL; every other errno maps to STG_E_WRITEFAULT.
    return nErrno == ENOSPC || nErrno == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

std::string Sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int cbDigest = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &cbDigest, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string strOut;
    // Two lowercase hex digits per digest byte, high nibble first, giving 64 characters for
    // SHA-256.
    for (unsigned int i = 0; i < cbDigest; ++i)
    {
        strOut += kHex[digest[i] >> 4];
        strOut += kHex[digest[i] & 15];
    }
    return strOut;
}

// Syncs a directory, so that the names made in it survive a crash too.
bool SyncDir(const std::string& strDir)
{
    const int fd = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool bOk = ::fsync(fd) == 0;
    ::close(fd);
    return bOk;
}

bool MakeDir(const std::string& strDir)
{
    // EEXIST counts as made, so a call for a folder already there succeeds.
    return ::mkdir(strDir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Makes strDir and the folders above it that are missing (a new user's data folder may not
// be there yet); folders that exist stay as they are.
bool MakeDirs(const std::string& strDir)
{
    if (MakeDir(strDir))
        return true;
    // Only a missing parent (ENOENT) is worth making. For "/h/u/a/b" with "/h/u/a" missing, the
    // parent chain is made first and then "b" is tried again. It stops at a top-level name or a
    // name with no slash.
    if (errno != ENOENT)
        return false;
    const size_t nSlash = strDir.find_last_of('/');
    if (nSlash == 0 || nSlash == std::string::npos)
        return false;
    return MakeDirs(strDir.substr(0, nSlash)) && MakeDir(strDir);
}

// Writes a new file (never one that exists, never through a link) and flushes it.
HRESULT WriteNewFile(const std::string& strPath, std::string_view bytes, std::string* pstrWhy,
                     CArchiveFailure* pFailure)
{
    // O_EXCL with O_NOFOLLOW makes the open fail on any existing name, a link included. A new file
    // gets mode 0600.
    const int fd =
        ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int nErrno = fd < 0 ? errno : 0;
    size_t nDone = 0;
    while (fd >= 0 && nErrno == 0 && nDone < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + nDone, bytes.size() - nDone);
        // A short write continues where it stopped, and EINTR just repeats it.
        if (n < 0 && errno != EINTR)
            nErrno = errno;
        else if (n > 0)
            nDone += static_cast<size_t>(n);
    }
    if (fd >= 0 && nErrno == 0 && ::fsync(fd) != 0)
        nErrno = errno;
    // A failed close counts too, since it can report a write error.
    if (fd >= 0 && ::close(fd) != 0 && nErrno == 0)
        nErrno = errno;
    if (nErrno == 0)
        return S_OK;
    // Only a file this call created is removed, so a failure on an existing name never deletes
    // that file.
    if (fd >= 0)
        ::unlink(strPath.c_str());
    *pstrWhy = "cannot write " + strPath + ": " + std::strerror(nErrno);
    *pFailure = {CArchiveFailure::EWhat::WriteFile, strPath, nErrno};
    return FromErrno(nErrno);
}

bool IsReserved(std::string_view strStem)
{
    std::string strUpper;
    // Only the part before the first dot counts, upper-cased in ASCII, checked against the device
    // names Windows reserves. "con.txt" and "Lpt3.log" are reserved; "COM0" and "console" are not.
    for (char c : strStem.substr(0, strStem.find('.')))
        strUpper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (strUpper == "CON" || strUpper == "PRN" || strUpper == "AUX" || strUpper == "NUL")
        return true;
    return strUpper.size() == 4 && (strUpper.starts_with("COM") || strUpper.starts_with("LPT")) &&
           strUpper[3] >= '1' && strUpper[3] <= '9';
}

// The longest prefix of str of at most nMax bytes that does not cut a UTF-8 character.
std::string_view Utf8Prefix(std::string_view str, size_t nMax)
{
    if (str.size() <= nMax)
        return str;
    size_t n = nMax;
    // Byte n is the first one dropped. The cut backs up over continuation bytes until n starts a
    // character.
    while (n > 0 && (static_cast<unsigned char>(str[n]) & 0xC0) == 0x80)
        --n;
    return str.substr(0, n);
}
} // namespace

CArchive::CArchive(const std::string& strRoot)
{
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(strRoot, ec);
    // The root is made absolute and normalized when possible, else kept as given. Trailing slashes
    // are dropped, though "/" stays.
    m_strRoot = ec ? strRoot : path.lexically_normal().string();
    while (m_strRoot.size() > 1 && m_strRoot.back() == '/')
        m_strRoot.pop_back();
    std::string strTime = IsoUtcTime(static_cast<int64_t>(std::time(nullptr)));
    std::erase_if(strTime, [](char c) { return c == '-' || c == ':'; });
    // Archives made in one second by one process (a window doing two removals) differ too.
    static std::atomic<unsigned> s_nMade{0};
    // The first archive of the process gets no number; later ones get "-2", "-3" and so on,
    // whatever second they fall in.
    const unsigned nMade = ++s_nMade;
    m_strRun = strTime + "-" + std::to_string(::getpid()) +
               (nMade > 1 ? "-" + std::to_string(nMade) : std::string());
}

CArchiveEntry CArchive::EntryOf(const CPreviewState& state, const COldMessage& old,
                                const std::vector<size_t>& vecTaken)
{
    CArchiveEntry entry;
    entry.strKeyBefore = old.strKey;
    entry.strSubject = old.strSubject;
    if (const CMimeHeaderField* pId = state.m_msgCurrent.FindField("Message-ID"))
        entry.strMessageId = pId->m_strValue;
    int64_t nNanoseconds = 0;
    // Only whole seconds go into the entry; the nanoseconds and the conversion result are dropped.
    UnixFromFileTime(old.ftReceived, &entry.nReceived, &nNanoseconds);
    entry.dwState = old.dwState;
    entry.strKeywords = old.strKeywords;
    entry.cbBefore = old.cbMessage;
    for (size_t i : vecTaken)
    {
        // Each index in vecTaken picks the same position in the state's m_vecAttachmentParts and
        // m_attachments.
        const CMimeBody& part = *state.m_vecAttachmentParts[i];
        CArchiveAttachment attachment;
        attachment.strName = state.m_attachments[i].szName;
        if (const CMimeHeaderField* pType = part.FindField("Content-Type"))
            attachment.strType = pType->m_strValue.substr(0, pType->m_strValue.find(';'));
        // A null content pointer reads as empty and a negative size as zero.
        attachment.bytes =
            std::string_view(part.GetContentPtr() ? part.GetContentPtr() : "",
                             static_cast<size_t>(std::max(0, part.GetContentSize())));
        entry.vecAttachments.push_back(std::move(attachment));
    }
    return entry;
}

std::string CArchive::OriginalOf(const CPreviewState& state, const COldMessage& old)
{
    // The store hands text over with CR LF; the file had the line ends of its form.
    return CLineEnds::FromCrlf(state.m_strRawMessage, old.form);
}

std::string CArchive::DefaultRoot()
{
    const std::string strBase = XdgDataHome();
    // Without an XDG data folder, the archive goes below the working folder.
    return (strBase.empty() ? std::string(".") : strBase) + "/Brannick/parclip/archive";
}

bool CArchive::Holds(const std::string& strPath) const
{
    const std::string strNormal = std::filesystem::path(strPath).lexically_normal().string();
    // The name must lie strictly below the root. With root "/a/arch", "/a/arch/x" qualifies, while
    // "/a/arch", "/a/arch/" and "/a/archive/x" do not. A "/../" left after normalizing also fails.
    return strNormal.size() > m_strRoot.size() + 1 && strNormal.starts_with(m_strRoot + "/") &&
           strNormal.find("/../") == std::string::npos;
}

std::string CArchive::SafeFileName(std::string_view strName, std::set<std::string>* pUsed)
{
    // Only the last part of anything that looks like a path.
    const size_t nSlash = strName.find_last_of("/\\");
    if (nSlash != std::string_view::npos)
        strName.remove_prefix(nSlash + 1);
    std::string strUtf8;
    // A name that is not valid UTF-8 is read as Windows-1252 and converted.
    if (CDisplayText::IsValidUtf8(strName))
        strUtf8 = strName;
    else
        CDisplayText::AppendCp1252(strUtf8, strName);
    std::string strClean;
    for (char c : strUtf8)
    {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes, DEL and the characters Windows forbids in names become '_'. Slashes and
        // backslashes are already gone with the path part.
        strClean += (u < 0x20 || u == 0x7F || std::strchr(":*?\"<>|", c)) ? '_' : c;
    }
    // Leading and trailing dots and spaces are trimmed, so ".." or " . " ends up empty and takes
    // the fixed name below.
    const size_t nFirst = strClean.find_first_not_of(". ");
    const size_t nLast = strClean.find_last_not_of(". ");
    strClean =
        nFirst == std::string::npos ? std::string() : strClean.substr(nFirst, nLast - nFirst + 1);
    if (strClean.empty())
        strClean = "bijlage";
    // Checked after trimming, so "con.txt" becomes "_con.txt".
    if (IsReserved(strClean))
        strClean.insert(0, "_");

    const size_t nDot = strClean.rfind('.');
    // The extension is the last dot part of at most 16 bytes with its dot, and never at position
    // 0. "a.verylongextension1" keeps none and is cut as one stem.
    std::string strExt =
        (nDot != std::string::npos && nDot > 0 && strClean.size() - nDot <= kMaxExtension)
            ? strClean.substr(nDot)
            : std::string();
    std::string strStem = strClean.substr(0, strClean.size() - strExt.size());
    strStem = Utf8Prefix(strStem, kMaxName - strExt.size());
    std::string strOut = strStem + strExt;
    // Duplicates count up from 2, with the stem shortened so the whole name stays within 150
    // bytes. A second "report.pdf" becomes "report (2).pdf".
    for (int n = 2; pUsed->count(strOut); ++n)
    {
        const std::string strSuffix = " (" + std::to_string(n) + ")";
        strOut = std::string(Utf8Prefix(strStem, kMaxName - strExt.size() - strSuffix.size())) +
                 strSuffix + strExt;
    }
    // The name returned is recorded, so later calls with the same set avoid it.
    pUsed->insert(strOut);
    return strOut;
}

HRESULT CArchive::AppendLine(const std::string& strLine, std::string* pstrWhy)
{
    const std::string strPath = ManifestPath();
    const int fd =
        ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A short write that leaves errno at 0 is reported as ENOSPC below.
    int nErrno = fd < 0 ? errno : 0;
    const std::string strText = strLine + "\n";
    // One write of the whole line, so that a line is in the manifest whole or not at all.
    if (fd >= 0 &&
        ::write(fd, strText.data(), strText.size()) != static_cast<ssize_t>(strText.size()))
        nErrno = errno ? errno : ENOSPC;
    if (fd >= 0 && nErrno == 0 && ::fsync(fd) != 0)
        nErrno = errno;
    if (fd >= 0)
        ::close(fd);
    if (nErrno == 0)
        return S_OK;
    *pstrWhy = "cannot write " + strPath + ": " + std::strerror(nErrno);
    m_lastFailure = {CArchiveFailure::EWhat::WriteFile, strPath, nErrno};
    return FromErrno(nErrno);
}

uint64_t CArchive::KeptBytes(std::string_view strOriginal, const CArchiveEntry& entry)
{
    // Compresses exactly as Keep does, so the result is the kept original's size plus the raw
    // attachment bytes. The raw size is used when compression fails, and the manifest line is not
    // counted.
    std::string strCompressed(ZSTD_compressBound(strOriginal.size()), '\0');
    const size_t cbCompressed = ZSTD_compress(strCompressed.data(), strCompressed.size(),
                                              strOriginal.data(), strOriginal.size(), kZstdLevel);
    uint64_t cb = ZSTD_isError(cbCompressed) ? strOriginal.size() : cbCompressed;
    for (const CArchiveAttachment& attachment : entry.vecAttachments)
        cb += attachment.bytes.size();
    return cb;
}

HRESULT CArchive::Keep(std::string_view strOriginal, CArchiveEntry* pEntry, std::string* pstrWhy)
{
    const auto tNow = static_cast<int64_t>(std::time(nullptr));
    // The first ten characters of the UTC time text name the day folder.
    const std::string strDay = IsoUtcTime(tNow).substr(0, 10);
    std::set<std::string> setUsed;
    const std::string strDayDir = m_strRoot + "/" + strDay;
    m_lastFailure = {};
    // The root may need parents made; the day folder only needs its one level. errno then comes
    // from whichever call failed.
    if (!MakeDirs(m_strRoot) || !MakeDir(strDayDir))
    {
        const int nErrno = errno;
        *pstrWhy = "cannot make the archive folder " + strDayDir + ": " + std::strerror(nErrno);
        m_lastFailure = {CArchiveFailure::EWhat::MakeFolder, strDayDir, nErrno};
        return FromErrno(nErrno);
    }
    // A folder per message, named after its key; a key kept twice gets a folder of its own.
    std::set<std::string> setDirs;
    std::string strDir;
    // The first attempt uses the cleaned key as it is, and later ones add ".2", ".3" and so on. It
    // gives up on an error other than EEXIST, or after attempt 1001.
    for (int n = 1;; ++n)
    {
        std::string strBase = SafeFileName(pEntry->strKeyBefore, &setDirs);
        // Two appends: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + temporary.
        if (n > 1)
            strBase.append(".").append(std::to_string(n));
        strDir = strDayDir + "/" + strBase;
        if (::mkdir(strDir.c_str(), 0700) == 0)
            break;
        if (errno != EEXIST || n > 1000)
        {
            const int nErrno = errno;
            *pstrWhy = "cannot make the archive folder " + strDir + ": " + std::strerror(nErrno);
            m_lastFailure = {CArchiveFailure::EWhat::MakeFolder, strDir, nErrno};
            return FromErrno(nErrno);
        }
        // Emptying setDirs makes SafeFileName return the same base each round instead of adding "
        // (2)".
        setDirs.clear();
    }

    std::string strCompressed(ZSTD_compressBound(strOriginal.size()), '\0');
    const size_t cbCompressed = ZSTD_compress(strCompressed.data(), strCompressed.size(),
                                              strOriginal.data(), strOriginal.size(), kZstdLevel);
    if (ZSTD_isError(cbCompressed))
    {
        *pstrWhy = std::string("cannot compress the original: ") + ZSTD_getErrorName(cbCompressed);
        // A compression error has no file or errno to report.
        m_lastFailure = {CArchiveFailure::EWhat::WriteFile, {}, 0};
        return E_FAIL;
    }
    strCompressed.resize(cbCompressed);
    // Reserving this name makes an attachment called "original.eml.zst" come out as "original.eml
    // (2).zst".
    setUsed.insert(kOriginalName);
    pEntry->strOriginalPath = strDir + "/" + kOriginalName;
    HRESULT hr = WriteNewFile(pEntry->strOriginalPath, strCompressed, pstrWhy, &m_lastFailure);
    // Stops at the first write that fails. Each path is set before its write, so the cleanup below
    // finds it.
    for (size_t i = 0; SUCCEEDED(hr) && i < pEntry->vecAttachments.size(); ++i)
    {
        CArchiveAttachment& attachment = pEntry->vecAttachments[i];
        attachment.strPath = strDir + "/" + SafeFileName(attachment.strName, &setUsed);
        attachment.strSha256 = Sha256Hex(attachment.bytes);
        hr = WriteNewFile(attachment.strPath, attachment.bytes, pstrWhy, &m_lastFailure);
    }
    // Each new name is made durable in its parent: the message folder, then the day folder, then
    // the root.
    if (SUCCEEDED(hr) && (!SyncDir(strDir) || !SyncDir(strDayDir) || !SyncDir(m_strRoot)))
    {
        const int nErrno = errno;
        *pstrWhy = "cannot flush the archive folder " + strDir + ": " + std::strerror(nErrno);
        m_lastFailure = {CArchiveFailure::EWhat::WriteFile, strDir, nErrno};
        hr = FromErrno(nErrno);
    }
    if (FAILED(hr))
    {
        // Nothing half-kept stays behind: the message is not touched either.
        ::unlink(pEntry->strOriginalPath.c_str());
        for (const CArchiveAttachment& attachment : pEntry->vecAttachments)
        {
            // An empty path means no file was made for that attachment.
            if (!attachment.strPath.empty())
                ::unlink(attachment.strPath.c_str());
        }
        ::rmdir(strDir.c_str());
        return hr;
    }

    // Written only after all files and folders are on disk. If this append fails, its error is
    // returned and the kept files stay.
    std::string strLine =
        "{\"state\": \"archived\", \"time\": " + JsonQuoted(IsoUtcTime(tNow)) +
        ", \"run\": " + JsonQuoted(m_strRun) + ", \"store\": " + JsonQuoted(pEntry->strStore) +
        ", \"folder\": " + JsonQuoted(pEntry->strFolder) +
        ", \"key_before\": " + JsonQuoted(pEntry->strKeyBefore) +
        ", \"message_id\": " + JsonQuoted(pEntry->strMessageId) +
        ", \"subject\": " + JsonQuoted(pEntry->strSubject) +
        ", \"received\": " + JsonQuoted(IsoUtcTime(pEntry->nReceived)) +
        ", \"state_bits\": " + std::to_string(pEntry->dwState) +
        ", \"keywords\": " + JsonQuoted(pEntry->strKeywords) +
        ", \"bytes_before\": " + std::to_string(pEntry->cbBefore) +
        ", \"original\": " + JsonQuoted(pEntry->strOriginalPath) + ", \"attachments\": [";
    for (size_t i = 0; i < pEntry->vecAttachments.size(); ++i)
    {
        const CArchiveAttachment& attachment = pEntry->vecAttachments[i];
        strLine += std::string(i ? ", " : "") + "{\"name\": " + JsonQuoted(attachment.strName) +
                   ", \"type\": " + JsonQuoted(attachment.strType) +
                   ", \"size\": " + std::to_string(attachment.bytes.size()) +
                   ", \"sha256\": " + JsonQuoted(attachment.strSha256) +
                   ", \"path\": " + JsonQuoted(attachment.strPath) + "}";
    }
    strLine += "]}";
    return AppendLine(strLine, pstrWhy);
}

HRESULT CArchive::NoteStored(const CArchiveEntry& entry, const std::string& strKeyAfter,
                             uint64_t cbAfter, std::string* pstrWhy)
{
    // Records the key and size after the message was stored again, matched to the archived line by
    // store, folder, key_before and original.
    return AppendLine("{\"state\": \"stored\", \"time\": " +
                          JsonQuoted(IsoUtcTime(static_cast<int64_t>(std::time(nullptr)))) +
                          ", \"store\": " + JsonQuoted(entry.strStore) +
                          ", \"folder\": " + JsonQuoted(entry.strFolder) +
                          ", \"key_before\": " + JsonQuoted(entry.strKeyBefore) +
                          ", \"key_after\": " + JsonQuoted(strKeyAfter) +
                          ", \"bytes_after\": " + std::to_string(cbAfter) +
                          ", \"original\": " + JsonQuoted(entry.strOriginalPath) + "}",
                      pstrWhy);
}

HRESULT CArchive::NoteRestored(const CArchiveRecord& record, const std::string& strKeyRestored,
                               uint64_t cbRestored, bool bStrippedFound, std::string* pstrWhy)
{
    // Uses the same matching fields as the stored line, plus the restored key and size and whether
    // the stripped message was found.
    return AppendLine("{\"state\": \"restored\", \"time\": " +
                          JsonQuoted(IsoUtcTime(static_cast<int64_t>(std::time(nullptr)))) +
                          ", \"store\": " + JsonQuoted(record.strStore) +
                          ", \"folder\": " + JsonQuoted(record.strFolder) +
                          ", \"key_before\": " + JsonQuoted(record.strKeyBefore) +
                          ", \"key_restored\": " + JsonQuoted(strKeyRestored) +
                          ", \"bytes_restored\": " + std::to_string(cbRestored) +
                          ", \"stripped_found\": " + (bStrippedFound ? "true" : "false") +
                          ", \"original\": " + JsonQuoted(record.strOriginalPath) + "}",
                      pstrWhy);
}

HRESULT CArchive::Prune(const CArchiveRecord& record, std::string* pstrWhy)
{
    namespace fs = std::filesystem;
    // Normalized first, so the parent steps below see no "." or ".." parts that normalizing
    // removes.
    const fs::path original = fs::path(record.strOriginalPath).lexically_normal();
    const fs::path dir = original.parent_path();
    const fs::path day = dir.parent_path();
    const auto isName = [](const fs::path& name)
    { return !name.empty() && name != "." && name != ".."; };
    // Accepts only root/day/folder/file. The original's grandparent must be the root itself, and
    // neither folder name may be empty, "." or "..".
    if (!Holds(record.strOriginalPath) || day.parent_path() != fs::path(m_strRoot) ||
        !isName(dir.filename()) || !isName(day.filename()))
    {
        *pstrWhy = "the manifest names " + record.strOriginalPath + ", which is no kept message";
        return E_INVALIDARG;
    }
    struct stat st
    {
    };
    if (::lstat(dir.c_str(), &st) == 0)
    {
        // A link in its place is never followed: Keep makes real folders only.
        if (!S_ISDIR(st.st_mode))
        {
            *pstrWhy = dir.string() + " is not a folder the archive made";
            return E_INVALIDARG;
        }
        std::error_code ec;
        // Each entry is unlinked without recursion. A subfolder fails to unlink and ends the prune
        // with a write fault.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
        {
            if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT)
            {
                *pstrWhy = "cannot remove " + entry.path().string() + ": " + std::strerror(errno);
                return STG_E_WRITEFAULT;
            }
        }
        // A listing error, seen only after the loop, is reported here before the folder is
        // removed.
        if (ec || (::rmdir(dir.c_str()) != 0 && errno != ENOENT))
        {
            *pstrWhy = "cannot remove " + dir.string() + ": " +
                       (ec ? ec.message() : std::string(std::strerror(errno)));
            return STG_E_WRITEFAULT;
        }
        ::rmdir(day.c_str()); // only when it is empty now
        // Flushes the root, where the day folder may have just been removed.
        SyncDir(m_strRoot);
    }
    else if (errno != ENOENT)
    {
        *pstrWhy = "cannot look at " + dir.string() + ": " + std::strerror(errno);
        return STG_E_WRITEFAULT;
    }
    // Also reached when the folder was already gone, so pruning one record twice appends a second
    // pruned line.
    return AppendLine("{\"state\": \"pruned\", \"time\": " +
                          JsonQuoted(IsoUtcTime(static_cast<int64_t>(std::time(nullptr)))) +
                          ", \"store\": " + JsonQuoted(record.strStore) +
                          ", \"folder\": " + JsonQuoted(record.strFolder) +
                          ", \"key_before\": " + JsonQuoted(record.strKeyBefore) +
                          ", \"message_id\": " + JsonQuoted(record.strMessageId) +
                          ", \"original\": " + JsonQuoted(record.strOriginalPath) + "}",
                      pstrWhy);
}

} // namespace vt
