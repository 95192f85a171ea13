#pragma once
// A failure's details in plain words: what failed, on which folder, file or path, and the
// system's reason, as one line under the message's code. Dutch for the window (from the string
// table), English for trimlet-cli (whose output is its interface).

#include "resources/ArchiveStrings.h"
#include "resources/ErrorStrings.h"
#include "store/StoreTypes.h"

#include <string>
#include <string_view>

namespace vt
{

/// What a program did with a file outside the store when it failed.
enum class EFileAction
{
    SaveAttachment,    ///< writing an attachment to the file the user chose
    WriteLog,          ///< appending to the debug log
    MakeArchiveFolder, ///< making a folder of the archive
    KeepInArchive,     ///< writing the original or an attachment into the archive
};

/// Puts failure details into words, in one language.
class CErrorWording
{
public:
    enum class ELanguage
    {
        Dutch,   ///< the window's language; the texts come from the string table
        English, ///< trimlet-cli's
    };

    explicit CErrorWording(ELanguage language = ELanguage::Dutch) : m_language(language) {}

    /// The line for a store's failure record: "<what> mislukt (map 'F', pad P): <reason>."
    /// Empty when the record tells nothing beyond the code (no failure, or neither the
    /// operation nor a folder, path, system error or server reason).
    std::string StoreLine(const CStoreError& error) const;
    /// The line for a file the program itself wrote: what, the path, the system's reason
    /// (nErrno 0: none).
    std::string FileLine(EFileAction action, std::string_view strPath, int nErrno) const;

    /// The reason for a system error number: own words for the common ones, else the system's
    /// text. Empty for 0.
    std::string ErrnoReason(int nErrno) const;
    /// The reason a store result code gives by itself, or empty when it says nothing useful.
    std::string ResultReason(HRESULT hr) const;

    /// The reason of a failed check of a rebuilt message (the rebuilder's English short
    /// reason) in Dutch; a reason it does not know is kept as it is.
    static std::string DutchCheckReason(std::string_view strWhy);

    /// Text from outside (a path, a folder or field name, a server's words) fit for one line
    /// of a message: bytes that are no UTF-8 read as Windows-1252, control characters and
    /// text-direction marks shown as U+FFFD, and more than nMaxChars characters cut in the
    /// middle with "…" so that both the beginning and the end stay.
    static std::string OneLine(std::string_view strText, size_t nMaxChars);

    /// strFormat with its "%s" replaced by strValue (which may hold percent signs of its own).
    static std::string FillIn(const std::string& strFormat, std::string_view strValue);

    /// The most characters of a path, a folder name and a server's words in a line.
    static constexpr size_t kMaxPathChars = 120;
    static constexpr size_t kMaxFolderChars = 60;
    static constexpr size_t kMaxReasonChars = 160;

private:
    /// The one composer behind StoreLine and FileLine.
    std::string Compose(std::string strWhat, std::string_view strFolder, std::string_view strPath,
                        std::string strReason) const;
    std::string OperationText(EStoreOp op) const;
    std::string Text(int nId, const char* pszEnglish) const;

    ELanguage m_language;
};

/// The window's second line for a store failure shown with code hr: the Dutch line of `error`,
/// or empty when the record is not about that failure or tells nothing more.
std::string StoreDetailLine(HRESULT hr, const CStoreError& error);

} // namespace vt
