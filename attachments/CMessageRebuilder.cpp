#include "attachments/CMessageRebuilder.h"

#include "resources/RemovalStrings.h"

#include "attachments/CInlineImages.h"

#include "resources/StringTable.h"

#include "mime/CMimeAttachment.h"
#include "store/CCharsetEncoder.h"
#include "store/CDisplayText.h"
#include "store/CLineEnds.h"
#include "store/CReplaceMarker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <strings.h>

namespace vt
{
namespace
{

constexpr const char* kAlternativeBoundary = "embedded_multipart_boundary";
constexpr const char* kTextSeparator = "\r\n------------------------------\r\n\r\n";
constexpr const char* kHtmlSeparator = "\r\n\r\n";

// The fields the rebuild writes itself, in its order; "CC" is written in capitals whatever
// the old message had.
constexpr std::array<const char*, 6> kDesignFields{"Date", "From",    "To",
                                                   "CC",   "Subject", "X-Priority"};

// Top-level Content-* fields that describe what the message says, not how it is built.
constexpr std::array<const char*, 3> kDescriptiveFields{"Content-Language", "Content-Description",
                                                        "Content-Class"};

// A file: address for an absolute path: every byte but letters, digits, "-._~/" as %XX.
std::string FileUrl(std::string_view strPath)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string strUrl = "file://";
    for (char c : strPath)
    {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            std::strchr("-._~/", c))
            strUrl += c;
        else
            strUrl.append({'%', kHex[u >> 4], kHex[u & 15]});
    }
    return strUrl;
}

std::string EscapeHtml(std::string_view str)
{
    std::string out;
    out.reserve(str.size());
    for (char c : str)
    {
        switch (c)
        {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// A header value as a reader sees it: folding may turn a line break and its white space
// into other white space, which changes nothing a mail client shows.
std::string Unfolded(const std::string& str)
{
    std::string out;
    out.reserve(str.size());
    bool bSpace = false;
    for (char c : str)
    {
        const bool bWhite = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (bWhite && !bSpace)
            out += ' ';
        else if (!bWhite)
            out += c;
        bSpace = bWhite;
    }
    return out;
}

bool IsAscii(std::string_view str)
{
    for (char c : str)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool StartsWithNoCase(const std::string& str, const char* pszPrefix)
{
    return strncasecmp(str.c_str(), pszPrefix, std::strlen(pszPrefix)) == 0;
}

bool IsOneOf(const std::string& strName, const auto& arrNames)
{
    for (const char* pszName : arrNames)
        if (strcasecmp(strName.c_str(), pszName) == 0)
            return true;
    return false;
}

std::string ContentType(const CMimeBody& part)
{
    const CMimeHeaderField* pField = part.FindField("Content-Type");
    if (!pField)
        return {};
    size_t nStart = pField->m_strValue.find_first_not_of(" \t\r\n");
    return nStart == std::string::npos ? std::string() : pField->m_strValue.substr(nStart);
}

bool IsMultipart(const CMimeBody& part)
{
    return StartsWithNoCase(ContentType(part), "multipart/");
}

// Visits every part of the tree, root first; the walk is iterative as trees may be deep.
template <class F> void ForEachPart(const CMimeBody& root, F visit)
{
    std::vector<const CMimeBody*> stack{&root};
    while (!stack.empty())
    {
        const CMimeBody* pPart = stack.back();
        stack.pop_back();
        visit(*pPart);
        for (auto it = pPart->GetParts().rbegin(); it != pPart->GetParts().rend(); ++it)
            stack.push_back(it->get());
    }
}

bool SameContent(const CMimeBody& a, const CMimeBody& b)
{
    return a.GetContentSize() == b.GetContentSize() &&
           (a.GetContentSize() == 0 || std::memcmp(a.GetContentPtr(), b.GetContentPtr(),
                                                   static_cast<size_t>(a.GetContentSize())) == 0);
}

bool SameContent(const CMimeBody& part, std::string_view str)
{
    return static_cast<size_t>(part.GetContentSize()) == str.size() &&
           (str.empty() || std::memcmp(part.GetContentPtr(), str.data(), str.size()) == 0);
}

// The field as it is written into the message text, without its final CR LF.
std::optional<std::string> WrittenField(const CMimeHeaderField& field)
{
    const int nMax = field.GetSerializedLength();
    if (nMax <= 0)
        return std::nullopt;
    std::string str(static_cast<size_t>(nMax), '\0');
    const int n = field.Serialize(str.data(), nMax);
    if (n < 2)
        return std::nullopt;
    str.resize(static_cast<size_t>(n) - 2);
    return str;
}

// A line break that is not a fold, or a NUL: readers would see a header line that was never
// written as one (or cut the header).
bool HasBareBreakOrNul(std::string_view str)
{
    for (size_t i = 0; i < str.size(); ++i)
    {
        const char c = str[i];
        if (c == '\0')
            return true;
        if (c == '\r' && (i + 1 >= str.size() || str[i + 1] != '\n'))
            return true;
        if (c == '\n' && (i == 0 || str[i - 1] != '\r'))
            return true;
        if (c == '\n' && (i + 1 >= str.size() || (str[i + 1] != ' ' && str[i + 1] != '\t')))
            return true;
    }
    return false;
}

// The value a reader gets from the written field.
std::string ReadBack(const std::string& strWritten)
{
    const std::string strLine = strWritten + "\r\n";
    CMimeHeaderField back;
    if (back.Parse(strLine.data(), static_cast<int>(strLine.size())) <= 0)
        return {};
    return back.m_strValue;
}

// Compares the tree that was built with the one parsed back from its text: each field as it
// was written and as it reads back, leaf contents byte for byte, children in order.
bool SameTree(const CMimeBody& built, const CMimeBody& parsed, int nDepth, std::string* pstrWhy)
{
    auto fail = [pstrWhy](std::string strWhy)
    {
        if (pstrWhy)
            *pstrWhy = std::move(strWhy);
        return false;
    };
    if (nDepth > 8)
        return fail("unexpected nesting");
    if (built.m_listFields.size() != parsed.m_listFields.size())
        return fail("header fields differ in number");
    for (size_t i = 0; i < built.m_listFields.size(); ++i)
    {
        const CMimeHeaderField& a = built.m_listFields[i];
        const CMimeHeaderField& b = parsed.m_listFields[i];
        const std::optional<std::string> strWritten = WrittenField(a);
        if (!strWritten)
            return fail("header field '" + a.m_strName + "' cannot be written");
        if (HasBareBreakOrNul(*strWritten))
            return fail("header field '" + a.m_strName + "' holds a bare line end or NUL");
        // A field written with its charset must read back as its value; one copied as it
        // stood (no charset) reads back as what its text says.
        const std::string strWant = a.m_strCharset.empty() ? ReadBack(*strWritten) : a.m_strValue;
        if (a.m_strName != b.m_strName || Unfolded(strWant) != Unfolded(b.m_strValue))
            return fail("header field '" + a.m_strName + "' differs");
    }
    if (built.GetParts().size() != parsed.GetParts().size())
        return fail("parts differ in number");
    if (built.GetParts().empty())
        return SameContent(built, parsed) ? true : fail("content differs");
    for (size_t i = 0; i < built.GetParts().size(); ++i)
    {
        if (!SameTree(*built.GetParts()[i], *parsed.GetParts()[i], nDepth + 1, pstrWhy))
            return false;
    }
    return true;
}

void SetFieldWithCharset(CMimeBody& part, const char* pszName, const std::string& strValue,
                         const std::string& strCharset)
{
    part.SetFieldValue(pszName, strValue.c_str(),
                       strCharset.empty() ? nullptr : strCharset.c_str());
}

// Whether an old top-level field is copied into the rebuilt message after the design's fields.
// `arrSeen` tracks the first field of each design name, which the rebuild writes itself.
bool IsCopiedField(const CMimeHeaderField& field, std::array<bool, kDesignFields.size()>& arrSeen)
{
    const char* pszName = field.m_strName.c_str();
    // The replace writes its own marker, naming the message it replaces, not an older one.
    if (strcasecmp(pszName, "MIME-Version") == 0 ||
        strcasecmp(pszName, CReplaceMarker::FIELD_NAME) == 0)
        return false;
    if (strncasecmp(pszName, "Content-", 8) == 0 && !IsOneOf(field.m_strName, kDescriptiveFields))
        return false;
    for (size_t i = 0; i < kDesignFields.size(); ++i)
    {
        if (!arrSeen[i] && strcasecmp(pszName, kDesignFields[i]) == 0)
        {
            arrSeen[i] = true;
            return false;
        }
    }
    return true;
}

// The name a kept attachment's copy must carry: its own, or where it had no Content-Type the
// listed name, which then gives it one.
std::string ExpectedCopyName(const CMimeBody& old, const AttachmentEntry& entry)
{
    if (!old.FindField("Content-Type"))
        return entry.szName;
    CMimeParameters::CValue name;
    CMimeAttachment::GetName(old, &name);
    return name.strBytes;
}
bool SameNoCase(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// The end (one past '>') of the tag that starts at nStart, quotes respected; npos when it does
// not end.
size_t TagEnd(std::string_view strHtml, size_t nStart)
{
    char chQuote = 0;
    for (size_t i = nStart + 1; i < strHtml.size(); ++i)
    {
        const char c = strHtml[i];
        if (chQuote)
        {
            if (c == chQuote)
                chQuote = 0;
        }
        else if (c == '"' || c == '\'')
            chQuote = c;
        else if (c == '>')
            return i + 1;
    }
    return std::string_view::npos;
}

} // namespace

const char* RewriteBlockReason(ERewriteBlock block)
{
    switch (block)
    {
    case ERewriteBlock::None:
        return "";
    case ERewriteBlock::Encrypted:
        return "encrypted";
    case ERewriteBlock::Signed:
        return "signed";
    case ERewriteBlock::BodyWouldBeLost:
        return "body would be lost";
    }
    return "";
}

int CMessageRebuilder::AddRemovalNote(std::string_view strName, bool bSaved, bool bLink)
{
    // Kept as a list and written once by the rebuild: putting each note in front of a growing
    // text would cost time in proportion to the square of the number of attachments.
    m_state.m_vecNotes.push_back({std::string(strName), bSaved, bSaved && bLink});
    return 1;
}

bool CMessageRebuilder::MarkForRemoval(size_t nIndex)
{
    if (nIndex >= m_state.m_attachments.size())
        return false;
    m_state.m_attachments[nIndex].bKeep = 0;
    AddRemovalNote(m_state.m_attachments[nIndex].szName, false);
    return true;
}

std::string CMessageRebuilder::ContentIdOf(const CMimeBody& part)
{
    const CMimeHeaderField* pId = part.FindField("Content-ID");
    if (!pId)
        return {};
    std::string_view strId = pId->m_strValue;
    while (!strId.empty() &&
           (strId.front() == ' ' || strId.front() == '\t' || strId.front() == '<'))
        strId.remove_prefix(1);
    while (!strId.empty() && (strId.back() == ' ' || strId.back() == '\t' || strId.back() == '>'))
        strId.remove_suffix(1);
    return std::string(strId);
}

bool CMessageRebuilder::ShowsInline(std::string_view strContentId) const
{
    if (strContentId.empty())
        return false;
    for (const CBodyPart& html : m_state.m_vecHtmlBodies)
    {
        if (CInlineImages::FindReference(html.strContent, strContentId, 0) !=
            std::string_view::npos)
            return true;
    }
    return false;
}

int CMessageRebuilder::ReplaceInlineImage(std::string_view strContentId, std::string_view strName)
{
    if (strContentId.empty())
        return 0;
    int nReplaced = 0;
    for (CBodyPart& html : m_state.m_vecHtmlBodies)
    {
        std::string strNote;
        CCharsetEncoder().Append(strNote,
                                 LoadResString(IDS_HTML_REMOVED_BEFORE) + EscapeHtml(strName) +
                                     LoadResString(IDS_HTML_REMOVED_AFTER),
                                 html.strCharset, CCharsetEncoder::EFallback::HtmlReference);
        std::string& strHtml = html.strContent;
        size_t nFrom = 0;
        for (;;)
        {
            const size_t nRef = CInlineImages::FindReference(strHtml, strContentId, nFrom);
            if (nRef == std::string::npos)
                break;
            // The tag around the reference, if it is an image.
            const size_t nOpen = strHtml.rfind('<', nRef);
            const size_t nEnd = nOpen == std::string::npos ? nOpen : TagEnd(strHtml, nOpen);
            const bool bImage =
                nEnd != std::string::npos && nEnd > nRef && strHtml.size() > nOpen + 4 &&
                SameNoCase(strHtml[nOpen + 1], 'i') && SameNoCase(strHtml[nOpen + 2], 'm') &&
                SameNoCase(strHtml[nOpen + 3], 'g') &&
                std::string_view(" \t\r\n/>").find(strHtml[nOpen + 4]) != std::string_view::npos;
            if (!bImage)
            {
                nFrom = nRef + 1;
                continue;
            }
            strHtml.replace(nOpen, nEnd - nOpen, strNote);
            nFrom = nOpen + strNote.size();
            ++nReplaced;
        }
    }
    return nReplaced;
}

ERewriteBlock CMessageRebuilder::CheckRewritable() const
{
    ERewriteBlock block = ERewriteBlock::None;
    bool bLost = m_state.m_nUncapturedLeaves > 0;
    ForEachPart(m_state.m_msgCurrent,
                [&](const CMimeBody& part)
                {
                    const std::string strType = ContentType(part);
                    if (StartsWithNoCase(strType, "multipart/encrypted") ||
                        StartsWithNoCase(strType, "application/pkcs7-mime") ||
                        StartsWithNoCase(strType, "application/x-pkcs7-mime"))
                        block = ERewriteBlock::Encrypted;
                    else if (block == ERewriteBlock::None &&
                             StartsWithNoCase(strType, "multipart/signed"))
                        block = ERewriteBlock::Signed;
                    // A multipart that was not split (nested too deep, boundary never found)
                    // holds its whole body as content, which the rebuild would drop.
                    if (IsMultipart(part) && part.GetParts().empty() &&
                        std::string_view(part.GetContentPtr() ? part.GetContentPtr() : "",
                                         static_cast<size_t>(part.GetContentSize()))
                                .find_first_not_of(" \t\r\n") != std::string_view::npos)
                        bLost = true;
                });
    if (block != ERewriteBlock::None)
        return block;
    return bLost ? ERewriteBlock::BodyWouldBeLost : ERewriteBlock::None;
}

CComposedBody CMessageRebuilder::ComposeText() const
{
    return Compose(false);
}

CComposedBody CMessageRebuilder::ComposeHtml() const
{
    return Compose(true);
}

CComposedBody CMessageRebuilder::Compose(bool bHtml) const
{
    const std::vector<CBodyPart>& vecBodies =
        bHtml ? m_state.m_vecHtmlBodies : m_state.m_vecTextBodies;
    CComposedBody out;
    // A message without any body (a lone attachment) gets a text part for the notes, so the
    // removal leaves a trace the reader can see.
    if (vecBodies.empty() &&
        (bHtml || !m_state.m_vecHtmlBodies.empty() || m_state.m_vecNotes.empty()))
        return out;
    out.bPresent = true;

    // One charset for the part: the one the bodies share (bodies in ASCII fit any), else UTF-8.
    CCharsetEncoder encoder;
    std::set<std::string> setCharsets;
    std::string strLabel = vecBodies.empty() ? std::string() : vecBodies.front().strCharset;
    for (const CBodyPart& body : vecBodies)
    {
        if (!IsAscii(body.strContent) &&
            setCharsets.insert(CCharsetEncoder::NormalName(body.strCharset)).second)
            strLabel = body.strCharset;
    }
    const bool bConvert = setCharsets.size() > 1 || !encoder.IsAsciiCompatible(strLabel);
    if (bConvert)
        strLabel = "utf-8";

    std::string strJoined;
    CDisplayText display;
    for (size_t i = 0; i < vecBodies.size(); ++i)
    {
        if (i > 0)
            strJoined += bHtml ? kHtmlSeparator : kTextSeparator;
        // Text has CR LF line ends; a body that came base64-encoded may have had LF alone, and
        // the joined part must read back the same from a file of either form.
        const std::string strContent = CLineEnds::ToCrlf(vecBodies[i].strContent);
        if (bConvert)
            display.AppendUtf8(strJoined, strContent, vecBodies[i].strCharset);
        else
            strJoined += strContent;
    }

    std::string strNotes;
    for (auto it = m_state.m_vecNotes.rbegin(); it != m_state.m_vecNotes.rend(); ++it)
    {
        if (bHtml)
            strNotes +=
                LoadResString(it->bSaved ? IDS_HTML_SAVED_BEFORE : IDS_HTML_REMOVED_BEFORE) +
                (it->bLink ? "<a href=\"" + EscapeHtml(FileUrl(it->strName)) + "\">" +
                                 EscapeHtml(it->strName) + "</a>"
                           : EscapeHtml(it->strName)) +
                LoadResString(it->bSaved ? IDS_HTML_SAVED_AFTER : IDS_HTML_REMOVED_AFTER);
        else
            strNotes +=
                LoadResString(it->bSaved ? IDS_TEXT_SAVED_BEFORE : IDS_TEXT_REMOVED_BEFORE) +
                it->strName +
                LoadResString(it->bSaved ? IDS_TEXT_SAVED_AFTER : IDS_TEXT_REMOVED_AFTER);
    }
    // Plain ASCII text may say it is UTF-8 without changing a byte, and then shows every name.
    const std::string strNormal = CCharsetEncoder::NormalName(strLabel);
    if (!bHtml && !IsAscii(strNotes) && IsAscii(strJoined) &&
        (strNormal.empty() || strNormal == "us-ascii" || strNormal == "ascii"))
        strLabel = "utf-8";

    out.strContent.reserve(strNotes.size() + strJoined.size());
    encoder.Append(out.strContent, strNotes, strLabel,
                   bHtml ? CCharsetEncoder::EFallback::HtmlReference
                         : CCharsetEncoder::EFallback::Question);
    out.strContent += strJoined;
    out.strCharset = strLabel;
    if (!bHtml && !vecBodies.empty())
    {
        out.bFlowed = out.bDelSp = true;
        for (const CBodyPart& body : vecBodies)
        {
            out.bFlowed = out.bFlowed && body.bFlowed && body.bDelSp == vecBodies.front().bDelSp;
            out.bDelSp = out.bDelSp && body.bDelSp;
        }
        out.bDelSp = out.bDelSp && out.bFlowed;
    }
    return out;
}

void CMessageRebuilder::BuildRebuiltMessage(CMimeMessage& msg) const
{
    const CMimeMessage& old = m_state.m_msgCurrent;
    // Values come from the preview state; the charset goes with the field it was decoded from.
    auto copy = [&](const char* pszName, const char* pszValue)
    {
        if (!pszValue)
            return;
        const CMimeHeaderField* pOld = old.FindField(pszName);
        SetFieldWithCharset(msg, pszName, pszValue, pOld ? pOld->m_strCharset : std::string());
    };
    copy("Date", m_state.m_pszDate);
    msg.SetFieldValue("MIME-Version", "1.0");
    copy("From", m_state.m_pszFrom);
    copy("To", m_state.m_pszTo);
    copy("CC", m_state.m_pszCc);
    copy("Subject", m_state.m_pszSubject);
    copy("X-Priority", m_state.m_pszPriority);
    msg.SetFieldValue("Content-Type", "multipart/mixed");
    msg.SetBoundary(nullptr);

    // Every other field stays byte for byte as it stood (Message-ID, References, Received,
    // ...), or the message would drop out of its thread. Of the fields written above only the
    // first of each name was taken; later ones of the same name are kept too.
    const std::vector<CMimeHeaderField>& vecRaw = m_state.m_headerRaw.m_listFields;
    const bool bHaveRaw = vecRaw.size() == old.m_listFields.size();
    std::array<bool, kDesignFields.size()> arrSeen{};
    for (size_t i = 0; i < old.m_listFields.size(); ++i)
    {
        if (IsCopiedField(old.m_listFields[i], arrSeen))
            msg.m_listFields.push_back(bHaveRaw ? vecRaw[i] : old.m_listFields[i]);
    }

    const CComposedBody text = ComposeText();
    const CComposedBody html = ComposeHtml();
    CMimeBody* pAlternative = msg.AddPart();
    pAlternative->SetFieldValue("Content-Type", "multipart/alternative");
    // A body holding the fixed delimiter line would be cut there when read back.
    const std::string strDelimiter = std::string("--") + kAlternativeBoundary;
    const bool bClash = text.strContent.find(strDelimiter) != std::string::npos ||
                        html.strContent.find(strDelimiter) != std::string::npos;
    pAlternative->SetBoundary(bClash ? nullptr : kAlternativeBoundary);

    auto addBody = [&](const std::string& strType, const CComposedBody& body)
    {
        if (!body.bPresent)
            return;
        CMimeBody* pPart = pAlternative->AddPart();
        pPart->SetFieldValue("Content-Type", strType.c_str());
        CMimeHeaderField* pType = pPart->FindField("Content-Type");
        if (!body.strCharset.empty())
            pType->SetParameter("charset", body.strCharset.c_str());
        // The text bytes are kept, so flowed text must say so or its lines read wrongly.
        if (body.bFlowed)
            pType->SetParameter("format", "flowed");
        if (body.bDelSp)
            pType->SetParameter("delsp", "yes");
        pPart->SetFieldValue("Content-Transfer-Encoding", "quoted-printable");
        if (!body.strContent.empty())
            pPart->SetContent(body.strContent.data(), static_cast<int>(body.strContent.size()));
    };
    addBody("text/plain", text);
    addBody(m_state.m_szHtmlType.empty() ? "text/html" : m_state.m_szHtmlType, html);
}

bool CMessageRebuilder::AttachKeptAttachments(CMimeMessage& msg) const
{
    for (size_t i = 0; i < m_state.m_attachments.size() && i < m_state.m_vecAttachmentParts.size();
         ++i)
    {
        const AttachmentEntry& entry = m_state.m_attachments[i];
        if (!entry.bKeep)
            continue;
        const CMimeBody& old = *m_state.m_vecAttachmentParts[i];
        CMimeBody* pCopy = msg.AddPart();
        pCopy->SetFieldValue("Content-Description", "attached file");
        pCopy->SetFieldValue("Content-Transfer-Encoding", "base64");
        // Its own type with all its parameters, so that a kept picture still shows inline; only
        // a part without one gets a type from the extension of its name (never a path).
        if (const CMimeHeaderField* pType = old.FindField("Content-Type"))
            pCopy->m_listFields.push_back(*pType);
        else
            pCopy->SetContentName(entry.szName.c_str());
        for (const char* pszName : {"Content-ID", "Content-Disposition"})
        {
            if (const CMimeHeaderField* pField = old.FindField(pszName))
                pCopy->m_listFields.push_back(*pField);
        }
        if (old.GetContentSize() > 0 &&
            pCopy->SetContent(old.GetContentPtr(), old.GetContentSize()) < 0)
            return false;
    }
    return true;
}

bool CMessageRebuilder::CheckRebuiltText(const CMimeMessage& built, std::string_view text,
                                         std::string* pstrWhy) const
{
    auto fail = [pstrWhy](const char* pszWhy)
    {
        if (pstrWhy)
            *pstrWhy = pszWhy;
        return false;
    };
    if (text.empty() || text.size() >= static_cast<size_t>(INT32_MAX))
        return fail("empty or oversized text");
    CMimeMessage parsed;
    if (parsed.Parse(text.data(), static_cast<int>(text.size())) <= 0)
        return fail("text cannot be parsed");
    if (!SameTree(built, parsed, 0, pstrWhy))
        return false;

    // What it must hold, taken from the old message rather than from the built tree.
    const auto& parts = parsed.GetParts();
    if (parts.empty())
        return fail("no body part");
    const auto& bodies = parts[0]->GetParts();
    const CComposedBody textBody = ComposeText();
    const CComposedBody htmlBody = ComposeHtml();
    const size_t nBodies = (textBody.bPresent ? 1u : 0u) + (htmlBody.bPresent ? 1u : 0u);
    if (bodies.size() != nBodies)
        return fail("bodies differ in number");
    size_t nBody = 0;
    if (textBody.bPresent && !SameContent(*bodies[nBody++], textBody.strContent))
        return fail("text body differs");
    if (htmlBody.bPresent && !SameContent(*bodies[nBody], htmlBody.strContent))
        return fail("HTML body differs");
    size_t nPart = 1;
    for (size_t i = 0; i < m_state.m_attachments.size() && i < m_state.m_vecAttachmentParts.size();
         ++i)
    {
        if (!m_state.m_attachments[i].bKeep)
            continue;
        if (nPart >= parts.size())
            return fail("a kept attachment is missing");
        const CMimeBody& copy = *parts[nPart++];
        const CMimeBody& old = *m_state.m_vecAttachmentParts[i];
        CMimeParameters::CValue name;
        CMimeAttachment::GetName(copy, &name);
        if (name.strBytes != ExpectedCopyName(old, m_state.m_attachments[i]))
            return fail("a kept attachment's name differs");
        if (!SameContent(copy, old))
            return fail("a kept attachment's content differs");
    }
    if (nPart != parts.size())
        return fail("unexpected parts");

    // Every header value of the old message reads the same in the new one.
    for (size_t i = 0; i < kDesignFields.size(); ++i)
    {
        const CMimeHeaderField* pOld = m_state.m_msgCurrent.FindField(kDesignFields[i]);
        const CMimeHeaderField* pNew = parsed.FindField(kDesignFields[i]);
        if ((pOld == nullptr) != (pNew == nullptr) ||
            (pOld && Unfolded(pOld->m_strValue) != Unfolded(pNew->m_strValue)))
            return fail("a header value differs");
    }
    std::array<bool, kDesignFields.size()> arrSeenOld{};
    std::array<bool, kDesignFields.size()> arrSeenNew{};
    std::vector<const CMimeHeaderField*> vecOld;
    std::vector<const CMimeHeaderField*> vecNew;
    for (const CMimeHeaderField& field : m_state.m_msgCurrent.m_listFields)
        if (IsCopiedField(field, arrSeenOld))
            vecOld.push_back(&field);
    for (const CMimeHeaderField& field : parsed.m_listFields)
        if (IsCopiedField(field, arrSeenNew))
            vecNew.push_back(&field);
    if (vecOld.size() != vecNew.size())
        return fail("kept header fields differ in number");
    for (size_t i = 0; i < vecOld.size(); ++i)
    {
        if (vecOld[i]->m_strName != vecNew[i]->m_strName ||
            Unfolded(vecOld[i]->m_strValue) != Unfolded(vecNew[i]->m_strValue))
            return fail("a kept header field differs");
    }
    return true;
}

} // namespace vt
