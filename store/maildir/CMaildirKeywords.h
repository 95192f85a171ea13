// Keywords (user flags) of a Maildir folder, as Dovecot keeps them.
#pragma once

#include <array>
#include <string>
#include <string_view>

/// The keywords of one folder: the lower-case flag letters a-z of its file names, named by the
/// folder's "dovecot-keywords" file (lines "N name": letter 'a' + N). A letter without a name
/// stands for itself.
class CMaildirKeywords
{
public:
    /// Reads the folder's keywords file, if there is one (a missing or unreadable file names
    /// none).
    void Load(int fdFolder);
    /// The keyword names of the lower-case letters among strFlags, in letter order, separated
    /// by single spaces.
    std::string NamesOf(std::string_view strFlags) const;
    /// The letters of space-separated keyword names; a name the file does not hold is kept only
    /// when it is a single lower-case letter itself.
    std::string LettersOf(std::string_view strNames) const;

private:
    std::array<std::string, 26> m_arrNames;
};
