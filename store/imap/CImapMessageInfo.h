#pragma once
// What the listing reads of one message from a FETCH reply.

#include "store/StoreTypes.h"

#include <cstdint>
#include <string>

/// One message as the listing fetches it (no body).
struct CImapMessageInfo
{
    uint32_t m_nUid = 0;
    DWORD m_dwState = 0;
    std::string m_strKeywords; ///< keywords separated by single spaces
    bool m_bDeleted = false;   ///< marked \Deleted (by anyone)
    bool m_bHasDate = false;
    int64_t m_nReceived = 0;  ///< INTERNALDATE, Unix seconds
    uint32_t m_nSize = 0;     ///< RFC822.SIZE
    std::string m_strHead;    ///< the header fields fetched for the listing
    LONG m_nAttachments = -1; ///< from BODYSTRUCTURE, -1 when none came
    /// From BODYSTRUCTURE: the largest part's size (an attached message counted whole),
    /// UINT32_MAX when none came.
    uint32_t m_cbLargestPart = UINT32_MAX;
};
