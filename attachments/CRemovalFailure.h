#pragma once
// What went wrong in a removal, as values: the step, the store's result and its details. The
// window and the command line put it into their own words.

#include "attachments/CArchiveFailure.h"
#include "store/StoreTypes.h"

#include <string>

namespace vt
{

/// The step of loading, rebuilding or replacing a message that failed.
enum class ERemovalStep
{
    OpenMessage,  ///< opening the message (or looking it up in the folder)
    ReadMessage,  ///< reading its text
    BuildMessage, ///< serialising the rebuilt message
    CheckMessage, ///< the rebuilt text does not read back as it must
    CreateStream,
    WriteStream,
    CommitStream,
    DeleteMessage,  ///< deleting the old message
    OpenDeleted,    ///< opening Deleted Items to purge the copy
    DeleteCopy,     ///< deleting the copy in Deleted Items
    ArchiveMessage, ///< keeping the original and the attachments in the archive
};

/// One failure of a removal.
struct CRemovalFailure
{
    ERemovalStep step = ERemovalStep::OpenMessage;
    HRESULT hr = S_OK;
    DWORD dwMessageId = 0;   ///< the message concerned (for DeleteCopy: the copy)
    CStoreError store;       ///< the store's details, when the store failed
    std::string strWhy;      ///< CheckMessage: what differs; ArchiveMessage: what failed
    CArchiveFailure archive; ///< ArchiveMessage: the same, for the window's words
};

/// The message text for a failure in trimlet-cli's words (English), for example
/// "Error creating stream: 0x80030070\n".
std::string FailureText(const CRemovalFailure& failure);

/// trimlet-cli's text: FailureText, then the store's details as an English line when the
/// store gave them ("Writing the new message failed (folder 'Inbox', path ...): the disk is
/// full.\n").
std::string CliFailureText(const CRemovalFailure& failure);

/// The window's text: the store's message format for a store step (FailureText), Dutch words
/// for building and checking, then the store's details as a Dutch line when it gave them.
std::string WindowFailureText(const CRemovalFailure& failure);

} // namespace vt
