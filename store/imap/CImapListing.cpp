#include "store/imap/CImapListing.h"

#include <algorithm>

namespace
{
bool ByUid(const CImapMessageInfo& a, const CImapMessageInfo& b)
{
    return a.m_nUid < b.m_nUid;
}

// Sorted ranges that do not overlap, so one binary search answers "is this UID in them".
void MergeRanges(std::vector<std::pair<uint32_t, uint32_t>>* pvecRanges)
{
    std::sort(pvecRanges->begin(), pvecRanges->end());
    std::vector<std::pair<uint32_t, uint32_t>> vecMerged;
    for (const auto& range : *pvecRanges)
    {
        if (!vecMerged.empty() && range.first <= vecMerged.back().second)
            vecMerged.back().second = std::max(vecMerged.back().second, range.second);
        else
            vecMerged.push_back(range);
    }
    *pvecRanges = std::move(vecMerged);
}

bool InRanges(const std::vector<std::pair<uint32_t, uint32_t>>& vecRanges, uint32_t nUid)
{
    auto it = std::upper_bound(vecRanges.begin(), vecRanges.end(), nUid,
                               [](uint32_t n, const auto& range) { return n < range.first; });
    return it != vecRanges.begin() && nUid <= std::prev(it)->second;
}
} // namespace

HRESULT CImapListing::Read(CImapSession& session, CImapCache* pCache, const std::string& strAccount,
                           const std::string& strMailbox, const CImapSelectInfo& selected,
                           std::vector<CImapMessageInfo>* pvecInfo, CImapListingReport* pReport)
{
    CImapListingReport report;
    // What the server said at SELECT: changes after it are fetched now and again next time,
    // never missed.
    CImapCacheMailbox now;
    now.m_nUidValidity = selected.m_nUidValidity;
    now.m_nUidNext = selected.m_nUidNext;
    now.m_nHighestModSeq = selected.m_nHighestModSeq;
    const bool bUsable = pCache && selected.m_nUidValidity != 0 && pCache->Open();
    CImapCacheMailbox cached;
    std::vector<CImapMessageInfo> vecCached;
    // Another UIDVALIDITY: every cached record may name another message now.
    if (bUsable && pCache->Load(strAccount, strMailbox, &cached, &vecCached) &&
        cached.m_nUidValidity == selected.m_nUidValidity)
    {
        std::vector<CImapMessageInfo> vecPut;
        std::vector<uint32_t> vecRemove;
        *pvecInfo = std::move(vecCached);
        const HRESULT hr =
            Update(session, cached, selected, pvecInfo, &vecPut, &vecRemove, &report);
        if (SUCCEEDED(hr))
        {
            report.m_bSaved = pCache->Save(strAccount, strMailbox, now, vecPut, vecRemove, false);
            if (pReport)
                *pReport = report;
            return hr;
        }
        // A server that refuses what it announced still gets listed; a lost connection or a
        // time-out stays the failure it is.
        if (hr != E_FAIL || !session.IsConnected())
            return hr;
        report = CImapListingReport{};
    }
    pvecInfo->clear();
    const HRESULT hr = session.FetchInfo(1, 0, pvecInfo);
    if (FAILED(hr))
        return hr;
    report.m_nFullRecords = pvecInfo->size();
    if (bUsable)
        report.m_bSaved = pCache->Save(strAccount, strMailbox, now, *pvecInfo, {}, true);
    if (pReport)
        *pReport = report;
    return S_OK;
}

HRESULT CImapListing::Update(CImapSession& session, const CImapCacheMailbox& cached,
                             const CImapSelectInfo& selected,
                             std::vector<CImapMessageInfo>* pvecInfo,
                             std::vector<CImapMessageInfo>* pvecPut,
                             std::vector<uint32_t>* pvecRemove, CImapListingReport* pReport)
{
    using EWay = CImapListingReport::EWay;
    // A server whose HIGHESTMODSEQ went back (its index rebuilt) cannot say what changed since.
    const bool bModSeq = cached.m_nHighestModSeq > 0 && session.HasModSeq() &&
                         selected.m_nHighestModSeq >= cached.m_nHighestModSeq;
    std::vector<CImapMessageInfo> vecFlags;
    std::vector<std::pair<uint32_t, uint32_t>> vecVanished;
    std::vector<uint32_t> vecAll; // every UID of the mailbox, when the way tells them all
    HRESULT hr = S_OK;
    if (bModSeq && session.HasQresync())
    {
        pReport->m_way = EWay::Qresync;
        hr = session.FetchFlags(cached.m_nHighestModSeq, &vecFlags, &vecVanished);
    }
    else if (bModSeq)
    {
        pReport->m_way = EWay::Condstore;
        hr = session.FetchFlags(cached.m_nHighestModSeq, &vecFlags);
        // Taken after the flags: a message that came in between is then fetched in full.
        if (SUCCEEDED(hr))
            hr = session.SearchAll(&vecAll);
        pReport->m_bSearchedAll = true;
    }
    else
    {
        pReport->m_way = EWay::Flags;
        hr = session.FetchFlags(0, &vecFlags);
        for (const CImapMessageInfo& info : vecFlags)
            vecAll.push_back(info.m_nUid);
    }
    if (FAILED(hr))
        return hr;
    pReport->m_nFlagRecords = vecFlags.size();
    MergeRanges(&vecVanished);
    bool bKnowAll = pReport->m_way != EWay::Qresync;
    if (!bKnowAll)
    {
        // QRESYNC tells changes only. When what the cache holds and what changed do not add
        // up to the mailbox's count, the cache lacks something (a record it could not read):
        // then the UIDs themselves are asked for.
        size_t nCount = pvecInfo->size();
        for (const CImapMessageInfo& info : *pvecInfo)
            nCount -= InRanges(vecVanished, info.m_nUid) ? 1 : 0;
        for (const CImapMessageInfo& flags : vecFlags)
            nCount += std::binary_search(pvecInfo->begin(), pvecInfo->end(), flags, ByUid) ? 0 : 1;
        if (nCount != selected.m_nExists)
        {
            hr = session.SearchAll(&vecAll);
            if (FAILED(hr))
                return hr;
            pReport->m_bSearchedAll = true;
            bKnowAll = true;
        }
    }

    std::vector<CImapMessageInfo> vecKept;
    vecKept.reserve(pvecInfo->size());
    for (CImapMessageInfo& info : *pvecInfo)
    {
        const bool bGone =
            InRanges(vecVanished, info.m_nUid) ||
            (bKnowAll && !std::binary_search(vecAll.begin(), vecAll.end(), info.m_nUid));
        if (bGone)
            pvecRemove->push_back(info.m_nUid);
        else
            vecKept.push_back(std::move(info));
    }
    pReport->m_nRemoved = pvecRemove->size();

    std::vector<uint32_t> vecMissing;
    for (const CImapMessageInfo& flags : vecFlags)
    {
        auto it = std::lower_bound(vecKept.begin(), vecKept.end(), flags, ByUid);
        if (it == vecKept.end() || it->m_nUid != flags.m_nUid)
        {
            vecMissing.push_back(flags.m_nUid);
            continue;
        }
        // The cache keeps no \Recent (only this session sees it): no reason to write.
        const bool bSame = (it->m_dwState & ~MSG_STATE_NEW) == (flags.m_dwState & ~MSG_STATE_NEW) &&
                           it->m_strKeywords == flags.m_strKeywords &&
                           it->m_bDeleted == flags.m_bDeleted;
        it->m_dwState = flags.m_dwState;
        it->m_strKeywords = flags.m_strKeywords;
        it->m_bDeleted = flags.m_bDeleted;
        if (!bSame)
            pvecPut->push_back(*it);
    }
    for (const uint32_t nUid : vecAll)
    {
        CImapMessageInfo key;
        key.m_nUid = nUid;
        if (!std::binary_search(vecKept.begin(), vecKept.end(), key, ByUid))
            vecMissing.push_back(nUid);
    }
    std::sort(vecMissing.begin(), vecMissing.end());
    vecMissing.erase(std::unique(vecMissing.begin(), vecMissing.end()), vecMissing.end());
    if (!vecMissing.empty())
    {
        std::vector<CImapMessageInfo> vecNew;
        hr = session.FetchInfo(vecMissing, &vecNew);
        if (FAILED(hr))
            return hr;
        pReport->m_nFullRecords = vecNew.size();
        for (CImapMessageInfo& info : vecNew)
        {
            pvecPut->push_back(info);
            vecKept.push_back(std::move(info));
        }
        std::sort(vecKept.begin(), vecKept.end(), ByUid);
    }
    *pvecInfo = std::move(vecKept);
    return S_OK;
}
