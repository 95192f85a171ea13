/*
 * Fills the text fields of a MESSAGEPROPS from a message head and frees them again.
 * FillMessageTexts scans the head with CHeaderScanner and decodes Subject, From and To through
 * CDisplayText. It packs the key, keywords and decoded texts into one malloc block that starts at
 * pszKey. FreeMessageTexts releases that block with a single free and nulls the pointers.
 */
#include "store/MessageTexts.h"

#include "store/CDisplayText.h"
#include "store/CHeaderScanner.h"
#include "store/CLineEnds.h"

#include <cstdlib>
#include <cstring>
#include <string>

HRESULT FillMessageTexts(std::string_view strHead, std::string_view strKey,
                         std::string_view strKeywords, CDisplayText& displayText,
                         MESSAGEPROPS* pProps)
{
    CHeaderScanner scanner;
    // An empty head is never scanned, so every "has" flag stays false and only the key and
    // keywords are assigned.
    if (!strHead.empty())
    {
        if (CLineEnds::Detect(strHead) == CLineEnds::EForm::Lf)
            pProps->dwFlags |= MSGPROP_LF_LINE_ENDS;
        scanner.Scan(strHead);
        pProps->nAttachments = scanner.AttachmentCount();
    }
    const std::string strSubject =
        scanner.m_bHasSubject ? displayText.DecodeText(scanner.m_strSubject) : std::string();
    const std::string strFrom =
        scanner.m_bHasFrom ? displayText.DecodeAddress(scanner.m_strFrom) : std::string();
    const std::string strTo =
        scanner.m_bHasTo ? displayText.DecodeAddress(scanner.m_strTo) : std::string();
    const std::string_view strNormal = CDisplayText::NormalSubject(strSubject);

    // One block per record, starting with the key (always there), so that one free releases it.
    const size_t nBlock = strKey.size() + strKeywords.size() + strSubject.size() +
                          strNormal.size() + strFrom.size() + strTo.size() + 6;
    char* pBlock = static_cast<char*>(std::malloc(nBlock));
    if (!pBlock)
        return E_OUTOFMEMORY;
    char* pNext = pBlock;
    auto put = [&pNext](std::string_view str)
    {
        char* psz = pNext;
        if (!str.empty())
            std::memcpy(psz, str.data(), str.size());
        psz[str.size()] = '\0';
        pNext += str.size() + 1;
        return psz;
    };
    // The key is placed first so that pszKey is the block's start, the pointer FreeMessageTexts
    // frees.
    pProps->pszKey = put(strKey);
    pProps->pszKeywords = put(strKeywords);
    char* pszSubject = put(strSubject);
    char* pszNormal = put(strNormal);
    // All six strings are written even when a field is missing, so the offsets do not depend on
    // the head. A missing field's pointer is simply not assigned.
    char* pszFrom = put(strFrom);
    char* pszTo = put(strTo);
    if (scanner.m_bHasSubject)
        pProps->pszSubject = pszSubject, pProps->pszNormalSubject = pszNormal;
    if (scanner.m_bHasFrom)
        pProps->pszDisplayFrom = pszFrom;
    if (scanner.m_bHasTo)
        pProps->pszDisplayTo = pszTo;
    return S_OK;
}

void FreeMessageTexts(MESSAGEPROPS* pProps)
{
    // The other pointers point inside this same block, so they must not be freed separately; they
    // are only cleared.
    std::free(pProps->pszKey);
    for (char** ppsz : {&pProps->pszSubject, &pProps->pszDisplayTo, &pProps->pszDisplayFrom,
                        &pProps->pszNormalSubject, &pProps->pszKey, &pProps->pszKeywords})
        *ppsz = nullptr;
}
