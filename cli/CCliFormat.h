// Output helpers of trimlet-cli: JSON strings, times and the details of store failures.
#pragma once

#include "store/StoreTypes.h"

#include <ostream>
#include <string>
#include <string_view>

/// Small formatting helpers shared by the commands.
class CCliFormat
{
public:
    /// Prints a bad-arguments reason with the hint to --help; returns the exit status for it (2).
    static int Usage(std::ostream& err, const std::string& strWhy);
    /// A result code as the messages print it: "0x80030002".
    static std::string Hex(HRESULT hr);
    /// A JSON string literal (with quotes). Valid UTF-8 passes through; other bytes are taken as
    /// Windows-1252; control characters are escaped.
    static std::string JsonString(std::string_view str);
    /// ISO 8601 UTC with seconds, "2024-05-01T12:34:56Z"; times before 1970 give
    /// "1970-01-01T00:00:00Z".
    static std::string IsoTime(const FILETIME& ft);
    /// Text as UTF-8 for a terminal: invalid UTF-8 is taken as Windows-1252.
    static std::string ToUtf8(std::string_view str);
    /// The second line (with its line end) under a store failure printed with code hr: what
    /// the store did, where and why, in English; empty when the store's record is not about
    /// that failure or tells nothing more.
    static std::string ErrorDetail(HRESULT hr, const CStoreError& error);
    /// The same from the record of a namespace or folder (null: none).
    template <class T> static std::string ErrorDetailOf(HRESULT hr, T* pStoreObject)
    {
        CStoreError error;
        if (pStoreObject)
            pStoreObject->GetLastError(&error);
        return ErrorDetail(hr, error);
    }
};
