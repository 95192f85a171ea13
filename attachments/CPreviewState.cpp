/*
 * Builds the preview state of one message. LoadCurrentMessage reads a store message's full byte
 * text, and ParseMessage parses it into m_msgCurrent and m_headerRaw. TakeHeaderValues then points
 * the six header values into the parsed message. CollectBodiesAndAttachments walks the leaf parts:
 * text and HTML bodies go through AddBody into the joined screen text and the rebuild's body
 * lists, and each attachment is listed under a name cleaned by Visible or made by NameFromType.
 * The header pointers and m_vecAttachmentParts point into m_msgCurrent, so they must be retaken
 * after every clear or parse, and CollectBodiesAndAttachments must run after ParseMessage.
 */
#include "attachments/CPreviewState.h"

#include "resources/RemovalStrings.h"

#include "resources/StringTable.h"

#include "mime/CMimeAttachment.h"
#include "store/CStorePtr.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace vt
{

namespace
{

// Extensions for parts that have no name, by type; anything else is ".bin".
constexpr std::pair<const char*, const char*> kTypeExtensions[] = {
    {"text/plain", "txt"},
    {"text/html", "html"},
    {"text/calendar", "ics"},
    {"text/csv", "csv"},
    {"text/xml", "xml"},
    {"message/rfc822", "eml"},
    {"message/delivery-status", "txt"},
    {"text/rfc822-headers", "txt"},
    {"image/jpeg", "jpg"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"image/tiff", "tif"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/msword", "doc"},
    {"application/rtf", "rtf"},
    {"application/xml", "xml"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.ms-powerpoint", "ppt"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"audio/mpeg", "mp3"},
    {"video/mpeg", "mpg"},
    {"video/mp4", "mp4"},
};

// True for the C0 controls, DEL and the C1 range, the Arabic letter mark, the left-to-right and
// right-to-left marks, the embeddings and overrides U+202A to U+202E, the isolates U+2066 to
// U+2069, and the line and paragraph separators.
bool IsInvisibleCodePoint(uint32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E ||
           cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0x2028 || cp == 0x2029;
}
} // namespace

std::string CPreviewState::Visible(std::string_view strUtf8)
{
    std::string strOut;
    strOut.reserve(strUtf8.size());
    // i moves on by each sequence's length, so every input byte is either copied or replaced
    // exactly once.
    for (size_t i = 0; i < strUtf8.size();)
    {
        const auto c = static_cast<unsigned char>(strUtf8[i]);
        // The lead byte sets the length: below 0x80 one byte, from 0xF0 four, from 0xE0 three, and
        // any other byte (continuation bytes included) two.
        size_t nLen = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // A sequence cut off by the end of the text is shortened to the bytes that are left, so
        // the loop never reads past the view.
        nLen = std::min(nLen, strUtf8.size() - i);
        // 0x7F >> nLen keeps the lead byte's payload bits. For E2 80 AE: nLen is 3 and 0xE2 & 0x0F
        // gives 0x02. Then 0x02<<6|0x00 gives 0x80, and 0x80<<6|0x2E gives 0x202E, an override,
        // which becomes U+FFFD.
        uint32_t cp = nLen == 1 ? c : (c & (0x7F >> nLen));
        for (size_t k = 1; k < nLen; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(strUtf8[i + k]) & 0x3F);
        if (IsInvisibleCodePoint(cp))
            strOut += "\xEF\xBF\xBD"; // U+FFFD
        else
            strOut.append(strUtf8.substr(i, nLen));
        i += nLen;
    }
    return strOut;
}

std::string CPreviewState::NameFromType(const CMimeBody& part)
{
    std::string strType;
    // Without a Content-Type field the type stays empty, matches no entry and gives "bin".
    if (const CMimeHeaderField* pField = part.FindField("Content-Type"))
        strType = CMimeParameters(*pField).GetToken();
    const char* pszExtension = "bin";
    // The loop does not stop at a match, but the table's types are all different, so at most one
    // entry matches.
    for (const auto& [pszType, pszExt] : kTypeExtensions)
        if (strType == pszType)
            pszExtension = pszExt;
    return LoadResString(IDS_UNNAMED_ATTACHMENT) + "." + pszExtension;
}

// Resets only the attachment table, its parallel part pointers, the removal notes and the count.
// The parsed message and the body texts stay.
void CPreviewState::ClearAttachments()
{
    m_attachments.clear();
    m_vecAttachmentParts.clear();
    m_vecNotes.clear();
    m_nAttachments = 0;
}

void CPreviewState::TakeHeaderValues()
{
    // Hands out a pointer into the parsed field's stored value, or null when there is no such
    // field; it stays valid only until m_msgCurrent is next cleared or parsed.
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
    m_headerRaw.Clear();
    TakeHeaderValues(); // all null now: nothing may point into the emptied message
    *pFailure = ELoadFailure::None;
    // Every failure path goes through fail, which records the step and empties the attachment
    // table and notes, so no part pointer into the previous message survives a failed load.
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
    // Reads until the stream reports zero bytes; a read error discards everything read so far.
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

    // A text of INT_MAX bytes or more is refused, since the parsers take an int length.
    if (m_strRawMessage.size() >= static_cast<size_t>(INT_MAX))
        return fail(ELoadFailure::Read, E_OUTOFMEMORY);
    // The text is moved into the parameter, and ParseMessage moves it back into m_strRawMessage.
    ParseMessage(std::move(m_strRawMessage));
    return S_OK;
}

void CPreviewState::ParseMessage(std::string strText)
{
    m_msgCurrent.Clear();
    m_headerRaw.Clear();
    // Both parsers read m_strRawMessage's buffer, so it must be assigned before they run.
    m_strRawMessage = std::move(strText);
    // The length is clamped to INT_MAX - 1 to fit the parsers' int; LoadCurrentMessage already
    // refuses anything longer.
    const int nLen =
        static_cast<int>(std::min(m_strRawMessage.size(), static_cast<size_t>(INT_MAX - 1)));
    m_msgCurrent.Parse(m_strRawMessage.c_str(), nLen);
    m_headerRaw.ParseRaw(m_strRawMessage.c_str(), nLen);
    // Taken last, because the values point into the freshly parsed m_msgCurrent.
    TakeHeaderValues();
}

bool CPreviewState::AddBody(const CMimeBody& part, const CMimeHeaderField& type, bool bHtml,
                            bool bAttachment)
{
    std::string strContent;
    part.GetContent(strContent);
    std::string& strJoined = bHtml ? m_strPreviewHtml : m_strPreviewText;
    // The charset comes only from the first body of each kind, read before that kind's flag is
    // set.
    if (!(bHtml ? m_bHasHtml : m_bHasText))
        type.GetParameter("charset", bHtml ? m_strHtmlCharset : m_strTextCharset);
    if (bHtml)
    {
        m_bHasHtml = 1;
        m_szHtmlType = "text/html";
        // A separator goes only between bodies, never before the first one.
        if (!strJoined.empty())
            strJoined += "\r\n\r\n";
    }
    else
    {
        m_bHasText = 1;
        m_szTextType = "text/plain";
        if (!strJoined.empty())
            strJoined += "\r\n------------------------------\r\n\r\n";
    }
    // Joined for the screen as the text it is shown as: up to its first NUL.
    strJoined += strContent.c_str();
    // A NUL means the screen text lost the content's tail, so the body is reported as not whole
    // and the caller counts the leaf as uncaptured.
    const bool bWhole = strContent.find('\0') == std::string::npos;
    // Attachments still show on screen but are not added to the bodies a rebuild carries over.
    if (!bAttachment)
    {
        const CMimeParameters params(type);
        CMimeParameters::CValue value;
        CBodyPart body;
        if (params.Get("charset", &value))
            body.strCharset = value.strBytes;
        // format=flowed and delsp=yes are compared case-insensitively; a missing parameter leaves
        // its flag false.
        body.bFlowed =
            params.Get("format", &value) && strcasecmp(value.strBytes.c_str(), "flowed") == 0;
        body.bDelSp = params.Get("delsp", &value) && strcasecmp(value.strBytes.c_str(), "yes") == 0;
        body.strContent = std::move(strContent);
        (bHtml ? m_vecHtmlBodies : m_vecTextBodies).push_back(std::move(body));
    }
    return bWhole;
}

std::vector<std::string> CPreviewState::CollectBodiesAndAttachments()
{
    // Every output is reset first, so a second call after ParseMessage rebuilds everything from
    // scratch.
    m_strPreviewHtml.clear();
    m_strPreviewText.clear();
    m_strHtmlCharset.clear();
    m_strTextCharset.clear();
    m_vecTextBodies.clear();
    m_vecHtmlBodies.clear();
    m_nUncapturedLeaves = 0;
    m_bHasText = 0;
    m_bHasHtml = 0;
    ClearAttachments();
    std::vector<std::string> names;

    std::vector<CMimeBody*> leaves;
    m_msgCurrent.CollectLeafParts(leaves);
    for (CMimeBody* pPart : leaves)
    {
        const bool bAttachment = CMimeAttachment::IsAttachment(*pPart);
        bool bCaptured = false;
        // Content-Type values are matched by substring. A later matching field overwrites
        // bCaptured from an earlier one, and a value naming both a text type and text/html is
        // added to both.
        for (const CMimeHeaderField& field : pPart->m_listFields)
        {
            if (strcasecmp(field.m_strName.c_str(), "Content-Type") != 0)
                continue;
            const std::string& strValue = field.m_strValue;
            if (strValue.find("text/plain") != std::string::npos ||
                strValue.find("message/delivery-status") != std::string::npos ||
                strValue.find("text/rfc822-headers") != std::string::npos)
                bCaptured = AddBody(*pPart, field, false, bAttachment);
            if (strValue.find("text/html") != std::string::npos)
                bCaptured = AddBody(*pPart, field, true, bAttachment);
        }
        // A message without MIME fields is plain text (RFC 2045's default); shown, it must not
        // look empty. Parts of a multipart without a type stay as they are: what the rebuild
        // cannot place makes it refuse, rather than guess.
        if (!bCaptured && !bAttachment && pPart == &m_msgCurrent &&
            !m_msgCurrent.FindField("Content-Type"))
        {
            CMimeHeaderField plain;
            plain.m_strName = "Content-Type";
            plain.m_strValue = "text/plain";
            bCaptured = AddBody(*pPart, plain, false, false);
        }
        // An attachment counts as captured whatever AddBody returned, since it is listed in the
        // table.
        if (bAttachment)
        {
            AttachmentEntry entry;
            CMimeParameters::CValue name;
            if (CMimeAttachment::GetName(*pPart, &name))
            {
                // The converter is made on the first named attachment and kept for later ones.
                if (!m_pDisplayText)
                    m_pDisplayText = std::make_unique<CDisplayText>();
                std::string strUtf8;
                // The name's bytes are decoded from their own charset into UTF-8 before control
                // and direction characters are replaced.
                m_pDisplayText->AppendUtf8(strUtf8, name.strBytes, name.strCharset);
                entry.szName = Visible(strUtf8);
            }
            else
                entry.szName = NameFromType(*pPart);
            entry.cbContent = static_cast<DWORD>(pPart->GetContentSize());
            entry.bKeep = 1;
            // names, m_attachments and m_vecAttachmentParts each gain one element here, so they
            // share indices.
            names.push_back(entry.szName);
            m_attachments.push_back(std::move(entry));
            m_vecAttachmentParts.push_back(pPart);
            bCaptured = true;
            ++m_nAttachments;
        }
        // Leaves counted here are neither a whole body nor an attachment.
        if (!bCaptured)
            ++m_nUncapturedLeaves;
    }
    return names;
}

} // namespace vt
