#pragma once
// Which messages and which of their attachments a cleanup removes: one rule set, shared by
// trimlet-cli and the window, that can be printed, saved under a name and read back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt
{

/// Where a cleanup looks.
enum class ECleanupScope
{
    Folder, ///< one folder
    Tree,   ///< a folder and every folder below it
    Store,  ///< every folder of the store
};

/// A cleanup's rules. Empty lists and zero values mean "no limit".
struct CCleanupRules
{
    ECleanupScope m_scope = ECleanupScope::Folder;
    std::string m_strFolder = "Inbox";            ///< as trimlet-cli names folders ("Archief/2024")
    std::vector<std::string> m_vecExcludeFolders; ///< left out, with everything below them
    int64_t m_nBefore = 0;                        ///< received before this time (Unix seconds)
    int64_t m_nOlderThan = 0;                     ///< received more than this many seconds ago
    uint64_t m_cbMinMessage = 0;                  ///< message size at least
    uint64_t m_cbMinAttachment = 0;               ///< attachment size at least
    std::vector<std::string> m_vecTypes;          ///< only attachments matching one of these
    std::vector<std::string> m_vecExcludeTypes;   ///< never attachments matching one of these
    bool m_bRemoveInline = false; ///< also pictures the HTML shows (their note takes their place)

    /// "1048576", "512K", "1M", "2G" (powers of 1024, an optional B after the unit).
    static bool ParseSize(std::string_view str, uint64_t* pcb);
    /// "90d", "3w", "6m" (30 days), "2y" (365 days).
    static bool ParseAge(std::string_view str, int64_t* pnSeconds);
    /// "2024-01-31": that day's start in local time.
    static bool ParseDate(std::string_view str, int64_t* pnTime);
    /// A name for a saved rule set: letters, digits, '-', '_' and '.', not starting with '.'.
    static bool IsValidName(std::string_view strName);

    /// The latest received time a message may have, for a run that starts at nNow; INT64_MAX
    /// when neither a date nor an age is set.
    int64_t CutOff(int64_t nNow) const;
    bool MatchesMessage(int64_t nReceived, uint64_t cbMessage, int64_t nCutOff) const;
    /// Whether an attachment goes: strType is its media type ("image/png"), strName its name.
    /// A picture the HTML body shows (by cid:) stays unless m_bRemoveInline.
    bool MatchesAttachment(std::string_view strType, std::string_view strName, uint64_t cbSize,
                           bool bShownInline) const;
    /// A pattern with '/' matches the media type, any other the name; '*' and '?' as in a shell,
    /// letters in any case.
    static bool MatchesPattern(std::string_view strPattern, std::string_view strType,
                               std::string_view strName);
    /// Whether a folder path lies in the scope (and not under a left-out folder).
    bool CoversFolder(std::string_view strPath) const;

    /// One rule per line, "key: value", with the keys of trimlet-cli's options: what is
    /// printed for the user and what Save writes.
    std::string ToText() const;
    /// Reads what ToText writes. False with *pstrWhy naming the line that is wrong.
    static bool FromText(std::string_view strText, CCleanupRules* pRules, std::string* pstrWhy);

    /// The folder of saved rule sets (in the user's configuration folder).
    static std::string SavedFolder();
    bool Save(const std::string& strName, std::string* pstrWhy) const;
    static bool Load(const std::string& strName, CCleanupRules* pRules, std::string* pstrWhy);
};

} // namespace vt
