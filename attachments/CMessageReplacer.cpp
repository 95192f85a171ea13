#include "CMessageReplacer.h"

#include "store/CStorePtr.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vt
{

std::string FormatString(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    const int nLen = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    std::string str;
    if (nLen > 0)
    {
        str.resize(static_cast<size_t>(nLen) + 1);
        std::vsnprintf(str.data(), str.size(), pszFormat, args);
        str.resize(static_cast<size_t>(nLen));
    }
    va_end(args);
    return str;
}

void CMessageReplacer::Report(const std::string& strText)
{
    if (m_reporter)
        m_reporter(strText);
}

void CMessageReplacer::Log(const std::string& strText)
{
    if (m_logger)
        m_logger(strText);
}

HRESULT CMessageReplacer::GetOldMessage(DWORD dwMessageId, COldMessage* pOld)
{
    // An enumeration from the message itself delivers it first, with its flags.
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = m_pFolder->GetFirstMessage(0, 0, dwMessageId, &props, &hEnum);
    if (hr == S_OK && props.dwMessageId != dwMessageId)
        hr = STG_E_FILENOTFOUND;
    if (hr == S_OK)
    {
        pOld->dwMessageId = dwMessageId;
        pOld->ftReceived = props.ftReceived;
        pOld->cbMessage = props.cbMessage;
        pOld->form =
            (props.dwFlags & MSGPROP_LF_LINE_ENDS) ? CLineEnds::EForm::Lf : CLineEnds::EForm::Crlf;
    }
    if (hr == S_OK || hr == STG_E_FILENOTFOUND)
        m_pFolder->FreeMessageProps(&props);
    if (hr == S_FALSE)
        hr = STG_E_FILENOTFOUND;
    m_pFolder->GetMessageClose(hEnum);
    return hr;
}

HRESULT CMessageReplacer::SerializeChecked(const CMimeMessage& msg, const TextCheck& check,
                                           CLineEnds::EForm form, std::string* pstrText)
{
    const int nMax = msg.GetSerializedLength();
    if (nMax <= 0)
    {
        Report(
            FormatString("Error building message: 0x%x\n", static_cast<unsigned>(E_OUTOFMEMORY)));
        return E_OUTOFMEMORY;
    }
    pstrText->resize(static_cast<size_t>(nMax));
    const int nWritten = msg.Serialize(pstrText->data(), nMax);
    // Nothing is written or deleted on the strength of a failed serialisation.
    if (nWritten <= 0)
    {
        pstrText->clear();
        Report(FormatString("Error building message: 0x%x\n", static_cast<unsigned>(E_FAIL)));
        return E_FAIL;
    }
    pstrText->resize(static_cast<size_t>(nWritten));
    std::string strWhy;
    bool bGood = true;
    if (form == CLineEnds::EForm::Lf)
    {
        // Checked as it will be read back: the LF file handed out as CR LF again.
        *pstrText = CLineEnds::ToLf(*pstrText);
        bGood = !check || check(CLineEnds::ToCrlf(*pstrText), &strWhy);
    }
    else
        bGood = !check || check(*pstrText, &strWhy);
    m_strLastCheckFailure.clear();
    if (!bGood)
    {
        m_strLastCheckFailure = strWhy.empty() ? "no reason given" : strWhy;
        if (m_bReportCheckFailures)
            Report("The rebuilt message does not hold what it must (" + m_strLastCheckFailure +
                   "); the message was not changed.\n");
        Log("Check of rebuilt message failed: " + m_strLastCheckFailure + "\n");
        return VT_E_CHECKFAILED;
    }
    return S_OK;
}

HRESULT CMessageReplacer::ReplaceMessageInStore(const CMimeMessage& msg, const COldMessage& old,
                                                std::string_view strOldText, const TextCheck& check,
                                                CReplaceResult* pResult)
{
    std::string strText;
    HRESULT hr = SerializeChecked(msg, check, old.form, &strText);
    if (FAILED(hr))
        return hr;
    if (strText.size() > ULONG_MAX)
    {
        Report(
            FormatString("Error building message: 0x%x\n", static_cast<unsigned>(E_OUTOFMEMORY)));
        return E_OUTOFMEMORY;
    }

    // The new message is stored first: until it is committed, the old one is untouched.
    CStorePtr<IStream> pStream;
    DWORD dwNewId = 0;
    hr = m_pFolder->CreateStream(nullptr, 0, pStream.Put(), &dwNewId);
    if (FAILED(hr))
    {
        Report(FormatString("Error creating stream: 0x%x\n", static_cast<unsigned>(hr)));
        return hr;
    }
    ULONG cbWritten = 0;
    hr = pStream->Write(strText.data(), static_cast<ULONG>(strText.size()), &cbWritten);
    if (SUCCEEDED(hr) && cbWritten != strText.size())
        hr = STG_E_WRITEFAULT;
    if (FAILED(hr))
    {
        Report(FormatString("Error writing to stream: 0x%x\n", static_cast<unsigned>(hr)));
        return hr;
    }
    // The store takes the old message's state as it is now, so that flags another client set
    // while the message was rebuilt are not undone.
    STORECOMMITPROPS commit;
    commit.dwReplacesId = old.dwMessageId;
    hr = m_pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit);
    if (FAILED(hr))
    {
        Report(FormatString("Error committing stream: 0x%x\n", static_cast<unsigned>(hr)));
        return hr;
    }
    pStream.Reset();

    const DWORD dwOldId = old.dwMessageId;
    MESSAGEIDLIST list;
    list.cMsgs = 1;
    list.prgdwMsgId = &dwOldId;
    hr = m_pFolder->DeleteMessages(&list, 0, nullptr);
    if (FAILED(hr))
    {
        Report(FormatString("Error deleting message: 0x%x\n", static_cast<unsigned>(hr)));
        // Take the new message out again so the folder holds the message once; if that fails
        // too, both stay (nothing is lost).
        MESSAGEIDLIST listNew;
        listNew.cMsgs = 1;
        listNew.prgdwMsgId = &dwNewId;
        if (SUCCEEDED(m_pFolder->DeleteMessages(&listNew, 0, nullptr)))
            PurgeDeletedCopy(
                old.ftReceived, static_cast<DWORD>(strText.size()),
                old.form == CLineEnds::EForm::Lf ? CLineEnds::ToCrlf(strText) : strText, dwOldId);
        return hr;
    }
    PurgeDeletedCopy(old.ftReceived, old.cbMessage, strOldText, dwNewId);
    pResult->dwNewId = dwNewId;
    pResult->cbWritten = static_cast<DWORD>(strText.size());
    return S_OK;
}

bool CMessageReplacer::SameText(IStoreFolder* pFolder, DWORD dwMessageId, std::string_view strText)
{
    CStorePtr<IStream> pStream;
    if (FAILED(pFolder->OpenMessage(dwMessageId, pStream.Put())))
        return false;
    std::vector<char> buffer(65536);
    size_t nPos = 0;
    for (;;)
    {
        ULONG cbRead = 0;
        if (FAILED(pStream->Read(buffer.data(), 65535, &cbRead)))
            return false;
        if (cbRead == 0)
            return nPos == strText.size();
        if (nPos + cbRead > strText.size() ||
            std::memcmp(buffer.data(), strText.data() + nPos, cbRead) != 0)
            return false;
        nPos += cbRead;
    }
}

void CMessageReplacer::PurgeDeletedCopy(const FILETIME& ftReceived, DWORD cbMessage,
                                        std::string_view strText, DWORD dwExcludeId)
{
    if (!m_pNamespace)
        return;
    CStorePtr<IStoreFolder> pDeleted;
    HRESULT hr = m_pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pDeleted.Put());
    if (FAILED(hr))
    {
        Report(FormatString("Error opening folder with deleted messages: 0x%x\n",
                            static_cast<unsigned>(hr)));
        return;
    }
    Log("Opened 'Deleted' folder\n");

    // The copy has the old message's full received time and size; when several match, the
    // text decides. Nothing else in Deleted Items is touched, and at most one message goes.
    std::vector<DWORD> vecCandidates;
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    hr = pDeleted->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum);
    while (hr == S_OK)
    {
        if (props.ftReceived.dwLowDateTime == ftReceived.dwLowDateTime &&
            props.ftReceived.dwHighDateTime == ftReceived.dwHighDateTime &&
            props.cbMessage == cbMessage && props.dwMessageId != dwExcludeId)
            vecCandidates.push_back(props.dwMessageId);
        pDeleted->FreeMessageProps(&props);
        hr = pDeleted->GetNextMessage(hEnum, 0, &props);
    }
    pDeleted->GetMessageClose(hEnum);

    for (DWORD dwId : vecCandidates)
    {
        if (!SameText(pDeleted.Get(), dwId, strText))
            continue;
        MESSAGEIDLIST list;
        list.cMsgs = 1;
        list.prgdwMsgId = &dwId;
        hr = pDeleted->DeleteMessages(&list, 0, nullptr);
        if (FAILED(hr))
            Report(FormatString("Error deleting message %d: 0x%x\n", static_cast<int>(dwId),
                                static_cast<unsigned>(hr)));
        return;
    }
}

} // namespace vt
