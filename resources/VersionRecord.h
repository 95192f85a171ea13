#pragma once
// The version record the program carries in an ELF section of its own (".vt_version"):
// fixed version information, a translation table and the version strings. Every number is
// little-endian; the layout is read back by CFileVersionInfo from any file.

#include <cstddef>
#include <cstdint>

namespace vt
{

/// Name of the ELF section that holds the record.
inline constexpr const char* kVersionSectionName = ".vt_version";
/// First eight bytes of a record.
inline constexpr char kVersionMagic[8] = {'V', 'T', 'V', 'E', 'R', 'S', '1', '\0'};
/// Signature word of the fixed information.
inline constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;

/// Fixed version information: thirteen 32-bit words, 52 bytes.
struct VS_FIXEDFILEINFO
{
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// Layout of a record, byte by byte:
//   magic[8]
//   u32 size of the fixed information (52), then that many bytes
//   u32 size of the translation table in bytes, then pairs of u16 language, u16 code page
//   u32 size of the string block in bytes, then entries "LLLLCCCC\Key" NUL "text" NUL
inline constexpr std::size_t kVersionHeaderSize = 8;

} // namespace vt
