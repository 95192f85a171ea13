/*
 * Reads a version record out of a program file. ReadFrom resets the object, then ReadRecordSection
 * walks the ELF section headers to return the bytes of the section named kVersionSectionName.
 * ParseRecord checks the magic header and reads three length-prefixed blocks through
 * CRecordReader: fixed information, translation table and strings. It picks one translation by the
 * user's language and fills the twelve strings whose paths carry that translation's prefix.
 */
#include "support/CFileVersionInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace vt
{
namespace
{
// The order must match the m_strings indices used by the getters: 0 is CompanyName and 11 is
// SpecialBuild.
constexpr std::array<const char*, 12> kKeys{
    "CompanyName",    "FileDescription",  "FileVersion",  "InternalName",
    "LegalCopyright", "OriginalFileName", "ProductName",  "ProductVersion",
    "Comments",       "LegalTrademarks",  "PrivateBuild", "SpecialBuild"};

// A record larger than this is not ours; it keeps a hostile file from making us allocate much.
constexpr std::uint64_t kMaxRecordSize = 64 * 1024;

// Little-endian: bytes 34 12 give 0x1234, whatever the host byte order.
std::uint64_t ReadLE(const unsigned char* p, size_t nBytes)
{
    std::uint64_t n = 0;
    for (size_t i = nBytes; i-- > 0;)
        n = (n << 8) | p[i];
    return n;
}

// Reads `nBytes` at `nOffset`; nothing when the file is too short.
std::optional<std::vector<unsigned char>> ReadAt(std::ifstream& file, std::uint64_t nOffset,
                                                 std::uint64_t nBytes)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(nBytes));
    // Clears the eof or fail state left by an earlier short read; otherwise the seek would fail.
    file.clear();
    file.seekg(static_cast<std::streamoff>(nOffset));
    if (!file)
        return std::nullopt;
    file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(nBytes));
    if (static_cast<std::uint64_t>(file.gcount()) != nBytes)
        return std::nullopt;
    return buffer;
}

// A cursor over the record that refuses to read past its end.
class CRecordReader
{
public:
    explicit CRecordReader(const std::string& str) : m_str(str) {}
    bool U32(std::uint32_t* pn)
    {
        // m_nPos never passes the end, so these subtractions cannot wrap. The reader holds a
        // reference, so the string must outlive it.
        if (m_str.size() - m_nPos < 4)
            return false;
        *pn = static_cast<std::uint32_t>(
            ReadLE(reinterpret_cast<const unsigned char*>(m_str.data() + m_nPos), 4));
        m_nPos += 4;
        return true;
    }
    bool Bytes(std::uint32_t nSize, std::string_view* pView)
    {
        if (m_str.size() - m_nPos < nSize)
            return false;
        *pView = std::string_view(m_str).substr(m_nPos, nSize);
        m_nPos += nSize;
        return true;
    }
    bool Skip(size_t n)
    {
        if (m_str.size() - m_nPos < n)
            return false;
        m_nPos += n;
        return true;
    }

private:
    const std::string& m_str;
    size_t m_nPos = 0;
};
} // namespace

void CFileVersionInfo::Reset()
{
    m_fixedInfo = {};
    for (std::string& str : m_strings)
        str.clear();
}

// Example: MS 0x00020001 and LS 0x00030004 give parts 3, 2, 1, 0 as 2, 1, 3, 4.
std::uint16_t CFileVersionInfo::GetFileVersionPart(int nIndex) const
{
    switch (nIndex)
    {
    case 0:
        return static_cast<std::uint16_t>(m_fixedInfo.dwFileVersionLS & 0xFFFF);
    case 1:
        return static_cast<std::uint16_t>(m_fixedInfo.dwFileVersionLS >> 16);
    case 2:
        return static_cast<std::uint16_t>(m_fixedInfo.dwFileVersionMS & 0xFFFF);
    case 3:
        return static_cast<std::uint16_t>(m_fixedInfo.dwFileVersionMS >> 16);
    default:
        return 0;
    }
}

const CFileVersionInfo::Translation*
CFileVersionInfo::FindTranslation(std::span<const Translation> table, std::uint16_t wLanguage,
                                  bool bPrimaryLanguage)
{
    // The exact language comes first; the low-byte comparison is only a fallback.
    for (const Translation& t : table)
    {
        if (t.wLanguage == wLanguage)
            return &t;
    }
    if (!bPrimaryLanguage)
        return nullptr;
    for (const Translation& t : table)
    {
        if ((t.wLanguage & 0xFF) == (wLanguage & 0xFF))
            return &t;
    }
    return nullptr;
}

std::uint16_t CFileVersionInfo::UserDefaultLanguage()
{
    const char* pszLocale = nullptr;
    // The first variable that is set and non-empty decides, even if its locale is unknown.
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* psz = std::getenv(pszName);
        if (psz && *psz)
        {
            pszLocale = psz;
            break;
        }
    }
    if (!pszLocale)
        return 0;
    // Language ids of the languages the program meets most; the country picks the sub-language.
    struct LangId
    {
        const char* pszPrefix;
        std::uint16_t wId;
    };
    // Matched by prefix in this order, so "nl_BE" must precede "nl". "nl_NL.UTF-8" gives 0x0413,
    // while "C" gives 0.
    static constexpr LangId kIds[] = {
        {"nl_BE", 0x0813}, {"nl", 0x0413},    {"en_GB", 0x0809}, {"en", 0x0409},
        {"de", 0x0407},    {"fr_BE", 0x080C}, {"fr", 0x040C},    {"es", 0x0C0A},
        {"it", 0x0410},    {"pt_BR", 0x0416}, {"pt", 0x0816},
    };
    for (const LangId& id : kIds)
    {
        if (std::strncmp(pszLocale, id.pszPrefix, std::strlen(id.pszPrefix)) == 0)
            return id.wId;
    }
    return 0;
}

std::string CFileVersionInfo::ReadRecordSection(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    if (!file)
        return {};
    const auto ident = ReadAt(file, 0, 16);
    if (!ident || std::memcmp(ident->data(),
                              "\x7f"
                              "ELF",
                              4) != 0)
        return {};
    // Byte 4 of the ELF identification is the class (1 for 32-bit, 2 for 64-bit); byte 5 is the
    // data encoding.
    const bool b64 = (*ident)[4] == 2;
    if ((*ident)[4] != 1 && !b64)
        return {};
    if ((*ident)[5] != 1) // little-endian only, as every machine the program runs on
        return {};
    const auto header = ReadAt(file, 0, b64 ? 64 : 52);
    if (!header)
        return {};
    const unsigned char* h = header->data();
    // Offsets of the section-header table, the entry size, the entry count and the name-table
    // index in the ELF header of each class.
    const std::uint64_t nShOff = b64 ? ReadLE(h + 40, 8) : ReadLE(h + 32, 4);
    const std::uint64_t nShEntSize = ReadLE(h + (b64 ? 58 : 46), 2);
    const std::uint64_t nShNum = ReadLE(h + (b64 ? 60 : 48), 2);
    const std::uint64_t nShStrNdx = ReadLE(h + (b64 ? 62 : 50), 2);
    const std::uint64_t nMinEntSize = b64 ? 64 : 40;
    // Entries at least the standard size keep sectionAt inside each entry; a name index below the
    // count keeps it inside the table.
    if (nShOff == 0 || nShNum == 0 || nShEntSize < nMinEntSize || nShStrNdx >= nShNum ||
        nShNum > 65535)
        return {};
    const auto sections = ReadAt(file, nShOff, nShNum * nShEntSize);
    if (!sections)
        return {};

    struct Section
    {
        std::uint64_t nName, nType, nOffset, nSize;
    };
    // Decodes an entry's name offset, type, file offset and size, whose positions differ between
    // the two classes.
    auto sectionAt = [&](std::uint64_t i)
    {
        const unsigned char* p = sections->data() + i * nShEntSize;
        if (b64)
            return Section{ReadLE(p, 4), ReadLE(p + 4, 4), ReadLE(p + 24, 8), ReadLE(p + 32, 8)};
        return Section{ReadLE(p, 4), ReadLE(p + 4, 4), ReadLE(p + 16, 4), ReadLE(p + 20, 4)};
    };
    const Section names = sectionAt(nShStrNdx);
    // Caps the name table before it is allocated.
    if (names.nSize > 16 * 1024 * 1024)
        return {};
    const auto strtab = ReadAt(file, names.nOffset, names.nSize);
    if (!strtab)
        return {};
    const std::string_view strWanted = kVersionSectionName;
    for (std::uint64_t i = 0; i < nShNum; ++i)
    {
        const Section sec = sectionAt(i);
        // Names must start inside the table. strnlen bounded by nMax stops an unterminated name
        // from reading past the table's end.
        if (sec.nName >= strtab->size() || sec.nType == 8 /* no bits in the file */)
            continue;
        const char* pszName = reinterpret_cast<const char*>(strtab->data() + sec.nName);
        const size_t nMax = strtab->size() - static_cast<size_t>(sec.nName);
        if (strnlen(pszName, nMax) != strWanted.size() || strWanted != pszName)
            continue;
        // The first section with the wanted name decides: if it is empty or too large, no other
        // section is tried.
        if (sec.nSize == 0 || sec.nSize > kMaxRecordSize)
            return {};
        const auto data = ReadAt(file, sec.nOffset, sec.nSize);
        if (!data)
            return {};
        return std::string(reinterpret_cast<const char*>(data->data()), data->size());
    }
    return {};
}

bool CFileVersionInfo::ParseRecord(const std::string& strRecord)
{
    // kVersionHeaderSize bytes of kVersionMagic must open the record; Skip then cannot fail.
    if (strRecord.size() < kVersionHeaderSize ||
        std::memcmp(strRecord.data(), kVersionMagic, kVersionHeaderSize) != 0)
        return false;
    CRecordReader reader(strRecord);
    reader.Skip(kVersionHeaderSize);

    std::uint32_t nFixedSize = 0;
    std::string_view fixed;
    // Each block is a 32-bit length followed by that many bytes; a length past the record's end
    // rejects the whole record.
    if (!reader.U32(&nFixedSize) || !reader.Bytes(nFixedSize, &fixed))
        return false;
    // Only fixed information of exactly the known size is taken.
    if (nFixedSize == sizeof(VS_FIXEDFILEINFO))
    {
        // Decodes each field as a little-endian word, filling the structure in order from
        // dwSignature.
        std::uint32_t* pWords = &m_fixedInfo.dwSignature;
        for (size_t i = 0; i < 13; ++i)
            pWords[i] = static_cast<std::uint32_t>(
                ReadLE(reinterpret_cast<const unsigned char*>(fixed.data()) + 4 * i, 4));
    }

    std::uint32_t nTranslationBytes = 0;
    std::string_view translationBytes;
    if (!reader.U32(&nTranslationBytes) || !reader.Bytes(nTranslationBytes, &translationBytes))
        return false;
    std::vector<Translation> table;
    // Four bytes per entry; a trailing remainder shorter than four is ignored.
    for (size_t i = 0; i + 4 <= translationBytes.size(); i += 4)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(translationBytes.data()) + i;
        table.push_back({static_cast<std::uint16_t>(ReadLE(p, 2)),
                         static_cast<std::uint16_t>(ReadLE(p + 2, 2))});
    }

    std::uint32_t nStringBytes = 0;
    std::string_view strings;
    if (!reader.U32(&nStringBytes) || !reader.Bytes(nStringBytes, &strings))
        return false;
    // The string block is still consumed and checked, but no string is filled.
    if (table.empty())
        return true; // no translation: no strings can be addressed

    // Fallback order: exact user language, then the same low byte, then low byte 0, then low byte
    // 9, then the first entry. Example: user 0x0813 with a table holding only 0x0413 picks 0x0413
    // through the low byte 0x13.
    const std::uint16_t wUser = UserDefaultLanguage();
    const Translation* pChosen = FindTranslation(table, wUser, false);
    if (!pChosen)
        pChosen = FindTranslation(table, wUser, true);
    if (!pChosen)
        pChosen = FindTranslation(table, 0, true);
    if (!pChosen)
        pChosen = FindTranslation(table, 9, true);
    if (!pChosen)
        pChosen = &table.front();
    char szPrefix[16];
    // Language 0x0413 with code page 0x04B0 gives "041304B0\", always nine characters.
    std::snprintf(szPrefix, sizeof szPrefix, "%04X%04X\\", pChosen->wLanguage, pChosen->wCodePage);

    // Entries are "path" NUL "text" NUL; a block that ends inside an entry ends the walk.
    size_t nPos = 0;
    while (nPos < strings.size())
    {
        const size_t nKeyEnd = strings.find('\0', nPos);
        if (nKeyEnd == std::string_view::npos)
            break;
        const size_t nValueEnd = strings.find('\0', nKeyEnd + 1);
        if (nValueEnd == std::string_view::npos)
            break;
        const std::string_view strPath = strings.substr(nPos, nKeyEnd - nPos);
        const std::string_view strValue = strings.substr(nKeyEnd + 1, nValueEnd - nKeyEnd - 1);
        for (size_t i = 0; i < kKeys.size(); ++i)
        {
            // Only paths made of exactly the chosen prefix and a known key count; a later
            // duplicate overwrites an earlier value.
            if (strPath.size() == 9 + std::strlen(kKeys[i]) && strPath.starts_with(szPrefix) &&
                strPath.substr(9) == kKeys[i])
                m_strings[i] = std::string(strValue);
        }
        nPos = nValueEnd + 1;
    }
    return true;
}

bool CFileVersionInfo::ReadFrom(const std::string& strPath)
{
    // Resetting first means a failed read never leaves values from an earlier file.
    Reset();
    const std::string strRecord = ReadRecordSection(strPath);
    if (strRecord.empty())
        return false;
    if (!ParseRecord(strRecord))
    {
        // ParseRecord may have filled the fixed information before failing, so the object is
        // cleared again.
        Reset();
        return false;
    }
    return true;
}

} // namespace vt
