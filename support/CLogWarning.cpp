/*
 * Warns the user when the log file cannot be written. Text joins the string table's first line
 * with a worded file error, and Install registers a handler that posts the warning to the
 * application object's event loop. CheckWritable tests the log file up front.
 */
#include "support/CLogWarning.h"

#include "attachments/CErrorWording.h"
#include "resources/StringTable.h"
#include "support/CMessageBox.h"
#include "support/DebugLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace vt
{

QString CLogWarning::Text(const std::string& strPath, int nErrno)
{
    QString strFirst = QString::fromStdString(LoadResString(IDS_LOG_UNWRITABLE));
    // Trailing newlines are dropped so that exactly one separates the two parts.
    while (strFirst.endsWith('\n'))
        strFirst.chop(1);
    return strFirst + '\n' +
           QString::fromStdString(CErrorWording().FileLine(EFileAction::WriteLog, strPath, nErrno));
}

void CLogWarning::Show(QWidget* pOwner, const std::string& strPath, int nErrno)
{
    CMessageBox::Warning(pOwner, Text(strPath, nErrno));
}

void CLogWarning::Install(QWidget* pOwner)
{
    // bOwned tells a null owner, which still gets the box, from an owner deleted meanwhile, since
    // the QPointer reads null in both cases.
    const QPointer<QWidget> owner(pOwner);
    SetLogFailureHandler(
        [owner, bOwned = pOwner != nullptr](const std::string& strPath, int nErrno)
        {
            // Queued onto the application object, so the box is shown from its event loop rather
            // than inside whatever code reported the failure.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [owner, bOwned, strPath, nErrno]
                {
                    // The owner may have gone meanwhile (the window closed): then nothing.
                    if (bOwned && !owner)
                        return;
                    Show(owner, strPath, nErrno);
                },
                Qt::QueuedConnection);
        });
}

bool CLogWarning::CheckWritable(QWidget* pOwner)
{
    const int nErrno = PrepareLogFile();
    // PrepareLogFile returns 0 on success and an errno otherwise.
    if (nErrno == 0)
        return true;
    SetLogFailureReported(true);
    Show(pOwner, g_szLogPath, nErrno);
    return false;
}

} // namespace vt
