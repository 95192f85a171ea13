/*
 * Reads the archive's append-only JSON-lines manifest back into one record per kept original,
 * folding each later line into the record it names. Load reads the file line by line and hands
 * every non-empty line, with its 1-based number, to TakeLine. TakeLine parses without throwing and
 * matches lines by their "original" path. An "archived" line opens a record, while "stored",
 * "restored" and "pruned" lines set fields on the record an earlier line opened, so the order of
 * lines in the file matters. A line that cannot be used becomes a warning and the rest still load.
 */
#include "attachments/CArchiveManifest.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace vt
{
namespace
{
// A missing key or a value of another JSON type reads as "", so a hand-edited field counts as
// absent instead of throwing.
std::string Text(const nlohmann::json& line, const char* pszKey)
{
    const auto it = line.find(pszKey);
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

uint64_t Number(const nlohmann::json& line, const char* pszKey)
{
    const auto it = line.find(pszKey);
    // Only unsigned JSON numbers count; a negative, floating or quoted value reads as 0.
    return it != line.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}
} // namespace

bool CArchiveManifest::ParseIsoTime(const std::string& str, int64_t* pnTime)
{
    std::tm tm{};
    int nRead = 0;
    // The length check and %n together require exactly twenty characters with nothing after the
    // "Z". sscanf alone would accept trailing text.
    if (str.size() != 20 ||
        std::sscanf(str.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &nRead) != 6 ||
        nRead != 20 || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31)
        return false;
    // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, where
    // mktime would apply the local zone.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    *pnTime = static_cast<int64_t>(timegm(&tm));
    return true;
}

bool CArchiveManifest::Load(const std::string& strPath, std::string* pstrWhy)
{
    m_vecRecords.clear();
    m_vecWarnings.clear();
    std::error_code ec;
    // A manifest that does not exist means an empty archive. If exists itself fails, ec is set and
    // the open below reports the problem.
    if (!std::filesystem::exists(strPath, ec) && !ec)
        return true;
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
    {
        *pstrWhy = "cannot read " + strPath + ": " + std::strerror(errno);
        return false;
    }
    std::string strLine;
    // nLine also counts blank lines, so every warning names the line's real position in the file.
    for (size_t nLine = 1; std::getline(in, strLine); ++nLine)
    {
        if (!strLine.empty())
            TakeLine(strLine, nLine);
    }
    // Only bad() means a read error. getline sets failbit at the normal end of file.
    if (in.bad())
    {
        *pstrWhy = "cannot read " + strPath;
        return false;
    }
    return true;
}

void CArchiveManifest::TakeLine(const std::string& strLine, size_t nLine)
{
    // With exceptions off, a line cut short by a crash gives a discarded value instead of
    // throwing.
    const nlohmann::json line = nlohmann::json::parse(strLine, nullptr, false);
    const std::string strWhere = "manifest line " + std::to_string(nLine);
    if (line.is_discarded() || !line.is_object())
    {
        m_vecWarnings.push_back(strWhere + " is not a JSON object; passed over");
        return;
    }
    const std::string strState = Text(line, "state");
    const std::string strOriginal = Text(line, "original");
    if (strOriginal.empty())
    {
        m_vecWarnings.push_back(strWhere + " names no original; passed over");
        return;
    }
    CArchiveRecord* pRecord = nullptr;
    // A second "archived" line for a path is refused, so at most one record matches; searching
    // from the back finds it.
    for (auto it = m_vecRecords.rbegin(); it != m_vecRecords.rend() && !pRecord; ++it)
    {
        if (it->strOriginalPath == strOriginal)
            pRecord = &*it;
    }
    if (strState == "archived")
    {
        if (pRecord)
        {
            m_vecWarnings.push_back(strWhere + " keeps " + strOriginal +
                                    " a second time; passed over");
            return;
        }
        CArchiveRecord record;
        record.strOriginalPath = strOriginal;
        record.strRun = Text(line, "run");
        // A missing or malformed time leaves nArchived at 0.
        ParseIsoTime(Text(line, "time"), &record.nArchived);
        record.strStore = Text(line, "store");
        record.strFolder = Text(line, "folder");
        record.strKeyBefore = Text(line, "key_before");
        record.strMessageId = Text(line, "message_id");
        record.strSubject = Text(line, "subject");
        ParseIsoTime(Text(line, "received"), &record.nReceived);
        // "state" holds the kind of line, so the message's own MSG_STATE bits are kept under
        // "state_bits".
        record.dwState = static_cast<DWORD>(Number(line, "state_bits"));
        record.strKeywords = Text(line, "keywords");
        record.cbBefore = Number(line, "bytes_before");
        if (const auto it = line.find("attachments"); it != line.end() && it->is_array())
        {
            for (const nlohmann::json& item : *it)
            {
                if (!item.is_object())
                    continue;
                CArchivedAttachment attachment;
                attachment.strName = Text(item, "name");
                attachment.strType = Text(item, "type");
                attachment.cbSize = Number(item, "size");
                attachment.strPath = Text(item, "path");
                record.vecAttachments.push_back(std::move(attachment));
            }
        }
        m_vecRecords.push_back(std::move(record));
        return;
    }
    // A "stored", "restored" or "pruned" line must come after the "archived" line of the same
    // original.
    if (!pRecord)
    {
        m_vecWarnings.push_back(strWhere + " follows no \"archived\" line of " + strOriginal +
                                "; passed over");
        return;
    }
    // A repeated "stored" line overwrites the key and size, so the last one wins.
    if (strState == "stored")
    {
        pRecord->bStored = true;
        pRecord->strKeyAfter = Text(line, "key_after");
        pRecord->cbAfter = Number(line, "bytes_after");
    }
    else if (strState == "restored")
    {
        pRecord->bRestored = true;
        pRecord->strKeyRestored = Text(line, "key_restored");
    }
    else if (strState == "pruned")
        pRecord->bPruned = true;
    else
        m_vecWarnings.push_back(strWhere + " has an unknown state \"" + strState +
                                "\"; passed over");
}

} // namespace vt
