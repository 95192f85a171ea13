// File-level helpers the Maildir folder's listing, saving and deleting share.
#pragma once

#include "store/CFileHandle.h"

#include <string>
#include <string_view>
#include <vector>

namespace MaildirFiles
{
// Another client may rename a file (its flags) between our finding and using it, even several
// times in a row; each time the file is looked up again, this often at most.
constexpr int RACE_TRIES = 16;
// Rescans of the directories one enumeration makes for renamed files.
constexpr int MAX_RESCANS = 64;

/// Opens new/, cur/ or tmp/ of a folder: a directory, no symlink.
CFileHandle OpenSubDir(int fdFolder, const char* pszSub);
/// Opens a message file for reading: no symlinks, and O_NONBLOCK so that a FIFO someone put in
/// the folder cannot hang the caller.
CFileHandle OpenMessageRead(int fdSub, const char* pszName);
/// Appends the regular files of new/ or cur/ (dot files are other programs' temporaries).
void ListDir(int fdSub, bool bNew, std::vector<std::string>* pvecNames, std::vector<bool>* pvecNew);
/// Reads the head of a message until its header has ended (or nMax bytes) into strBuf; returns
/// the header part (all that was read when it did not end).
std::string_view ReadHead(int fd, std::string& strBuf, size_t nMax);
} // namespace MaildirFiles
