#pragma once
// What keeping a message in the archive could not do.

#include <string>

namespace vt
{

/// The step that failed, its path and the system's error (0 when it gave none), so that the
/// window can say it in its own language.
struct CArchiveFailure
{
    enum class EWhat
    {
        None,
        MakeFolder,
        WriteFile,
    };
    EWhat what = EWhat::None;
    std::string strPath;
    int nErrno = 0;
};

} // namespace vt
