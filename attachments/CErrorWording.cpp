/*
 * Words failures as one-line messages for the user, in English or, through the string table, in
 * Dutch; Text makes that choice for every phrase. StoreLine and FileLine both end in Compose,
 * which joins what failed, where (folder and path), and why. The reason comes from one of several
 * sources: the errno table or the system's text, the HRESULT switch, the store's own reason text,
 * or a rebuilder check reason mapped by DutchCheckReason. Folder names, paths and outside text
 * pass through OneLine, which shortens them to a character limit.
 */
#include "attachments/CErrorWording.h"

#include "resources/ArchiveStrings.h"
#include "resources/ErrorStrings.h"

#include "attachments/CPreviewState.h"
#include "resources/StringTable.h"

#include "store/CDisplayText.h"
#include "store/StringFormat.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace vt
{
namespace
{
// Pairs an errno with its string-table id and the English used when the language is not Dutch.
struct CErrnoText
{
    int nErrno;
    int nId;
    const char* pszEnglish;
};

// EACCES and EPERM share one text, so the user sees both as the same problem.
constexpr std::array<CErrnoText, 12> kErrnoTexts{{
    {EACCES, IDS_ERR_ACCESS, "permission denied"},
    {EPERM, IDS_ERR_ACCESS, "permission denied"},
    {ENOENT, IDS_ERR_NOENT, "no such file or directory"},
    {ENOTDIR, IDS_ERR_NOTDIR, "a part of the path is not a directory"},
    {ENOSPC, IDS_ERR_NOSPC, "the disk is full"},
    {EDQUOT, IDS_ERR_DQUOT, "the disk quota is used up"},
    {EROFS, IDS_ERR_ROFS, "the file system is read-only"},
    {EIO, IDS_ERR_IO, "input/output error"},
    {EEXIST, IDS_ERR_EXIST, "the file already exists"},
    {ELOOP, IDS_ERR_LOOP, "too many symbolic links"},
    {ENAMETOOLONG, IDS_ERR_NAMETOOLONG, "the name is too long"},
    {EMFILE, IDS_ERR_MFILE, "too many files are open"},
}};

// The rebuilder's check reasons, by the beginning and end of their text. "%s" in the table's
// Dutch text takes the field name between the quotes.
struct CCheckReason
{
    const char* pszPrefix;
    const char* pszSuffix;
    int nId;
};

// Searched in order and the first match wins. The three "header field '" entries differ only in
// their suffix, so each must be matched whole.
constexpr std::array<CCheckReason, 21> kCheckReasons{{
    {"header field '", "' holds a bare line end or NUL", IDS_CHECK_FIELD_RAW},
    {"header field '", "' cannot be written", IDS_CHECK_FIELD},
    {"header field '", "' differs", IDS_CHECK_FIELD},
    {"header fields differ in number", "", IDS_CHECK_FIELDS},
    {"kept header fields differ in number", "", IDS_CHECK_FIELDS},
    {"a kept header field differs", "", IDS_CHECK_FIELDS},
    {"a header value differs", "", IDS_CHECK_FIELDS},
    {"unexpected nesting", "", IDS_CHECK_PARTS},
    {"parts differ in number", "", IDS_CHECK_PARTS},
    {"unexpected parts", "", IDS_CHECK_PARTS},
    {"no body part", "", IDS_CHECK_PARTS},
    {"bodies differ in number", "", IDS_CHECK_PARTS},
    {"content differs", "", IDS_CHECK_BODY},
    {"text body differs", "", IDS_CHECK_BODY},
    {"HTML body differs", "", IDS_CHECK_BODY},
    {"empty or oversized text", "", IDS_CHECK_TEXT},
    {"text cannot be parsed", "", IDS_CHECK_TEXT},
    {"a kept attachment is missing", "", IDS_CHECK_ATTACHMENT},
    {"a kept attachment's name differs", "", IDS_CHECK_ATTACHMENT},
    {"a kept attachment's content differs", "", IDS_CHECK_ATTACHMENT},
    {"no reason given", "", IDS_CHECK_NO_REASON},
}};

// Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx).
size_t CountChars(std::string_view str)
{
    size_t n = 0;
    for (char c : str)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The byte offset where character nChar begins (str.size() past the end).
size_t CharOffset(std::string_view str, size_t nChar)
{
    size_t n = 0;
    for (size_t i = 0; i < str.size(); ++i)
    {
        // n advances only on lead bytes, so the first lead byte reached while n equals nChar gives
        // the offset.
        if ((static_cast<unsigned char>(str[i]) & 0xC0) != 0x80 && n++ == nChar)
            return i;
    }
    return str.size();
}
} // namespace

// Replaces only the first "%s"; a format without one comes back unchanged.
std::string CErrorWording::FillIn(const std::string& strFormat, std::string_view strValue)
{
    // Not printf: a path or a name may hold percent signs of its own.
    const size_t nAt = strFormat.find("%s");
    if (nAt == std::string::npos)
        return strFormat;
    return strFormat.substr(0, nAt) + std::string(strValue) + strFormat.substr(nAt + 2);
}

std::string CErrorWording::Text(int nId, const char* pszEnglish) const
{
    // Any language other than Dutch gets the English text passed in.
    return m_language == ELanguage::Dutch ? LoadResString(nId) : std::string(pszEnglish);
}

std::string CErrorWording::OneLine(std::string_view strText, size_t nMaxChars)
{
    std::string strUtf8;
    // Text that is not valid UTF-8 is read as Windows-1252 and converted, so every later step
    // works on UTF-8.
    if (CDisplayText::IsValidUtf8(strText))
        strUtf8 = strText;
    else
        CDisplayText::AppendCp1252(strUtf8, strText);
    std::string strShown = CPreviewState::Visible(strUtf8);
    const size_t nChars = CountChars(strShown);
    // Limits under 2 cannot hold both a head and the ellipsis, so the text is returned whole. Text
    // that already fits is also returned whole.
    if (nMaxChars < 2 || nChars <= nMaxChars)
        return strShown;
    // The beginning says where, the end which file: keep a third and two thirds.
    const size_t nHead = (nMaxChars - 1) / 3;
    const size_t nTail = nMaxChars - 1 - nHead;
    return strShown.substr(0, CharOffset(strShown, nHead)) + "\xE2\x80\xA6" + // …
           strShown.substr(CharOffset(strShown, nChars - nTail));
}

std::string CErrorWording::ErrnoReason(int nErrno) const
{
    // Zero means no errno, and the empty reason makes Compose leave off the ": reason" part.
    if (nErrno == 0)
        return {};
    for (const CErrnoText& text : kErrnoTexts)
    {
        if (text.nErrno == nErrno)
            return Text(text.nId, text.pszEnglish);
    }
    // Others in the system's words: the user's language for the window, always English (never
    // translated) for the command line.
    if (m_language == ELanguage::English)
    {
        // glibc's strerrordesc_np gives the untranslated English text, or null for an unknown
        // number, which falls back to "error N".
        const char* pszDesc = strerrordesc_np(nErrno);
        return pszDesc ? pszDesc : "error " + std::to_string(nErrno);
    }
    // GNU strerror_r returns the text pointer, which may or may not point into szBuf; the result
    // is copied into the string before szBuf goes out of scope.
    char szBuf[256];
    return strerror_r(nErrno, szBuf, sizeof szBuf);
}

std::string CErrorWording::ResultReason(HRESULT hr) const
{
    switch (hr)
    {
    case STG_E_FILENOTFOUND:
        return Text(IDS_HR_FILENOTFOUND, "no such folder or message");
    case STG_E_PATHNOTFOUND:
        return Text(IDS_HR_PATHNOTFOUND, "the folder does not exist");
    case STG_E_INVALIDHEADER:
        return Text(IDS_HR_INVALIDHEADER, "not a Maildir (it lacks the folders cur, new and tmp)");
    case STORE_E_UNSUPPORTED:
        return Text(IDS_HR_UNSUPPORTED, "this kind of store cannot be opened by this program");
    case E_OUTOFMEMORY:
        return Text(IDS_HR_OUTOFMEMORY, "out of memory");
    case STORE_E_LOGONFAILED:
        return Text(IDS_HR_LOGONFAILED, "the server refused the login");
    case STORE_E_TIMEOUT:
        return Text(IDS_HR_TIMEOUT, "the server did not answer in time");
    case STORE_E_CONNECTIONLOST:
        return Text(IDS_HR_CONNECTIONLOST, "the connection to the server broke off");
    case STORE_E_CERTIFICATE:
        return Text(IDS_HR_CERTIFICATE, "the server's certificate is not trusted");
    case STORE_E_NOPASSWORD:
        return Text(IDS_HR_NOPASSWORD, "no password was given");
    // These store results are worded through the errno table, so a denied access reads the same
    // whether it came from a file or from the store.
    case E_ACCESSDENIED:
        return ErrnoReason(EACCES);
    case STG_E_MEDIUMFULL:
        return ErrnoReason(ENOSPC);
    case STG_E_WRITEFAULT:
    case STG_E_READFAULT:
        return ErrnoReason(EIO);
    // Other results give no reason, and the line then ends after what failed and where.
    default:
        return {};
    }
}

std::string CErrorWording::OperationText(EStoreOp op) const
{
    switch (op)
    {
    // None falls through to the generic sentence, as does any value outside the listed cases.
    case EStoreOp::None:
        break;
    case EStoreOp::OpenStore:
        return Text(IDS_OP_OPEN_STORE, "Opening the store failed");
    case EStoreOp::ListFolders:
        return Text(IDS_OP_LIST_FOLDERS, "Listing the folders failed");
    case EStoreOp::OpenFolder:
        return Text(IDS_OP_OPEN_FOLDER, "Opening the folder failed");
    case EStoreOp::ListMessages:
        return Text(IDS_OP_LIST_MESSAGES, "Listing the messages failed");
    case EStoreOp::ReadMessage:
        return Text(IDS_OP_READ_MESSAGE, "Reading the message failed");
    case EStoreOp::WriteMessage:
        return Text(IDS_OP_WRITE_MESSAGE, "Writing the new message failed");
    case EStoreOp::CommitMessage:
        return Text(IDS_OP_COMMIT_MESSAGE, "Storing the new message in its folder failed");
    case EStoreOp::DeleteMessage:
        return Text(IDS_OP_DELETE_MESSAGE, "Deleting the message failed");
    case EStoreOp::Connect:
        return Text(IDS_OP_CONNECT, "Connecting to the mail server failed");
    case EStoreOp::Login:
        return Text(IDS_OP_LOGIN, "Logging in to the mail server failed");
    }
    return Text(IDS_OP_NONE, "The store failed");
}

std::string CErrorWording::Compose(std::string strWhat, std::string_view strFolder,
                                   std::string_view strPath, std::string strReason) const
{
    std::string strWhere;
    if (!strFolder.empty())
        strWhere = FillIn(Text(IDS_AT_FOLDER, "folder '%s'"), OneLine(strFolder, kMaxFolderChars));
    if (!strPath.empty())
    {
        strWhere += strWhere.empty() ? "" : ", ";
        strWhere += FillIn(Text(IDS_AT_PATH, "path %s"), OneLine(strPath, kMaxPathChars));
    }
    std::string strLine = std::move(strWhat);
    // For example, "Opening the folder failed", folder "Inbox" and reason "permission denied" give
    // "Opening the folder failed (folder 'Inbox'): permission denied."
    if (!strWhere.empty())
        strLine += " (" + strWhere + ")";
    if (!strReason.empty())
        strLine += ": " + strReason;
    return strLine + ".";
}

std::string CErrorWording::StoreLine(const CStoreError& error) const
{
    // A succeeded result has no line.
    if (SUCCEEDED(error.hr))
        return {};
    // A failed record that holds no operation, place, errno or reason has nothing to word, so no
    // line is made.
    if (error.op == EStoreOp::None && error.strFolder.empty() && error.strPath.empty() &&
        error.nErrno == 0 && error.strReason.empty())
        return {};
    std::string strReason = ErrnoReason(error.nErrno);
    // For these the store's reason is the program's own English, not a server's words: the
    // Dutch window says it in Dutch (trimlet-cli keeps the details).
    const bool bOwnReason = error.hr == STORE_E_TIMEOUT || error.hr == STORE_E_CONNECTIONLOST ||
                            error.hr == STORE_E_CERTIFICATE || error.hr == E_OUTOFMEMORY;
    // Order of preference: the errno text, then (Dutch only) the program's own wording for these
    // results, then the store's reason quoted, then the HRESULT switch. A timeout with the reason
    // "timed out" therefore reads as the quoted server text in English and as the table's text in
    // Dutch.
    if (strReason.empty() && bOwnReason && m_language == ELanguage::Dutch)
        strReason = ResultReason(error.hr);
    if (strReason.empty() && !error.strReason.empty())
        strReason = FillIn(Text(IDS_SERVER_SAYS, "the server says: '%s'"),
                           OneLine(error.strReason, kMaxReasonChars));
    if (strReason.empty())
        strReason = ResultReason(error.hr);
    return Compose(OperationText(error.op), error.strFolder, error.strPath, std::move(strReason));
}

std::string CErrorWording::FileLine(EFileAction action, std::string_view strPath, int nErrno) const
{
    std::string strWhat;
    switch (action)
    {
    case EFileAction::SaveAttachment:
        strWhat = Text(IDS_OP_SAVE_ATTACHMENT, "Saving the attachment failed");
        break;
    case EFileAction::WriteLog:
        strWhat = Text(IDS_OP_WRITE_LOG, "Writing the log file failed");
        break;
    case EFileAction::MakeArchiveFolder:
        strWhat = Text(IDS_OP_MAKE_ARCHIVE_FOLDER, "Making the archive folder failed");
        break;
    case EFileAction::KeepInArchive:
        strWhat = Text(IDS_OP_KEEP_IN_ARCHIVE, "Keeping the message in the archive failed");
        break;
    }
    // File failures have no folder, only the path.
    return Compose(std::move(strWhat), {}, strPath, ErrnoReason(nErrno));
}

std::string CErrorWording::DutchCheckReason(std::string_view strWhy)
{
    for (const CCheckReason& reason : kCheckReasons)
    {
        const std::string_view strPrefix = reason.pszPrefix;
        const std::string_view strSuffix = reason.pszSuffix;
        if (strSuffix.empty())
        {
            // Entries without a suffix must match the whole English text.
            if (strWhy == strPrefix)
                return LoadResString(reason.nId);
            continue;
        }
        // The size check keeps the prefix and suffix from overlapping, so the field name between
        // them is never a negative length.
        if (strWhy.size() >= strPrefix.size() + strSuffix.size() && strWhy.starts_with(strPrefix) &&
            strWhy.ends_with(strSuffix))
        {
            const std::string_view strName = strWhy.substr(
                strPrefix.size(), strWhy.size() - strPrefix.size() - strSuffix.size());
            return FillIn(LoadResString(reason.nId), OneLine(strName, kMaxFolderChars));
        }
    }
    // Unknown reasons stay in English, shortened to one line.
    return OneLine(strWhy, kMaxReasonChars);
}

std::string StoreDetailLine(HRESULT hr, const CStoreError& error)
{
    // A record left by an earlier failure says nothing about this one.
    if (error.hr != hr)
        return {};
    return CErrorWording().StoreLine(error);
}

} // namespace vt
