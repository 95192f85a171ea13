/*
 * Turns libetpan's parsed FETCH items into CImapMessageInfo records. ReadMessage walks one
 * message's item list, giving flag items to ReadFlags and static items (UID, internal date, size,
 * structure, body section) to ReadStatic, which calls UnixFromImapDate, CountAttachments and
 * LargestPart. ReadReplies pushes raw reply text through a socket pair into libetpan's own parser,
 * behind the stream guard, and reads each parsed FETCH with ReadMessage, so tests see what a
 * listing would. Both structure walkers stop at depth 64, so a deeply nested BODYSTRUCTURE cannot
 * exhaust the stack.
 */
#include "store/imap/CImapFetchReader.h"

#include "store/imap/CImapStreamGuard.h"

#include <libetpan/libetpan.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <strings.h>

namespace
{
// Matches the name case-insensitively as a prefix that must be followed by the end of the name or
// by '*', and the value must not be empty. With "filename", the names "FILENAME", "filename*" and
// "filename*0*" match, but "filenames" does not, and neither does a parameter whose value is "".
bool ParamHasName(const mailimap_body_fld_param* pParams, const char* pszName)
{
    if (!pParams || !pParams->pa_list)
        return false;
    for (clistiter* it = clist_begin(pParams->pa_list); it; it = clist_next(it))
    {
        auto* pParam = static_cast<mailimap_single_body_fld_param*>(clist_content(it));
        // RFC 2231 forms ("filename*", "filename*0*") count as the name too.
        if (pParam && pParam->pa_name && pParam->pa_value &&
            strncasecmp(pParam->pa_name, pszName, std::strlen(pszName)) == 0 &&
            (pParam->pa_name[std::strlen(pszName)] == '\0' ||
             pParam->pa_name[std::strlen(pszName)] == '*') &&
            pParam->pa_value[0] != '\0')
            return true;
    }
    return false;
}

// ORs bits into pInfo->m_dwState, so bits that are already set stay. \Deleted sets both TRASHED
// and m_bDeleted, and $Forwarded sets PASSED. Any other keyword is appended in reply order with
// one space between, so "a" then "b" gives "a b". System flags that are not listed are dropped.
void ReadFlags(const mailimap_msg_att_dynamic* pDyn, CImapMessageInfo* pInfo)
{
    if (!pDyn || !pDyn->att_list)
        return;
    for (clistiter* it = clist_begin(pDyn->att_list); it; it = clist_next(it))
    {
        auto* pFetch = static_cast<mailimap_flag_fetch*>(clist_content(it));
        if (!pFetch)
            continue;
        // \Recent comes as its own fetch kind with no fl_flag, so it is handled before the flag
        // pointer is read.
        if (pFetch->fl_type == MAILIMAP_FLAG_FETCH_RECENT)
        {
            pInfo->m_dwState |= MSG_STATE_NEW;
            continue;
        }
        const mailimap_flag* pFlag = pFetch->fl_flag;
        if (!pFlag)
            continue;
        switch (pFlag->fl_type)
        {
        case MAILIMAP_FLAG_SEEN:
            pInfo->m_dwState |= MSG_STATE_SEEN;
            break;
        case MAILIMAP_FLAG_ANSWERED:
            pInfo->m_dwState |= MSG_STATE_ANSWERED;
            break;
        case MAILIMAP_FLAG_FLAGGED:
            pInfo->m_dwState |= MSG_STATE_FLAGGED;
            break;
        case MAILIMAP_FLAG_DRAFT:
            pInfo->m_dwState |= MSG_STATE_DRAFT;
            break;
        case MAILIMAP_FLAG_DELETED:
            pInfo->m_dwState |= MSG_STATE_TRASHED;
            pInfo->m_bDeleted = true;
            break;
        case MAILIMAP_FLAG_KEYWORD:
            if (pFlag->fl_data.fl_keyword)
            {
                if (strcasecmp(pFlag->fl_data.fl_keyword, "$Forwarded") == 0)
                    pInfo->m_dwState |= MSG_STATE_PASSED;
                else
                {
                    if (!pInfo->m_strKeywords.empty())
                        pInfo->m_strKeywords += ' ';
                    pInfo->m_strKeywords += pFlag->fl_data.fl_keyword;
                }
            }
            break;
        default:
            break;
        }
    }
}

// Each item kind sets one field, so if a reply repeats a kind, the later item overwrites the
// earlier one.
void ReadStatic(const mailimap_msg_att_static* pStatic, CImapMessageInfo* pInfo,
                std::string* pstrBody)
{
    if (!pStatic)
        return;
    switch (pStatic->att_type)
    {
    case MAILIMAP_MSG_ATT_UID:
        pInfo->m_nUid = pStatic->att_data.att_uid;
        break;
    case MAILIMAP_MSG_ATT_INTERNALDATE:
        if (pStatic->att_data.att_internal_date)
        {
            pInfo->m_bHasDate = true;
            // m_bHasDate is set even when the conversion returns 0 for an out-of-range field, so a
            // date that was sent but is unreadable counts as present with time 0.
            pInfo->m_nReceived =
                CImapFetchReader::UnixFromImapDate(*pStatic->att_data.att_internal_date);
        }
        break;
    case MAILIMAP_MSG_ATT_RFC822_SIZE:
        pInfo->m_nSize = pStatic->att_data.att_rfc822_size;
        break;
    case MAILIMAP_MSG_ATT_BODYSTRUCTURE:
        if (pStatic->att_data.att_bodystructure)
        {
            // Both walkers start at depth 0 on the same tree. A missing or too-deep part adds no
            // attachment to the count but makes the largest-part size UINT32_MAX.
            pInfo->m_nAttachments =
                CImapFetchReader::CountAttachments(pStatic->att_data.att_bodystructure, 0);
            pInfo->m_cbLargestPart =
                CImapFetchReader::LargestPart(pStatic->att_data.att_bodystructure, 0);
        }
        break;
    case MAILIMAP_MSG_ATT_BODY_SECTION:
    {
        const mailimap_msg_att_body_section* pSection = pStatic->att_data.att_body_section;
        if (pSection && pSection->sec_body_part)
        {
            // sec_length gives the size, so a section with NUL bytes inside is kept whole.
            std::string strPart(pSection->sec_body_part, pSection->sec_length);
            // With no pstrBody the section is taken as the fetched header fields and stored as
            // m_strHead, which is what ReadReplies relies on.
            if (pstrBody)
                *pstrBody = std::move(strPart);
            else
                pInfo->m_strHead = std::move(strPart);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

int64_t CImapFetchReader::UnixFromImapDate(const mailimap_date_time& dt)
{
    // The zone comes as the digits of +HHMM. The parser takes any number for each field: one
    // out of range makes the date unreadable (0) rather than overflow the sums below.
    const int64_t nZone = dt.dt_zone < 0 ? -static_cast<int64_t>(dt.dt_zone) : dt.dt_zone;
    // A day of 31 in a shorter month passes this check, and timegm carries it into the following
    // month.
    if (dt.dt_year < 1 || dt.dt_year > 9999 || dt.dt_month < 1 || dt.dt_month > 12 ||
        dt.dt_day < 1 || dt.dt_day > 31 || dt.dt_hour < 0 || dt.dt_hour > 23 || dt.dt_min < 0 ||
        dt.dt_min > 59 || dt.dt_sec < 0 || dt.dt_sec > 60 || nZone > 9999 || nZone % 100 > 59)
        return 0;
    std::tm tm{};
    tm.tm_year = dt.dt_year - 1900;
    tm.tm_mon = dt.dt_month - 1;
    tm.tm_mday = dt.dt_day;
    tm.tm_hour = dt.dt_hour;
    tm.tm_min = dt.dt_min;
    tm.tm_sec = dt.dt_sec;
    // With nZone 130 the offset is (1*60+30)*60 = 5400 s. For 12:00 at -0130, timegm gives 12:00
    // UTC and the return adds 5400, which gives 13:30 UTC.
    const int64_t nOffset = (nZone / 100 * 60 + nZone % 100) * 60;
    return static_cast<int64_t>(timegm(&tm)) - (dt.dt_zone < 0 ? -nOffset : nOffset);
}

// The size of the largest part: a leaf's encoded size, which its decoded content never
// exceeds, or an attached message's size as a whole (what it holds is smaller still).
uint32_t CImapFetchReader::LargestPart(const mailimap_body* pBody, int nDepth)
{
    // UINT32_MAX means "unknown, maybe huge", so a caller comparing against a limit treats it as
    // too large.
    if (!pBody || nDepth > 64)
        return UINT32_MAX; // too deep to tell
    if (pBody->bd_type == MAILIMAP_BODY_MPART)
    {
        // A multipart with no children gives 0.
        uint32_t nLargest = 0;
        if (pBody->bd_data.bd_body_mpart && pBody->bd_data.bd_body_mpart->bd_list)
            for (clistiter* it = clist_begin(pBody->bd_data.bd_body_mpart->bd_list); it;
                 it = clist_next(it))
                nLargest = std::max(
                    nLargest,
                    LargestPart(static_cast<const mailimap_body*>(clist_content(it)), nDepth + 1));
        return nLargest;
    }
    const mailimap_body_type_1part* pPart = pBody->bd_data.bd_body_1part;
    const mailimap_body_fields* pFields = nullptr;
    if (pPart && pPart->bd_type == MAILIMAP_BODY_TYPE_1PART_BASIC && pPart->bd_data.bd_type_basic)
        pFields = pPart->bd_data.bd_type_basic->bd_fields;
    else if (pPart && pPart->bd_type == MAILIMAP_BODY_TYPE_1PART_MSG && pPart->bd_data.bd_type_msg)
        pFields = pPart->bd_data.bd_type_msg->bd_fields;
    else if (pPart && pPart->bd_type == MAILIMAP_BODY_TYPE_1PART_TEXT &&
             pPart->bd_data.bd_type_text)
        pFields = pPart->bd_data.bd_type_text->bd_fields;
    // A leaf of an unknown kind or with no fields gives UINT32_MAX, and that wins the max over its
    // siblings. Parts of 100, 2000 and one unreadable leaf give UINT32_MAX.
    return pFields ? pFields->bd_size : UINT32_MAX;
}

// Counts the leaf parts that are attachments the way the MIME library decides: a file name
// in the type or the disposition, or the disposition "attachment".
LONG CImapFetchReader::CountAttachments(const mailimap_body* pBody, int nDepth)
{
    // Here a missing or too-deep subtree counts 0, unlike LargestPart, so an unreadable branch
    // adds no attachments.
    if (!pBody || nDepth > 64)
        return 0;
    if (pBody->bd_type == MAILIMAP_BODY_MPART)
    {
        LONG n = 0;
        if (pBody->bd_data.bd_body_mpart && pBody->bd_data.bd_body_mpart->bd_list)
            for (clistiter* it = clist_begin(pBody->bd_data.bd_body_mpart->bd_list); it;
                 it = clist_next(it))
                n += CountAttachments(static_cast<const mailimap_body*>(clist_content(it)),
                                      nDepth + 1);
        return n;
    }
    const mailimap_body_type_1part* pPart = pBody->bd_data.bd_body_1part;
    if (!pPart)
        return 0;
    const mailimap_body_fields* pFields = nullptr;
    switch (pPart->bd_type)
    {
    case MAILIMAP_BODY_TYPE_1PART_BASIC:
        pFields = pPart->bd_data.bd_type_basic ? pPart->bd_data.bd_type_basic->bd_fields : nullptr;
        break;
    case MAILIMAP_BODY_TYPE_1PART_MSG:
        pFields = pPart->bd_data.bd_type_msg ? pPart->bd_data.bd_type_msg->bd_fields : nullptr;
        break;
    case MAILIMAP_BODY_TYPE_1PART_TEXT:
        pFields = pPart->bd_data.bd_type_text ? pPart->bd_data.bd_type_text->bd_fields : nullptr;
        break;
    default:
        break;
    }
    // A name parameter on the content type is enough. Otherwise the disposition decides, and it is
    // present only when the server sent extension data for the part.
    if (pFields && ParamHasName(pFields->bd_parameter, "name"))
        return 1;
    const mailimap_body_fld_dsp* pDsp =
        pPart->bd_ext_1part ? pPart->bd_ext_1part->bd_disposition : nullptr;
    if (pDsp && ((pDsp->dsp_type && strcasecmp(pDsp->dsp_type, "attachment") == 0) ||
                 ParamHasName(pDsp->dsp_attributes, "filename")))
        return 1;
    return 0;
}

// Reads one FETCH reply; the body section goes to *pstrBody when given, else into the head.
CImapMessageInfo CImapFetchReader::ReadMessage(const mailimap_msg_att* pAtt, std::string* pstrBody)
{
    // An empty or null reply yields a default-constructed record.
    CImapMessageInfo info;
    if (!pAtt || !pAtt->att_list)
        return info;
    for (clistiter* it = clist_begin(pAtt->att_list); it; it = clist_next(it))
    {
        auto* pItem = static_cast<mailimap_msg_att_item*>(clist_content(it));
        if (!pItem)
            continue;
        if (pItem->att_type == MAILIMAP_MSG_ATT_ITEM_DYNAMIC)
            ReadFlags(pItem->att_data.att_dyn, &info);
        else if (pItem->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC)
            ReadStatic(pItem->att_data.att_static, &info, pstrBody);
    }
    return info;
}

bool CImapFetchReader::ReadReplies(std::string_view strText,
                                   std::vector<CImapMessageInfo>* pvecInfo)
{
    // The parser reads from a connection: one end of a socket pair stands in for it, with the
    // guard in front as on a real one. The text is written whole before the parser starts, so
    // it must fit the socket's buffer.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const int fd = fds[0];
    // The appended tagged line ends the response, so mailimap_parse_response stops there instead
    // of waiting for more data. Its tag matches the imap_tag set below.
    const std::string strAll = std::string(strText) + "1 OK done\r\n";
    // MSG_DONTWAIT makes a send that does not fit the buffer fail at once rather than block, since
    // nothing reads the other end yet. MSG_NOSIGNAL keeps a broken pair from raising SIGPIPE.
    const bool bWritten = strAll.size() <= MAX_REPLIES &&
                          send(fds[1], strAll.data(), strAll.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(strAll.size());
    // Closing the write end gives end-of-file right after the text, so a reply cut short makes the
    // parser fail instead of waiting.
    close(fds[1]);
    if (!bWritten)
    {
        close(fd);
        return false;
    }
    // Once the stream is open it holds fd, so later failures do not close fd directly.
    mailstream* pStream = mailstream_socket_open(fd);
    if (!pStream)
    {
        close(fd);
        return false;
    }
    std::unique_ptr<mailimap, void (*)(mailimap*)> pImap(mailimap_new(0, nullptr), mailimap_free);
    if (!pImap)
    {
        // The stream is not yet attached to the session here, so it is closed separately.
        mailstream_close(pStream);
        return false;
    }
    pImap->imap_stream = pStream;
    // The parser takes the tagged end for that of the command the session sent last.
    pImap->imap_tag = 1;
    // mailimap_read_line loads the first line into the session's buffer, and
    // mailimap_parse_response continues from that buffer.
    if (!CImapStreamGuard::Install(pImap.get()) || !mailimap_read_line(pImap.get()))
        return false;
    mailimap_response* pResponse = nullptr;
    if (mailimap_parse_response(pImap.get(), &pResponse) != MAILIMAP_NO_ERROR || !pResponse)
        return false;
    std::unique_ptr<mailimap_response, void (*)(mailimap_response*)> pHold(pResponse,
                                                                           mailimap_response_free);
    // The session keeps the FETCH replies it parsed, as for a command of its own.
    const clist* pFetched =
        pImap->imap_response_info ? pImap->imap_response_info->rsp_fetch_list : nullptr;
    // The FETCH replies are read from imap_response_info, not from pResponse. Each is read with no
    // body target, so a body section lands in m_strHead.
    for (clistiter* it = pFetched ? clist_begin(pFetched) : nullptr; it; it = clist_next(it))
        pvecInfo->push_back(
            ReadMessage(static_cast<mailimap_msg_att*>(clist_content(it)), nullptr));
    // True even when the text held no FETCH reply. *pvecInfo is appended to and never cleared.
    return true;
}
