/*
 * Replaces "cid:" references in HTML with data: URLs built from the loaded message's own picture
 * parts, and offers the reference search to other callers. Embed walks every leaf part and keeps
 * those with a Content-ID, an allowed picture type and a size within kMaxImage. For each one it
 * finds references with FindReference and changes only those that IsImageSource shows to be a src
 * value. A part's URL is encoded once, at its first such source, and counted against kMaxTotal.
 */
#include "attachments/CInlineImages.h"

#include "attachments/CMessageRebuilder.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace vt
{
namespace
{
// The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
bool SameNoCase(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// The picture types a data: URL may carry. SVG is left out: it is a document, not a picture.
bool IsPicture(std::string_view strType)
{
    for (std::string_view strKnown :
         {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"})
    {
        // The sizes are compared first because this form of std::equal reads as many characters of
        // strKnown as strType has.
        if (strType.size() == strKnown.size() &&
            std::equal(strType.begin(), strType.end(), strKnown.begin(), SameNoCase))
            return true;
    }
    return false;
}

// Gives the type without parameters or surrounding blanks: " image/png; name=a.png" gives
// "image/png". It is empty when the part has no Content-Type field.
std::string MediaType(const CMimeBody& part)
{
    const CMimeHeaderField* pType = part.FindField("Content-Type");
    if (!pType)
        return {};
    std::string_view str = pType->m_strValue;
    str = str.substr(0, str.find(';'));
    while (!str.empty() && (str.front() == ' ' || str.front() == '\t'))
        str.remove_prefix(1);
    while (!str.empty() && (str.back() == ' ' || str.back() == '\t'))
        str.remove_suffix(1);
    return std::string(str);
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of 3 bytes gives 4 digits: 5 bytes reserve (5+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
    }
    // One leftover byte gives two digits and "==", two leftover bytes give three digits and "=".
    // For 5 bytes the loop takes bytes 0 to 2, and bytes 3 and 4 end here.
    if (i < bytes.size())
    {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kDigits[n >> 18];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Whether the reference at nRef is the value of a src attribute: src, spaces, '=', spaces and
// an optional quote before it.
bool IsImageSource(std::string_view strHtml, size_t nRef)
{
    size_t n = nRef;
    // This walks back from `<img src = "cid:x">` past the quote, the blanks, '=' and more blanks.
    // It then requires blank space before "src", so "data-src=" or "xsrc=" do not count; n >= 4
    // keeps strHtml[n-4] in range.
    if (n > 0 && (strHtml[n - 1] == '"' || strHtml[n - 1] == '\''))
        --n;
    while (n > 0 && std::isspace(static_cast<unsigned char>(strHtml[n - 1])))
        --n;
    if (n == 0 || strHtml[n - 1] != '=')
        return false;
    --n;
    while (n > 0 && std::isspace(static_cast<unsigned char>(strHtml[n - 1])))
        --n;
    return n >= 4 && SameNoCase(strHtml[n - 3], 's') && SameNoCase(strHtml[n - 2], 'r') &&
           SameNoCase(strHtml[n - 1], 'c') &&
           std::isspace(static_cast<unsigned char>(strHtml[n - 4]));
}
} // namespace

size_t CInlineImages::FindReference(std::string_view strHtml, std::string_view strId, size_t nFrom)
{
    // An empty id would make "cid:" alone match any reference.
    if (strId.empty())
        return std::string_view::npos;
    const std::string strRef = "cid:" + std::string(strId);
    while (nFrom < strHtml.size())
    {
        const auto it = std::search(strHtml.begin() + static_cast<std::ptrdiff_t>(nFrom),
                                    strHtml.end(), strRef.begin(), strRef.end(), SameNoCase);
        if (it == strHtml.end())
            return std::string_view::npos;
        const size_t nAt = static_cast<size_t>(it - strHtml.begin());
        const size_t nEnd = nAt + strRef.size();
        // The next character must end the reference, so "cid:ab" is not found inside "cid:abc".
        // Otherwise the search resumes one past that hit.
        if (nEnd == strHtml.size() ||
            std::string_view("\"' >)\t\r\n").find(strHtml[nEnd]) != std::string_view::npos)
            return nAt;
        nFrom = nAt + 1;
    }
    return std::string_view::npos;
}

std::string CInlineImages::Embed(CPreviewState& state, std::string_view strHtml)
{
    std::string strOut(strHtml);
    // Without a colon there can be no "cid:" reference.
    if (strHtml.find(':') == std::string_view::npos)
        return strOut;
    // Every leaf may be the picture: one with a name is an attachment, one without is not.
    std::vector<CMimeBody*> leaves;
    state.m_msgCurrent.CollectLeafParts(leaves);
    size_t cbTotal = 0;
    for (const CMimeBody* pPart : leaves)
    {
        const std::string strId = CMessageRebuilder::ContentIdOf(*pPart);
        const std::string strType = MediaType(*pPart);
        if (strId.empty() || !IsPicture(strType) || pPart->GetContentSize() <= 0 ||
            static_cast<size_t>(pPart->GetContentSize()) > kMaxImage)
            continue;
        std::string strUrl; // made at the first source that shows this picture
        size_t nFrom = 0;
        for (size_t nRef; (nRef = FindReference(strOut, strId, nFrom)) != std::string::npos;)
        {
            if (!IsImageSource(strOut, nRef))
            {
                nFrom = nRef + 1;
                continue;
            }
            if (strUrl.empty())
            {
                const auto cb = static_cast<size_t>(pPart->GetContentSize());
                // This picture's remaining sources stay as they are. A later, smaller picture may
                // still fit.
                if (cbTotal + cb > kMaxTotal)
                    break;
                cbTotal += cb;
                strUrl = "data:" + strType + ";base64," +
                         Base64(std::string_view(pPart->GetContentPtr(), cb));
            }
            // This replaces "cid:" and the id, then resumes after the inserted URL so that it is
            // not searched again.
            strOut.replace(nRef, 4 + strId.size(), strUrl);
            nFrom = nRef + strUrl.size();
        }
    }
    return strOut;
}

} // namespace vt
