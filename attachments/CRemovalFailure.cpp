#include "CRemovalFailure.h"

#include "store/StringFormat.h"

namespace vt
{

std::string FailureText(const CRemovalFailure& failure)
{
    const unsigned nCode = static_cast<unsigned>(failure.hr);
    switch (failure.step)
    {
    case ERemovalStep::OpenMessage:
        return FormatString("Error opening message: 0x%x\n", nCode);
    case ERemovalStep::ReadMessage:
        return FormatString("Error reading message: 0x%x\n", nCode);
    case ERemovalStep::BuildMessage:
        return FormatString("Error building message: 0x%x\n", nCode);
    case ERemovalStep::CheckMessage:
        return "The rebuilt message does not hold what it must (" + failure.strWhy +
               "); the message was not changed.\n";
    case ERemovalStep::CreateStream:
        return FormatString("Error creating stream: 0x%x\n", nCode);
    case ERemovalStep::WriteStream:
        return FormatString("Error writing to stream: 0x%x\n", nCode);
    case ERemovalStep::CommitStream:
        return FormatString("Error committing stream: 0x%x\n", nCode);
    case ERemovalStep::DeleteMessage:
        return FormatString("Error deleting message: 0x%x\n", nCode);
    case ERemovalStep::OpenDeleted:
        return FormatString("Error opening folder with deleted messages: 0x%x\n", nCode);
    case ERemovalStep::DeleteCopy:
        return FormatString("Error deleting message %d: 0x%x\n",
                            static_cast<int>(failure.dwMessageId), nCode);
    }
    return {};
}

} // namespace vt
