// The details of the last failure of a store, shared by a namespace and everything it opened.
#pragma once

#include "store/StoreTypes.h"

#include <string>

/// Records the last failed call of a store as values (CStoreError): each public call of the
/// Maildir store starts with Begin() and ends a failure with Fail(), which takes the system's
/// reason that HResultFromErrno last mapped on this thread.
class CStoreErrors
{
public:
    /// Forgets the system's reason of earlier calls; call at the start of a store call.
    static void Begin();
    /// Notes the errno that a failure is mapped from (HResultFromErrno calls it).
    static void NoteErrno(int nErrno);

    /// Records a failure and returns hr, for `return errors.Fail(...)`. Success is not recorded.
    HRESULT Fail(HRESULT hr, EStoreOp op, std::string strFolder, std::string strPath);
    /// Records a failure with a server's own words (IMAP) as the reason; returns hr.
    HRESULT Fail(HRESULT hr, EStoreOp op, std::string strFolder, std::string strPath,
                 std::string strReason);
    const CStoreError& Last() const { return m_last; }

private:
    CStoreError m_last;
};
