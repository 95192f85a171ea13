// The program's own version record, placed in its ELF section so that the update check and
// any tool can read the version from the file without running it.
#include "resources/VersionRecord.h"

#include <cstddef>

namespace vt
{
namespace
{
// Each text is its own literal so that a digit after a NUL never joins an octal escape.
#define VT_VERSION_STRINGS                                                                         \
    "041304E4\\CompanyName\0"                                                                      \
    "Brannick Software\0"                                                                          \
    "041304E4\\FileDescription\0"                                                                  \
    "Velotrim - bijlagen uit mail verwijderen\0"                                                   \
    "041304E4\\FileVersion\0"                                                                      \
    "1, 0, 7, 0\0"                                                                                 \
    "041304E4\\InternalName\0"                                                                     \
    "trimlet\0"                                                                                    \
    "041304E4\\LegalCopyright\0"                                                                   \
    "Copyright (C) 2009 Brannick Software\0"                                                       \
    "041304E4\\OriginalFileName\0"                                                                 \
    "trimlet\0"                                                                                    \
    "041304E4\\ProductName\0"                                                                      \
    "Velotrim\0"                                                                                   \
    "041304E4\\ProductVersion\0"                                                                   \
    "1, 0, 7, 0\0"                                                                                 \
    "041304E4\\Comments\0"                                                                         \
    "\0"                                                                                           \
    "041304E4\\LegalTrademarks\0"                                                                  \
    "\0"                                                                                           \
    "041304E4\\PrivateBuild\0"                                                                     \
    "\0"                                                                                           \
    "041304E4\\SpecialBuild\0"                                                                     \
    ""

// The exact byte image of a version record, laid out in the order the header describes: magic, the
// size-prefixed fixed information, the translation table and the string block. The static_asserts
// below pin the offsets, so that the struct's layout and the byte layout never drift apart through
// padding.
struct VersionRecordImage
{
    // Must equal kVersionMagic, the first eight bytes a reader looks for.
    char szMagic[8];
    // Holds 52, the size of the fixed information, which starts at offset 12.
    std::uint32_t nFixedSize;
    // Spans offsets 12 to 63, so the next field lands at 64.
    VS_FIXEDFILEINFO fixed;
    // Four bytes: exactly one language and code-page pair of two u16 values.
    std::uint32_t nTranslationBytes;
    std::uint16_t translation[2];
    // Sits at offset 72 (64 + 4 + 4), so the strings begin at 76.
    std::uint32_t nStringBytes;
    // sizeof counts the literal's implicit terminating NUL. After the last key "SpecialBuild" and
    // its NUL, that terminator stands as the key's empty text.
    char strings[sizeof(VT_VERSION_STRINGS)];
};
// The size word must directly follow the eight-byte magic, with no padding between them.
static_assert(offsetof(VersionRecordImage, nFixedSize) == 8);
static_assert(offsetof(VersionRecordImage, nTranslationBytes) == 64);
// A failure here means the compiler inserted padding, and the section would no longer match the
// documented layout.
static_assert(offsetof(VersionRecordImage, strings) == 76);
} // namespace

// Dutch (0x0413), Western European code page 1252 (0x04E4): the texts are plain ASCII.
__attribute__((section(".vt_version"), used)) const VersionRecordImage g_versionRecord{
    {'V', 'T', 'V', 'E', 'R', 'S', '1', '\0'},
    sizeof(VS_FIXEDFILEINFO),
    {kFixedInfoSignature, 0x00010000, (1u << 16) | 0u, (7u << 16) | 0u, (1u << 16) | 0u,
     (7u << 16) | 0u, 0x3F, 0, 0, 1, 0, 0, 0},
    4,
    {0x0413, 0x04E4},
    sizeof(VT_VERSION_STRINGS),
    VT_VERSION_STRINGS,
};

#undef VT_VERSION_STRINGS

} // namespace vt
