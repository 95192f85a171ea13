// Maildir file names: unique names, base names, flags, folder name decoding.
#pragma once

#include <string>
#include <string_view>

/// Helpers for Maildir file and folder names.
class CMaildirName
{
public:
    /// A new unique base name "<seconds>.M<usec>P<pid>Q<counter>.<hostname>"; the counter is
    /// process-wide, "/" and ":" in the host name are written as "\057" and "\072".
    static std::string MakeUnique();
    /// The part of a file name before ":2," (the whole name when there is none).
    static std::string_view BaseOf(std::string_view strName);
    /// The flag letters after ":2," (empty when there are none).
    static std::string_view FlagsOf(std::string_view strName);
    /// Sorted, duplicate-free flag letters; false when strFlags holds anything but A-Z, a-z.
    static bool NormalizeFlags(std::string_view strFlags, std::string* pstrOut);
    /// MSG_STATE_* bits of flag letters.
    static unsigned StateOfFlags(std::string_view strFlags);
    /// The upper-case flag letters of MSG_STATE_* bits, sorted (MSG_STATE_NEW has none).
    static std::string FlagsOfState(unsigned nState);
    /// Renames strFrom in fdFrom to strTo in fdTo without ever replacing a file that is there
    /// (RENAME_NOREPLACE, or a hard link and an unlink where the file system lacks it). Returns
    /// 0 or the errno (EEXIST when the target exists).
    static int RenameNoReplace(int fdFrom, const std::string& strFrom, int fdTo,
                               const std::string& strTo);
    /// Display name of one folder name level: modified UTF-7 (as IMAP servers store folder
    /// names) decoded when it is well-formed, else the bytes as UTF-8 when valid, else
    /// Windows-1252.
    static std::string DecodeFolderName(std::string_view strLevel);
};
