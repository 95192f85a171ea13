#include "CPreviewState.h"

#include "store/CStorePtr.h"

#include <climits>
#include <cstring>

namespace vt
{

void CPreviewState::ClearAttachments()
{
    m_attachments.clear();
    m_vecAttachmentParts.clear();
    m_nAttachments = 0;
}

void CPreviewState::TakeHeaderValues()
{
    auto value = [this](const char* pszName) -> const char*
    {
        const CMimeHeaderField* pField = m_msgCurrent.FindField(pszName);
        return pField ? pField->m_strValue.c_str() : nullptr;
    };
    m_pszFrom = value("From");
    m_pszTo = value("To");
    m_pszCc = value("CC");
    m_pszSubject = value("Subject");
    m_pszPriority = value("X-Priority");
    m_pszDate = value("Date");
}

HRESULT CPreviewState::LoadCurrentMessage(IStoreFolder* pFolder, DWORD dwMessageId,
                                          ELoadFailure* pFailure)
{
    m_msgCurrent.Clear();
    TakeHeaderValues(); // all null now: nothing may point into the emptied message
    *pFailure = ELoadFailure::None;
    auto fail = [&](ELoadFailure failure, HRESULT hr)
    {
        *pFailure = failure;
        ClearAttachments();
        return hr;
    };
    if (!pFolder)
        return fail(ELoadFailure::Open, E_POINTER);

    CStorePtr<IStream> pStream;
    HRESULT hr = pFolder->OpenMessage(dwMessageId, pStream.Put());
    if (FAILED(hr))
        return fail(ELoadFailure::Open, hr);

    m_strRawMessage.clear();
    // Every byte counts, NULs included: the text read here is what a removal writes back.
    std::vector<char> buffer(65536);
    for (;;)
    {
        ULONG cbRead = 0;
        hr = pStream->Read(buffer.data(), 65535, &cbRead);
        if (FAILED(hr))
        {
            m_strRawMessage.clear();
            return fail(ELoadFailure::Read, hr);
        }
        if (cbRead == 0)
            break;
        m_strRawMessage.append(buffer.data(), cbRead);
    }
    pStream.Reset();

    if (m_strRawMessage.size() >= static_cast<size_t>(INT_MAX))
        return fail(ELoadFailure::Read, E_OUTOFMEMORY);
    m_msgCurrent.Parse(m_strRawMessage.c_str(), static_cast<int>(m_strRawMessage.size()));
    TakeHeaderValues();
    return S_OK;
}

std::vector<std::string> CPreviewState::CollectBodiesAndAttachments()
{
    m_strPreviewHtml.clear();
    m_strPreviewText.clear();
    m_strHtmlCharset.clear();
    m_strTextCharset.clear();
    m_nUncapturedLeaves = 0;
    m_bHasText = 0;
    m_bHasHtml = 0;
    ClearAttachments();
    std::vector<std::string> names;

    std::vector<CMimeBody*> leaves;
    m_msgCurrent.CollectLeafParts(leaves);
    for (CMimeBody* pPart : leaves)
    {
        bool bCaptured = false;
        for (const CMimeHeaderField& field : pPart->m_listFields)
        {
            if (strcasecmp(field.m_strName.c_str(), "Content-Type") != 0)
                continue;
            const std::string& strValue = field.m_strValue;
            if (strValue.find("text/plain") != std::string::npos ||
                strValue.find("message/delivery-status") != std::string::npos ||
                strValue.find("text/rfc822-headers") != std::string::npos)
            {
                std::string strContent;
                pPart->GetContent(strContent);
                if (!m_bHasText)
                    field.GetParameter("charset", m_strTextCharset);
                bCaptured = strContent.find('\0') == std::string::npos;
                m_bHasText = 1;
                m_szTextType = "text/plain";
                if (!m_strPreviewText.empty())
                    m_strPreviewText += "\r\n------------------------------\r\n\r\n";
                // Joined as the text it is shown as: up to its first NUL.
                m_strPreviewText += strContent.c_str();
            }
            if (strValue.find("text/html") != std::string::npos)
            {
                std::string strContent;
                pPart->GetContent(strContent);
                if (!m_bHasHtml)
                    field.GetParameter("charset", m_strHtmlCharset);
                bCaptured = strContent.find('\0') == std::string::npos;
                m_bHasHtml = 1;
                m_szHtmlType = "text/html";
                if (!m_strPreviewHtml.empty())
                    m_strPreviewHtml += "\r\n\r\n";
                m_strPreviewHtml += strContent.c_str();
            }
        }
        if (pPart->IsAttachment())
        {
            AttachmentEntry entry;
            pPart->GetContentName(entry.szName);
            if (entry.szName.empty())
                pPart->GetDispositionFileName(entry.szName);
            entry.cbContent = static_cast<DWORD>(pPart->GetContentSize());
            entry.bKeep = 1;
            names.push_back(entry.szName);
            m_attachments.push_back(std::move(entry));
            m_vecAttachmentParts.push_back(pPart);
            bCaptured = true;
            ++m_nAttachments;
        }
        if (!bCaptured)
            ++m_nUncapturedLeaves;
    }
    return names;
}

} // namespace vt
