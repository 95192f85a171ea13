/*
 * Replaces a message in a store folder by a rebuilt one, storing the new message before the old
 * one is deleted. ReplaceMessageInStore first asks FindEarlierReplacement whether a stopped run
 * already stored a replacement; if so, FinishEarlierRun only deletes the old message. Otherwise it
 * stamps the marker naming the old message (MarkAsReplacing), serialises and checks the text
 * (SerializeChecked), writes and commits a new stream, then deletes the old message and purges the
 * copy that delete left in Deleted Items (PurgeDeletedCopy). Failures reach the optional reporter
 * through Report, log lines reach the optional logger, and the last check failure stays in a
 * member for the caller.
 */
#include "attachments/CMessageReplacer.h"

#include "store/CReplaceMarker.h"
#include "store/CStorePtr.h"

#include <strings.h>

#include <climits>

namespace vt
{

void CMessageReplacer::Report(ERemovalStep step, HRESULT hr, IStoreFolder* pFolder,
                              DWORD dwMessageId)
{
    // Without a reporter nothing is gathered, and the store's last error is not even queried.
    if (!m_reporter)
        return;
    // The store's own error record is kept only when it carries the same HRESULT; a different code
    // means it describes some other call, so it is reset to empty.
    CRemovalFailure failure;
    failure.step = step;
    failure.hr = hr;
    failure.dwMessageId = dwMessageId;
    // The store says what it was doing, where and why, when the failure was its own.
    if (pFolder && SUCCEEDED(pFolder->GetLastError(&failure.store)) && failure.store.hr != hr)
        failure.store = CStoreError{};
    m_reporter(failure);
}

void CMessageReplacer::Log(const std::string& strText)
{
    if (m_logger)
        m_logger(strText);
}

HRESULT CMessageReplacer::GetOldMessage(DWORD dwMessageId, COldMessage* pOld)
{
    MESSAGEPROPS props;
    // The props hold store-owned strings: each is copied, a null pointer becoming "", before
    // FreeMessageProps releases them.
    const HRESULT hr = m_pFolder->GetMessageProps(dwMessageId, &props);
    if (FAILED(hr))
    {
        Report(ERemovalStep::OpenMessage, hr, m_pFolder, dwMessageId);
        return hr;
    }
    pOld->dwMessageId = dwMessageId;
    pOld->strKey = props.pszKey ? props.pszKey : "";
    pOld->ftReceived = props.ftReceived;
    pOld->cbMessage = props.cbMessage;
    pOld->nAttachments = props.nAttachments;
    pOld->cbLargestPart = props.cbLargestPart;
    pOld->dwState = props.dwState;
    pOld->strKeywords = props.pszKeywords ? props.pszKeywords : "";
    pOld->strSubject = props.pszSubject ? props.pszSubject : "";
    // This line-end form is what SerializeChecked later writes, so the new file matches the old
    // one's.
    pOld->form =
        (props.dwFlags & MSGPROP_LF_LINE_ENDS) ? CLineEnds::EForm::Lf : CLineEnds::EForm::Crlf;
    m_pFolder->FreeMessageProps(&props);
    return S_OK;
}

HRESULT CMessageReplacer::SerializeChecked(const CMimeMessage& msg, const TextCheck& check,
                                           CLineEnds::EForm form, std::string* pstrText)
{
    // The buffer is sized to this length and cut down at 177 to the count Serialize actually
    // returns; a length of zero or less is reported as out of memory.
    const int nMax = msg.GetSerializedLength();
    if (nMax <= 0)
    {
        Report(ERemovalStep::BuildMessage, E_OUTOFMEMORY, nullptr);
        return E_OUTOFMEMORY;
    }
    pstrText->resize(static_cast<size_t>(nMax));
    const int nWritten = msg.Serialize(pstrText->data(), nMax);
    // Nothing is written or deleted on the strength of a failed serialisation.
    if (nWritten <= 0)
    {
        pstrText->clear();
        Report(ERemovalStep::BuildMessage, E_FAIL, nullptr);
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
    // Reset once the check is reached, so LastCheckFailure describes only this call.
    m_strLastCheckFailure.clear();
    if (!bGood)
    {
        m_strLastCheckFailure = strWhy.empty() ? "no reason given" : strWhy;
        // With reporting off the failure is only logged and returned, and the caller reads
        // LastCheckFailure.
        if (m_bReportCheckFailures && m_reporter)
        {
            CRemovalFailure failure;
            failure.step = ERemovalStep::CheckMessage;
            failure.hr = VT_E_CHECKFAILED;
            failure.strWhy = m_strLastCheckFailure;
            m_reporter(failure);
        }
        Log("Check of rebuilt message failed: " + m_strLastCheckFailure + "\n");
        return VT_E_CHECKFAILED;
    }
    return S_OK;
}

void CMessageReplacer::MarkAsReplacing(CMimeMessage& msg, const COldMessage& old)
{
    // Any marker the old message carried is removed whatever its name's case, so the message ends
    // with exactly one, naming this old message by key and size.
    std::erase_if(msg.m_listFields, [](const CMimeHeaderField& field)
                  { return strcasecmp(field.m_strName.c_str(), CReplaceMarker::FIELD_NAME) == 0; });
    msg.SetFieldValue(CReplaceMarker::FIELD_NAME,
                      CReplaceMarker::Format(old.strKey, old.cbMessage).c_str());
}

HRESULT CMessageReplacer::FindEarlierReplacement(const COldMessage& old, DWORD* pdwNewId,
                                                 DWORD* pcbNew)
{
    *pdwNewId = 0;
    *pcbNew = 0;
    // S_OK means a message carrying the marker for this key and size was found; any other success
    // code falls through to S_FALSE.
    HRESULT hr = m_pFolder->FindReplacement(old.strKey.c_str(), old.cbMessage, pdwNewId);
    if (hr == S_OK)
    {
        MESSAGEPROPS props;
        hr = m_pFolder->GetMessageProps(*pdwNewId, &props);
        if (SUCCEEDED(hr))
        {
            *pcbNew = props.cbMessage;
            m_pFolder->FreeMessageProps(&props);
            return S_OK;
        }
        // A replacement that vanished between the search and the lookup counts as none and is not
        // reported.
        if (hr == STG_E_FILENOTFOUND)
            return S_FALSE; // gone since it was found
    }
    if (FAILED(hr))
        Report(ERemovalStep::OpenMessage, hr, m_pFolder, old.dwMessageId);
    return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CMessageReplacer::FinishEarlierRun(const COldMessage& old, DWORD dwNewId)
{
    Log("Message " + std::to_string(old.dwMessageId) + " was stored again as " +
        std::to_string(dwNewId) + " by a run that was stopped; removing the old one\n");
    STOREDELETERESULT deleted;
    // Flags 0 make an ordinary delete, which may leave a copy in Deleted Items; PurgeDeletedCopy
    // removes it.
    const HRESULT hr = m_pFolder->DeleteMessage(old.dwMessageId, 0, &deleted);
    if (FAILED(hr))
    {
        Report(ERemovalStep::DeleteMessage, hr, m_pFolder, old.dwMessageId);
        return hr;
    }
    PurgeDeletedCopy(deleted);
    return S_OK;
}

HRESULT CMessageReplacer::ReplaceMessageInStore(CMimeMessage& msg, const COldMessage& old,
                                                const TextCheck& check, CReplaceResult* pResult,
                                                bool bLookForEarlierRun)
{
    DWORD dwEarlierId = 0;
    DWORD cbEarlier = 0;
    // With the look-up skipped, S_FALSE sends the call straight to the rebuild.
    HRESULT hr =
        bLookForEarlierRun ? FindEarlierReplacement(old, &dwEarlierId, &cbEarlier) : S_FALSE;
    if (FAILED(hr))
        return hr;
    // The earlier replacement is kept as it is: msg is neither serialised nor written, and the
    // result describes the earlier message.
    if (hr == S_OK)
    {
        hr = FinishEarlierRun(old, dwEarlierId);
        if (FAILED(hr))
            return hr;
        pResult->dwNewId = dwEarlierId;
        pResult->cbWritten = cbEarlier;
        pResult->bFinishedEarlierRun = true;
        return S_OK;
    }
    // The marker goes in before serialisation so the stored text carries it and a later run can
    // find this message with FindEarlierReplacement.
    MarkAsReplacing(msg, old);
    std::string strText;
    hr = SerializeChecked(msg, check, old.form, &strText);
    if (FAILED(hr))
        return hr;
    // Write takes a ULONG byte count, so a longer text cannot be written in one call.
    if (strText.size() > ULONG_MAX)
    {
        Report(ERemovalStep::BuildMessage, E_OUTOFMEMORY, nullptr);
        return E_OUTOFMEMORY;
    }

    // The new message is stored first: until it is committed, the old one is untouched.
    CStorePtr<IStream> pStream;
    DWORD dwNewId = 0;
    hr = m_pFolder->CreateStream(nullptr, 0, pStream.Put(), &dwNewId);
    if (FAILED(hr))
    {
        Report(ERemovalStep::CreateStream, hr, m_pFolder);
        return hr;
    }
    ULONG cbWritten = 0;
    hr = pStream->Write(strText.data(), static_cast<ULONG>(strText.size()), &cbWritten);
    // A short write is treated as a failure, so a partly written text is never committed.
    if (SUCCEEDED(hr) && cbWritten != strText.size())
        hr = STG_E_WRITEFAULT;
    if (FAILED(hr))
    {
        Report(ERemovalStep::WriteStream, hr, m_pFolder);
        return hr;
    }
    // The store takes the old message's state as it is now, so that flags another client set
    // while the message was rebuilt are not undone.
    STORECOMMITPROPS commit;
    // Naming the old id lets the commit take over its current state rather than a copy read
    // earlier.
    commit.dwReplacesId = old.dwMessageId;
    hr = m_pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit);
    if (FAILED(hr))
    {
        Report(ERemovalStep::CommitStream, hr, m_pFolder);
        return hr;
    }
    // This is a success code, so the delete of the old message below still runs.
    if (hr == STORE_S_OLDMARKEDONLY)
    {
        pResult->bOldMarkedOnly = true;
        Log("The server could only mark message " + std::to_string(old.dwMessageId) +
            " deleted; the mail client's next expunge removes it\n");
    }
    // The stream is released before the old message is deleted.
    pStream.Reset();

    STOREDELETERESULT deleted;
    hr = m_pFolder->DeleteMessage(old.dwMessageId, 0, &deleted);
    if (FAILED(hr))
    {
        Report(ERemovalStep::DeleteMessage, hr, m_pFolder, old.dwMessageId);
        // Take the new message out again so the folder holds the message once; if that fails
        // too, both stay (nothing is lost).
        m_pFolder->DeleteMessage(dwNewId, DELETE_PERMANENT, nullptr);
        return hr;
    }
    PurgeDeletedCopy(deleted);
    pResult->dwNewId = dwNewId;
    // The size of the text in its stored line-end form, already checked to fit a ULONG.
    pResult->cbWritten = static_cast<DWORD>(strText.size());
    return S_OK;
}

void CMessageReplacer::PurgeDeletedCopy(const STOREDELETERESULT& deleted)
{
    // A copy id of 0 means the delete left no copy behind.
    if (!m_pNamespace || deleted.dwCopyId == 0)
        return;
    CStorePtr<IStoreFolder> pDeleted;
    HRESULT hr = m_pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pDeleted.Put());
    if (FAILED(hr))
    {
        CRemovalFailure failure;
        failure.step = ERemovalStep::OpenDeleted;
        failure.hr = hr;
        if (m_reporter)
        {
            // The namespace's error is read only when there is a reporter to receive it;
            // failure.dwMessageId stays 0 here.
            m_pNamespace->GetLastError(&failure.store);
            m_reporter(failure);
        }
        return;
    }
    Log("Opened 'Deleted' folder\n");
    // Exactly the copy the delete made: nothing else in Deleted Items is looked at or touched.
    hr = pDeleted->DeleteMessage(deleted.dwCopyId, DELETE_PERMANENT, nullptr);
    if (FAILED(hr))
        Report(ERemovalStep::DeleteCopy, hr, pDeleted.Get(), deleted.dwCopyId);
}

} // namespace vt
