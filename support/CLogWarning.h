#pragma once
// Telling the user that the debug log cannot be written: once when logging is switched on and
// the log is not writable, and once per run at the first line that is lost.

#include <QString>
#include <string>

class QWidget;

namespace vt
{

/// The warning box about the debug log ("Velotrim", warning icon), in Dutch with the path and
/// the system's reason on a second line.
class CLogWarning
{
public:
    /// The box's text for the log file strPath and the system's error nErrno (0: unknown).
    static QString Text(const std::string& strPath, int nErrno);
    /// Shows the box now, modal to pOwner (may be null).
    static void Show(QWidget* pOwner, const std::string& strPath, int nErrno);
    /// Makes the log's first lost line of the run show the box, owned by pOwner (null: no
    /// owner). The box comes once the current work has returned to the event loop, so that
    /// a line logged in the middle of an operation does not run the box inside it.
    static void Install(QWidget* pOwner);
    /// Checks that the log can be written (creating its folder); when it cannot, shows the box
    /// now, and that counts as the run's one report. True when the log is writable.
    static bool CheckWritable(QWidget* pOwner);
};

} // namespace vt
