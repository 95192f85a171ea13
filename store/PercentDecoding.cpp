/*
 * Decodes %XX escapes in a string; anything that is not a complete escape is kept as literal text.
 */
#include "store/PercentDecoding.h"

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string PercentDecoded(std::string_view str)
{
    std::string strOut;
    for (size_t i = 0; i < str.size(); ++i)
    {
        // A complete escape needs two hex digits, in either case, after the '%'. "a%2Fb" gives
        // "a/b", while "%4" at the end or "%zz" is copied unchanged.
        if (str[i] == '%' && i + 2 < str.size() && HexValue(str[i + 1]) >= 0 &&
            HexValue(str[i + 2]) >= 0)
        {
            strOut += static_cast<char>(HexValue(str[i + 1]) * 16 + HexValue(str[i + 2]));
            i += 2;
        }
        else
            strOut += str[i];
    }
    return strOut;
}
