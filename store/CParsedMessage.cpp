/*
 * Parses a message text once, at creation, and keeps only one flag: whether any leaf part counts
 * as an attachment. GetFlags then reports that flag.
 */
#include "store/CParsedMessage.h"

#include "mime/CMimeAttachment.h"
#include "mime/CMimeMessage.h"

#include <climits>
#include <vector>

HRESULT CParsedMessage::Create(std::string_view strText, IMimeMessage** ppMessage)
{
    *ppMessage = nullptr;
    // Parse takes an int length, so a text longer than INT_MAX cannot be passed and is reported as
    // out of memory.
    if (strText.size() > static_cast<size_t>(INT_MAX))
        return E_OUTOFMEMORY;
    CMimeMessage message;
    DWORD dwFlags = 0;
    const int nParsed = message.Parse(strText.data(), static_cast<int>(strText.size()));
    if (nParsed < 0)
        return E_OUTOFMEMORY;
    // A text whose header cannot be read has no parts, so no attachments either.
    if (nParsed > 0)
    {
        // The scan stops at the first attachment leaf, since one is enough to set IMF_ATTACHMENTS.
        std::vector<CMimeBody*> vecLeaves;
        message.CollectLeafParts(vecLeaves);
        for (const CMimeBody* pLeaf : vecLeaves)
            if (CMimeAttachment::IsAttachment(*pLeaf))
            {
                dwFlags |= IMF_ATTACHMENTS;
                break;
            }
    }
    *ppMessage = new CParsedMessage(dwFlags);
    return S_OK;
}

HRESULT CParsedMessage::GetFlags(DWORD* pdwFlags)
{
    if (!pdwFlags)
        return E_POINTER;
    *pdwFlags = m_dwFlags;
    return S_OK;
}
