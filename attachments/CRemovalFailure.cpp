/*
 * Turns a CRemovalFailure into text. FailureText gives the English line for the step, showing the
 * result as unsigned hex. CliFailureText and WindowFailureText build on it and add the store's
 * detail line when there is one. The window version uses resource strings for the building,
 * archiving and checking steps.
 */
#include "attachments/CRemovalFailure.h"

#include "attachments/CErrorWording.h"
#include "resources/StringTable.h"

#include "store/StringFormat.h"

namespace vt
{

std::string FailureText(const CRemovalFailure& failure)
{
    // The HRESULT is printed as its unsigned bit pattern, e.g. 0x80030070, rather than as a
    // negative number.
    const unsigned nCode = static_cast<unsigned>(failure.hr);
    switch (failure.step)
    {
    case ERemovalStep::OpenMessage:
        return FormatString("Error opening message: 0x%x\n", nCode);
    case ERemovalStep::ReadMessage:
        return FormatString("Error reading message: 0x%x\n", nCode);
    case ERemovalStep::BuildMessage:
        return FormatString("Error building message: 0x%x\n", nCode);
    // A check failure carries no store result, so its text names what differs through strWhy
    // instead.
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
    case ERemovalStep::ArchiveMessage:
        return FormatString("Error keeping message %u in the archive: 0x%x\n",
                            static_cast<unsigned>(failure.dwMessageId), nCode) +
               failure.strWhy + "; the message was not changed.\n";
    }
    // A step value outside the enumerators gives an empty text.
    return {};
}

std::string CliFailureText(const CRemovalFailure& failure)
{
    // The store's English line is added only when the store's recorded result equals the failure's
    // result; otherwise strLine is empty and nothing follows FailureText.
    const std::string strLine =
        failure.store.hr == failure.hr
            ? CErrorWording(CErrorWording::ELanguage::English).StoreLine(failure.store)
            : std::string();
    return FailureText(failure) + (strLine.empty() ? "" : strLine + "\n");
}

std::string WindowFailureText(const CRemovalFailure& failure)
{
    std::string strText;
    // Building, archiving and checking use resource strings; every other step falls back to
    // FailureText.
    if (failure.step == ERemovalStep::BuildMessage)
        strText = FormatString(LoadResString(IDS_BUILD_FAILED).c_str(),
                               static_cast<unsigned>(failure.hr));
    else if (failure.step == ERemovalStep::ArchiveMessage)
        strText =
            FormatString(LoadResString(IDS_ARCHIVE_FAILED).c_str(),
                         static_cast<unsigned>(failure.hr)) +
            "\n" +
            CErrorWording().FileLine(failure.archive.what == CArchiveFailure::EWhat::MakeFolder
                                         ? EFileAction::MakeArchiveFolder
                                         : EFileAction::KeepInArchive,
                                     failure.archive.strPath, failure.archive.nErrno);
    else if (failure.step == ERemovalStep::CheckMessage)
        strText = CErrorWording::FillIn(LoadResString(IDS_CHECK_FAILED),
                                        CErrorWording::DutchCheckReason(failure.strWhy));
    else
        strText = FailureText(failure);
    // StoreDetailLine decides from the result and the store details whether there is a line; an
    // empty one adds nothing.
    const std::string strLine = StoreDetailLine(failure.hr, failure.store);
    if (!strLine.empty())
    {
        // Makes the detail line start on its own line even when the step's text has no trailing
        // newline.
        if (!strText.ends_with('\n'))
            strText += '\n';
        strText += strLine + "\n";
    }
    return strText;
}

} // namespace vt
