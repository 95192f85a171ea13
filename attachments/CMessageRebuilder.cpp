#include "CMessageRebuilder.h"

#include "StringTable.h"

#include <array>
#include <cstring>
#include <strings.h>

namespace vt
{
namespace
{
constexpr int IDS_HTML_SAVED_BEFORE = 2360;
constexpr int IDS_HTML_SAVED_AFTER = 2361;
constexpr int IDS_HTML_REMOVED_BEFORE = 2362;
constexpr int IDS_HTML_REMOVED_AFTER = 2363;
constexpr int IDS_TEXT_SAVED_BEFORE = 2364;
constexpr int IDS_TEXT_SAVED_AFTER = 2365;
constexpr int IDS_TEXT_REMOVED_BEFORE = 2366;
constexpr int IDS_TEXT_REMOVED_AFTER = 2367;

constexpr const char* kAlternativeBoundary = "embedded_multipart_boundary";

// The fields the rebuild writes itself, in its order; "CC" is written in capitals whatever
// the old message had.
constexpr std::array<const char*, 6> kDesignFields{"Date", "From", "To", "CC", "Subject",
                                                   "X-Priority"};

std::string EscapeHtml(std::string_view str)
{
    std::string out;
    out.reserve(str.size());
    for (char c : str)
    {
        switch (c)
        {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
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

bool StartsWithNoCase(const std::string& str, const char* pszPrefix)
{
    return strncasecmp(str.c_str(), pszPrefix, std::strlen(pszPrefix)) == 0;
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
           (a.GetContentSize() == 0 ||
            std::memcmp(a.GetContentPtr(), b.GetContentPtr(),
                        static_cast<size_t>(a.GetContentSize())) == 0);
}

bool SameContent(const CMimeBody& part, std::string_view str)
{
    return static_cast<size_t>(part.GetContentSize()) == str.size() &&
           (str.empty() || std::memcmp(part.GetContentPtr(), str.data(), str.size()) == 0);
}

// Compares the tree that was built with the one parsed back from its text: fields by name and
// value, leaf contents byte for byte, children in order.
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
        if (a.m_strName != b.m_strName || Unfolded(a.m_strValue) != Unfolded(b.m_strValue))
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
    part.SetFieldValue(pszName, strValue.c_str(), strCharset.empty() ? nullptr : strCharset.c_str());
}
} // namespace

const char* RewriteBlockReason(ERewriteBlock block)
{
    switch (block)
    {
    case ERewriteBlock::None: return "";
    case ERewriteBlock::Encrypted: return "encrypted";
    case ERewriteBlock::Signed: return "signed";
    case ERewriteBlock::BodyWouldBeLost: return "body would be lost";
    }
    return "";
}

int CMessageRebuilder::AddRemovalNote(std::string_view strName, bool bSaved)
{
    const std::string strHtml = LoadResString(bSaved ? IDS_HTML_SAVED_BEFORE : IDS_HTML_REMOVED_BEFORE) +
                                EscapeHtml(strName) +
                                LoadResString(bSaved ? IDS_HTML_SAVED_AFTER : IDS_HTML_REMOVED_AFTER);
    const std::string strText = LoadResString(bSaved ? IDS_TEXT_SAVED_BEFORE : IDS_TEXT_REMOVED_BEFORE) +
                                std::string(strName) +
                                LoadResString(bSaved ? IDS_TEXT_SAVED_AFTER : IDS_TEXT_REMOVED_AFTER);
    m_state.m_strPreviewText.insert(0, strText);
    m_state.m_strPreviewHtml.insert(0, strHtml);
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

    // Every other field stays as it was (Message-ID, References, Received, ...), or the message
    // would drop out of its thread. Of the fields written above only the first of each name was
    // taken; later ones of the same name are kept too.
    std::array<bool, kDesignFields.size()> arrSeen{};
    for (const CMimeHeaderField& field : old.m_listFields)
    {
        const char* pszName = field.m_strName.c_str();
        if (strncasecmp(pszName, "Content-", 8) == 0 || strcasecmp(pszName, "MIME-Version") == 0)
            continue;
        bool bWritten = false;
        for (size_t i = 0; i < kDesignFields.size(); ++i)
        {
            if (!arrSeen[i] && strcasecmp(pszName, kDesignFields[i]) == 0)
            {
                arrSeen[i] = true;
                bWritten = true;
            }
        }
        if (!bWritten)
            msg.m_listFields.push_back(field);
    }

    CMimeBody* pAlternative = msg.AddPart();
    pAlternative->SetFieldValue("Content-Type", "multipart/alternative");
    // A body holding the fixed delimiter line would be cut there when read back.
    const std::string strDelimiter = std::string("--") + kAlternativeBoundary;
    const bool bClash = m_state.m_strPreviewText.find(strDelimiter) != std::string::npos ||
                        m_state.m_strPreviewHtml.find(strDelimiter) != std::string::npos;
    pAlternative->SetBoundary(bClash ? nullptr : kAlternativeBoundary);

    auto addBody = [&](const std::string& strType, const std::string& strCharset,
                       const std::string& strContent)
    {
        CMimeBody* pPart = pAlternative->AddPart();
        pPart->SetFieldValue("Content-Type", strType.c_str());
        if (!strCharset.empty())
            pPart->FindField("Content-Type")->SetParameter("charset", strCharset.c_str());
        pPart->SetFieldValue("Content-Transfer-Encoding", "quoted-printable");
        if (!strContent.empty())
            pPart->SetContent(strContent.data(), static_cast<int>(strContent.size()));
    };
    // A message without any body (a lone attachment) gets a text part for the notes, so the
    // removal leaves a trace the reader can see.
    if (HasTextPart())
        addBody("text/plain", m_state.m_strTextCharset, m_state.m_strPreviewText);
    if (m_state.m_bHasHtml)
        addBody(m_state.m_szHtmlType, m_state.m_strHtmlCharset, m_state.m_strPreviewHtml);
}

bool CMessageRebuilder::HasTextPart() const
{
    return m_state.m_bHasText || (!m_state.m_bHasHtml && !m_state.m_strPreviewText.empty());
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
        // The name decides the type and travels as a parameter, never as a path.
        pCopy->SetContentName(entry.szName.c_str());
        std::string strNameCharset;
        std::string strProbe;
        old.GetContentName(strProbe);
        const CMimeHeaderField* pNameField =
            old.FindField(strProbe.empty() ? "Content-Disposition" : "Content-Type");
        if (pNameField && !pNameField->m_strCharset.empty())
        {
            if (CMimeHeaderField* pType = pCopy->FindField("Content-Type"))
                pType->m_strCharset = pNameField->m_strCharset;
        }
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
    const size_t nBodies = (HasTextPart() ? 1u : 0u) + (m_state.m_bHasHtml ? 1u : 0u);
    if (bodies.size() != nBodies)
        return fail("bodies differ in number");
    size_t nBody = 0;
    if (HasTextPart() && !SameContent(*bodies[nBody++], m_state.m_strPreviewText))
        return fail("text body differs");
    if (m_state.m_bHasHtml && !SameContent(*bodies[nBody], m_state.m_strPreviewHtml))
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
        std::string strName;
        copy.GetContentName(strName);
        if (strName != m_state.m_attachments[i].szName)
            return fail("a kept attachment's name differs");
        if (!SameContent(copy, *m_state.m_vecAttachmentParts[i]))
            return fail("a kept attachment's content differs");
    }
    if (nPart != parts.size())
        return fail("unexpected parts");
    for (size_t i = 0; i < kDesignFields.size(); ++i)
    {
        const CMimeHeaderField* pOld = m_state.m_msgCurrent.FindField(kDesignFields[i]);
        const CMimeHeaderField* pNew = parsed.FindField(kDesignFields[i]);
        if ((pOld == nullptr) != (pNew == nullptr) ||
            (pOld && Unfolded(pOld->m_strValue) != Unfolded(pNew->m_strValue)))
            return fail("a header value differs");
    }
    return true;
}

} // namespace vt
