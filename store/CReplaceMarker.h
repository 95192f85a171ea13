// The field a rebuilt message carries to name the message it replaces.
#pragma once

#include "store/StoreTypes.h"

#include <string>
#include <string_view>

/// A replace stores the rebuilt message before it removes the old one. A run killed in between
/// leaves both; the field lets the next run recognise the pair and finish the job (remove the
/// old one) instead of stripping the old one a second time. The value is "SIZE KEY": the old
/// message's size in bytes and its stable key (bytes outside printable ASCII, white space and
/// '%' percent-encoded), which together name one message of the folder.
class CReplaceMarker
{
public:
    static constexpr const char* FIELD_NAME = "X-Trimlet-Replaces";

    static std::string Format(std::string_view strKey, DWORD cbMessage);
    /// false when strValue is not a value Format makes.
    static bool Parse(std::string_view strValue, std::string* pstrKey, DWORD* pcbMessage);
    /// The value of the first marker field in the header block strHead (LF or CR LF, folding
    /// undone); false when there is none.
    static bool FindInHead(std::string_view strHead, std::string* pstrValue);
    /// The key and size the marker in the header block strHead names; false when it has none
    /// (or an odd one).
    static bool ReadFromHead(std::string_view strHead, std::string* pstrKey, DWORD* pcbMessage);
    /// Whether the header block strHead carries a marker naming exactly that key and size.
    static bool NamesMessage(std::string_view strHead, std::string_view strKey, DWORD cbMessage);
};
