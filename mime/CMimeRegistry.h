#pragma once

#include "mime/CFieldCodeBase.h"
#include "mime/CMimeCodeBase.h"

#include <memory>

// Process-wide tables that map a Content-Transfer-Encoding name and a header field name to a
// coding. Filled once at start-up (RegisterStandardCodings) and only read afterwards; not
// synchronised.
class CMimeRegistry
{
public:
    using ContentCodingFactory = std::unique_ptr<CMimeCodeBase> (*)();
    using FieldCodingFactory = std::unique_ptr<CFieldCodeBase> (*)();

    // New coding for a Content-Transfer-Encoding value, matched case-insensitively against the
    // table (first match wins); a null or empty name counts as "7bit". Never null: unknown names
    // give the identity coding. The caller owns the result.
    static std::unique_ptr<CMimeCodeBase> CreateContentCoding(const char* name);

    // New coding for a header field name (case-insensitive, first match wins). Never null:
    // unknown or null names give a plain CFieldCodeBase. The caller owns the result.
    static std::unique_ptr<CFieldCodeBase> CreateFieldCoding(const char* name);

    // Removes every entry of `name` (case-insensitive); a non-null factory is then inserted at
    // the front. A null name is ignored.
    static void RegisterContentCoding(const char* name, ContentCodingFactory factory);
    static void RegisterFieldCoding(const char* name, FieldCodingFactory factory);

    // Registers "quoted-printable" and "base64" (with line breaks), then the field codings of
    // the address, parameter and text fields. Call once before any message is handled.
    static void RegisterStandardCodings();
};
