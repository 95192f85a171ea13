/*
 * Maps names to factories of codings, in two tables: one for content transfer codings and one for
 * header field codings. Create looks up the name ASCII case-insensitively and falls back to a
 * plain base coding when no entry exists or its factory gives null, so callers get a coding
 * whenever it does not throw. Both tables start empty; RegisterStandardCodings fills them, and
 * until then every lookup ends at the base coding. Register drops any entry of the same name
 * first, so each name has at most one factory.
 */
#include "mime/CMimeRegistry.h"

#include "mime/CMimeCodeBase64.h"
#include "mime/CMimeCodeQP.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
template <typename Factory> using CodingTable = std::vector<std::pair<std::string, Factory>>;

// A function-local static is built on first use, so registration from other static initialisers
// finds the table ready.
CodingTable<CMimeRegistry::ContentCodingFactory>& ContentTable()
{
    static CodingTable<CMimeRegistry::ContentCodingFactory> g_table;
    return g_table;
}

CodingTable<CMimeRegistry::FieldCodingFactory>& FieldTable()
{
    static CodingTable<CMimeRegistry::FieldCodingFactory> g_table;
    return g_table;
}

// Lengths are compared first; only ASCII letters are folded, other bytes must be equal.
bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t length = std::char_traits<char>::length(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

template <typename Factory> Factory Lookup(const CodingTable<Factory>& table, const char* name)
{
    for (const auto& [entryName, factory] : table)
    {
        if (EqualsNoCase(entryName, name))
            return factory;
    }
    return nullptr;
}

template <typename Factory>
void Register(CodingTable<Factory>& table, const char* name, Factory factory)
{
    if (name == nullptr)
        return;
    // A null factory only removes the name; otherwise the new entry goes to the front.
    std::erase_if(table, [name](const auto& entry) { return EqualsNoCase(entry.first, name); });
    if (factory != nullptr)
        table.emplace(table.begin(), name, factory);
}

template <typename T, typename Base> std::unique_ptr<Base> Make()
{
    return std::make_unique<T>();
}

// Content in base64 is written in lines, unlike the base64 used inside encoded words.
std::unique_ptr<CMimeCodeBase> MakeBase64Lines()
{
    auto coding = std::make_unique<CMimeCodeBase64>();
    coding->m_bLineBreaks = true;
    return coding;
}
} // namespace

std::unique_ptr<CMimeCodeBase> CMimeRegistry::CreateContentCoding(const char* name)
{
    // A missing transfer encoding is taken as "7bit"; unless a caller registers that name, it ends
    // at the base coding.
    if (name == nullptr || *name == '\0')
        name = "7bit";
    if (const ContentCodingFactory factory = Lookup(ContentTable(), name))
    {
        if (auto coding = factory())
            return coding;
    }
    return std::make_unique<CMimeCodeBase>();
}

std::unique_ptr<CFieldCodeBase> CMimeRegistry::CreateFieldCoding(const char* name)
{
    if (name != nullptr)
    {
        if (const FieldCodingFactory factory = Lookup(FieldTable(), name))
        {
            if (auto coding = factory())
                return coding;
        }
    }
    // Fields with unregistered names, and a null name, get the base field coding.
    return std::make_unique<CFieldCodeBase>();
}

void CMimeRegistry::RegisterContentCoding(const char* name, ContentCodingFactory factory)
{
    Register(ContentTable(), name, factory);
}

void CMimeRegistry::RegisterFieldCoding(const char* name, FieldCodingFactory factory)
{
    Register(FieldTable(), name, factory);
}

void CMimeRegistry::RegisterStandardCodings()
{
    RegisterContentCoding("quoted-printable", &Make<CMimeCodeQP, CMimeCodeBase>);
    RegisterContentCoding("base64", &MakeBase64Lines);

    // One factory per kind serves many field names; field names are matched case-insensitively, so
    // "subject" finds "Subject".
    const auto text = &Make<CFieldCodeText, CFieldCodeBase>;
    const auto address = &Make<CFieldCodeAddress, CFieldCodeBase>;
    const auto parameter = &Make<CFieldCodeParameter, CFieldCodeBase>;
    const std::pair<const char*, FieldCodingFactory> fields[] = {
        {"Subject", text},
        {"Comments", text},
        {"Content-Description", text},
        {"From", address},
        {"To", address},
        {"Resent-To", address},
        {"Cc", address},
        {"Resent-Cc", address},
        {"Bcc", address},
        {"Resent-Bcc", address},
        {"Reply-To", address},
        {"Resent-Reply-To", address},
        {"Content-Type", parameter},
        {"Content-Disposition", parameter},
    };
    for (const auto& [name, factory] : fields)
        RegisterFieldCoding(name, factory);
}
