#pragma once
// Reads the version record that a program file carries (fixed information and version strings).

#include "resources/VersionRecord.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vt
{

/// The version record of one file, read with ReadFrom.
class CFileVersionInfo
{
public:
    /// One entry of the translation table: language and code page.
    struct Translation
    {
        std::uint16_t wLanguage;
        std::uint16_t wCodePage;
    };

    CFileVersionInfo() = default;
    virtual ~CFileVersionInfo() = default;

    /// Reads the record of the file at `strPath`. False (and the object reset) when the file
    /// cannot be read, is not an ELF file or carries no well-formed record.
    bool ReadFrom(const std::string& strPath);
    /// Zeroes the fixed information and empties the strings.
    virtual void Reset();

    /// Part of the file version: 0 fourth, 1 third, 2 minor, 3 major; 0 for any other index.
    std::uint16_t GetFileVersionPart(int nIndex) const;
    /// The fixed information (all zero when the record had none of the right size).
    const VS_FIXEDFILEINFO& GetFixedInfo() const { return m_fixedInfo; }

    const std::string& GetCompanyName() const { return m_strings[0]; }
    const std::string& GetFileDescription() const { return m_strings[1]; }
    const std::string& GetFileVersion() const { return m_strings[2]; }
    const std::string& GetInternalName() const { return m_strings[3]; }
    const std::string& GetLegalCopyright() const { return m_strings[4]; }
    const std::string& GetOriginalFileName() const { return m_strings[5]; }
    const std::string& GetProductName() const { return m_strings[6]; }
    const std::string& GetProductVersion() const { return m_strings[7]; }
    const std::string& GetComments() const { return m_strings[8]; }
    const std::string& GetLegalTrademarks() const { return m_strings[9]; }
    const std::string& GetPrivateBuild() const { return m_strings[10]; }
    const std::string& GetSpecialBuild() const { return m_strings[11]; }

    /// The first pair of `table` whose language is `wLanguage`; with `bPrimaryLanguage`, failing
    /// that the first whose language has the same low 8 bits. Null when none fits.
    static const Translation* FindTranslation(std::span<const Translation> table,
                                              std::uint16_t wLanguage, bool bPrimaryLanguage);

    /// The user's language as a 16-bit language id, from the locale environment (LC_ALL,
    /// LC_MESSAGES, LANG); 0 when it is not one the program knows.
    static std::uint16_t UserDefaultLanguage();

    /// Reads the bytes of the record section of an ELF file; empty when there is none.
    static std::string ReadRecordSection(const std::string& strPath);

private:
    bool ParseRecord(const std::string& strRecord);

    VS_FIXEDFILEINFO m_fixedInfo{};
    std::array<std::string, 12> m_strings;
};

} // namespace vt
