/*
 * Turns a store's message properties into list rows and decides how each column is shown and
 * sorted. MakeMessageRecord cuts texts once with MakeDisplayText, so the formatting and comparison
 * functions work on the stored strings, times and sizes only. FirstColumnText and the From sort
 * both pick the recipient instead of the sender for Outbox and Sent Items.
 */
#include "app/MessageRecord.h"

#include <cstdio>
#include <ctime>

namespace vt
{

std::string MakeDisplayText(const char* pszText)
{
    if (!pszText)
        return {};
    const std::string_view text(pszText);
    if (text.size() <= 255)
        return std::string(text);
    // Cutting inside a multi-byte character would leave broken UTF-8 on screen.
    size_t nCut = 250;
    // Byte nCut is the first one dropped, and while it is a UTF-8 continuation byte the cut moves
    // back. With 'é' as bytes 249 and 250, nCut becomes 249, so 249 bytes plus "..." are kept.
    while (nCut > 0 && (static_cast<unsigned char>(text[nCut]) & 0xC0) == 0x80)
        --nCut;
    return std::string(text.substr(0, nCut)) + "...";
}

MessageRecord MakeMessageRecord(const MESSAGEPROPS& props, LONG sfType)
{
    MessageRecord rec;
    rec.sfType = sfType;
    rec.dwMessageId = props.dwMessageId;
    rec.szDisplayFrom = MakeDisplayText(props.pszDisplayFrom);
    rec.szDisplayTo = MakeDisplayText(props.pszDisplayTo);
    rec.szSubject = MakeDisplayText(props.pszSubject);
    rec.ftReceived = props.ftReceived;
    rec.cbMessage = props.cbMessage;
    rec.dwReceivedKey = props.ftReceived.dwLowDateTime;
    rec.nAttachments = props.nAttachments;
    return rec;
}

const std::string& FirstColumnText(const MessageRecord& rec)
{
    // Returns a reference into rec, valid only while rec lives.
    return (rec.sfType == FOLDER_OUTBOX || rec.sfType == FOLDER_SENT) ? rec.szDisplayTo
                                                                      : rec.szDisplayFrom;
}

std::string FormatReceived(const MessageRecord& rec, char chDateOrder, char chDateSep)
{
    int64_t nSeconds = 0;
    int64_t nNanos = 0;
    if (!UnixFromFileTime(rec.ftReceived, &nSeconds, &nNanos))
        return {};
    const std::time_t t = static_cast<std::time_t>(nSeconds);
    std::tm tmLocal{};
    if (!localtime_r(&t, &tmLocal))
        return {};
    const int nYear = (tmLocal.tm_year + 1900) % 100;
    const int nMonth = tmLocal.tm_mon + 1;
    const int nDay = tmLocal.tm_mday;
    // Any order code other than '1' or '2' gives month-day-year.
    int a = nMonth, b = nDay, c = nYear;
    if (chDateOrder == '1')
        a = nDay, b = nMonth, c = nYear;
    else if (chDateOrder == '2')
        a = nYear, b = nMonth, c = nDay;
    char szText[64];
    std::snprintf(szText, sizeof szText, "%02d-%02d-%02d %02d:%02d", a, b, c, tmLocal.tm_hour,
                  tmLocal.tm_min);
    std::string strText(szText);
    // Indices 2 and 5 are the two date hyphens. Order '1' with separator '.' turns 5 March 2024
    // 14:07 into "05-03-24 14:07" and then "05.03.24 14:07".
    if (strText.size() > 5)
    {
        strText[2] = chDateSep;
        strText[5] = chDateSep;
    }
    return strText;
}

std::string FormatSize(DWORD cbMessage)
{
    // In 64 bits: the sum must not wrap for the largest sizes the store reports.
    const uint64_t nKb = (static_cast<uint64_t>(cbMessage) + 500u) / 1000u;
    // Rounds half up: 1499 bytes give "1KB", 1500 give "2KB", and 0 to 499 give "0KB".
    return std::to_string(nKb) + "KB";
}

namespace
{
int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
    {
        auto fold = [](char c)
        {
            const auto u = static_cast<unsigned char>(c);
            // Only ASCII letters fold. Other bytes, UTF-8 included, compare by their unsigned
            // value.
            return (u >= 'A' && u <= 'Z') ? u + 32 : u;
        };
        const int d = static_cast<int>(fold(a[i])) - static_cast<int>(fold(b[i]));
        if (d != 0)
            return d;
    }
    // With an equal common part the shorter sorts first, so "abc" comes before "ABCD".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareAscending(const MessageRecord& a, const MessageRecord& b, DWORD dwFlags)
{
    // The first column bit set decides, checked in the order From, Subject, Received, Size. With
    // none set, all records compare equal.
    if (dwFlags & kSortFrom)
    {
        // The folder type of a alone picks whether both records compare by recipient or by sender.
        const bool bTo = a.sfType == FOLDER_OUTBOX || a.sfType == FOLDER_SENT;
        return bTo ? CompareNoCase(a.szDisplayTo, b.szDisplayTo)
                   : CompareNoCase(a.szDisplayFrom, b.szDisplayFrom);
    }
    if (dwFlags & kSortSubject)
        return CompareNoCase(a.szSubject, b.szSubject);
    if (dwFlags & kSortReceived)
    {
        const uint64_t ta = FileTimeToU64(a.ftReceived);
        const uint64_t tb = FileTimeToU64(b.ftReceived);
        return ta < tb ? -1 : (ta > tb ? 1 : 0);
    }
    if (dwFlags & kSortSize)
    {
        // The difference as a signed 32-bit value; compared, not subtracted, so that sizes
        // more than 2 GB apart still sort the right way round.
        return a.cbMessage < b.cbMessage ? -1 : (a.cbMessage > b.cbMessage ? 1 : 0);
    }
    return 0;
}
} // namespace

int CompareMessageRecords(const MessageRecord& a, const MessageRecord& b, DWORD dwFlags)
{
    // Descending swaps the operands instead of negating the result.
    return (dwFlags & kSortDescending) ? CompareAscending(b, a, dwFlags)
                                       : CompareAscending(a, b, dwFlags);
}

} // namespace vt
