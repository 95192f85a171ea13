// A mailbox's listing, fetched in full or brought up to date from the local cache.
#pragma once

#include "store/imap/CImapCache.h"
#include "store/imap/CImapSession.h"

#include <string>
#include <vector>

/// How a listing was made, and what it had to fetch.
struct CImapListingReport
{
    enum class EWay
    {
        Full,      ///< every record fetched (no cache, nothing cached, a new UIDVALIDITY)
        Qresync,   ///< changed flags and VANISHED since the cached HIGHESTMODSEQ
        Condstore, ///< changed flags since the cached HIGHESTMODSEQ, UID SEARCH ALL for the rest
        Flags,     ///< the flags of every message
    };
    EWay m_way = EWay::Full;
    size_t m_nFullRecords = 0;   ///< records fetched with their header fields and structure
    size_t m_nFlagRecords = 0;   ///< flag-only records that came back
    size_t m_nRemoved = 0;       ///< cached records of messages that are gone
    bool m_bSearchedAll = false; ///< UID SEARCH ALL was needed to learn which UIDs are there
    bool m_bSaved = false;       ///< the cache took the result
};

/// Reads the listing of the selected mailbox. With a usable cache that holds the mailbox at
/// the same UIDVALIDITY only what changed is fetched: flags (of the changed messages where the
/// server keeps modification sequences), which messages are gone, and the full records of the
/// messages the cache lacks. The cache is then brought up to date; any failure of the cache
/// only means a full fetch.
class CImapListing
{
public:
    /// *pvecInfo gets every message (also those marked \Deleted), ascending UIDs. pCache may be
    /// null. Fails only as the server's commands do.
    static HRESULT Read(CImapSession& session, CImapCache* pCache, const std::string& strAccount,
                        const std::string& strMailbox, const CImapSelectInfo& selected,
                        std::vector<CImapMessageInfo>* pvecInfo,
                        CImapListingReport* pReport = nullptr);

private:
    static HRESULT Update(CImapSession& session, const CImapCacheMailbox& cached,
                          const CImapSelectInfo& selected, std::vector<CImapMessageInfo>* pvecInfo,
                          std::vector<CImapMessageInfo>* pvecPut, std::vector<uint32_t>* pvecRemove,
                          CImapListingReport* pReport);
};
