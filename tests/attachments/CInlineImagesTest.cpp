// Pictures that HTML shows from its own message: found as whole references, embedded as data:
// URLs in the preview only where they are image sources, and only for real picture types.
#include "attachments/CInlineImages.h"

#include "mime/CMimeRegistry.h"

#include <array>
#include <gtest/gtest.h>

namespace vt
{
namespace
{

// A message whose HTML is strHtml, with parts (type, Content-ID, content) beside it.
std::string Related(const std::string& strHtml,
                    const std::vector<std::array<std::string, 3>>& parts)
{
    std::string strText = "Subject: plaatjes\r\nMIME-Version: 1.0\r\nContent-Type: "
                          "multipart/related; boundary=\"R\"\r\n\r\n--R\r\nContent-Type: "
                          "text/html\r\n\r\n" +
                          strHtml + "\r\n";
    for (const auto& part : parts)
        strText += "--R\r\nContent-Type: " + part[0] + "\r\nContent-ID: <" + part[1] + ">\r\n\r\n" +
                   part[2] + "\r\n";
    return strText + "--R--\r\n";
}

TEST(InlineImages, OnlyPictureSourcesOfTheMessageItselfAreEmbedded)
{
    CMimeRegistry::RegisterStandardCodings();
    const std::vector<std::array<std::string, 3>> parts{
        {"image/png", "a@x", "PNG1"},            // "PNG1" is "UE5HMQ==" in base64
        {"IMAGE/JPEG; name=b.jpg", "b@x", "JP"}, // "SlA="
        {"image/svg+xml", "s@x", "<svg onload=alert(1)/>"},
        {"application/pdf", "h@x", "%PDF"},
    };
    const struct
    {
        const char* pszHtml;
        const char* pszWant;
    } rows[] = {
        {"<img src=\"cid:a@x\">", "<img src=\"data:image/png;base64,UE5HMQ==\">"},
        {"<IMG SRC = 'CID:A@X' alt=x><img\tsrc=cid:b@x>",
         "<IMG SRC = 'data:image/png;base64,UE5HMQ==' "
         "alt=x><img\tsrc=data:IMAGE/JPEG;base64,SlA=>"},
        {"<img src=\"cid:a@x2\">", "<img src=\"cid:a@x2\">"},       // another id
        {"<a href=\"cid:a@x\">", "<a href=\"cid:a@x\">"},           // not an image source
        {"zie cid:a@x", "zie cid:a@x"},                             // text
        {"<img xsrc=\"cid:a@x\">", "<img xsrc=\"cid:a@x\">"},       // not the src attribute
        {"<img src=\"cid:s@x\">", "<img src=\"cid:s@x\">"},         // SVG is a document
        {"<iframe src=\"cid:h@x\">", "<iframe src=\"cid:h@x\">"},   // and so is a PDF
        {"<img src=\"cid:nergens\">", "<img src=\"cid:nergens\">"}, // no such part
    };
    CPreviewState state;
    for (const auto& row : rows)
    {
        state.ParseMessage(Related(row.pszHtml, parts));
        state.CollectBodiesAndAttachments();
        EXPECT_EQ(CInlineImages::Embed(state, state.m_strPreviewHtml), row.pszWant) << row.pszHtml;
    }

    // A picture over the limit is not embedded; a message of many stops at the total.
    const std::string strBig(CInlineImages::kMaxImage + 1, 'x');
    state.ParseMessage(Related("<img src=cid:g@x>", {{"image/png", "g@x", strBig}}));
    state.CollectBodiesAndAttachments();
    EXPECT_EQ(CInlineImages::Embed(state, state.m_strPreviewHtml), "<img src=cid:g@x>");
    std::string strHtml;
    std::vector<std::array<std::string, 3>> many;
    const std::string strPicture(CInlineImages::kMaxImage, 'y');
    for (int i = 0; i < 5; ++i)
    {
        strHtml += "<img src=cid:p" + std::to_string(i) + "@x>";
        many.push_back({"image/gif", "p" + std::to_string(i) + "@x", strPicture});
    }
    state.ParseMessage(Related(strHtml, many));
    state.CollectBodiesAndAttachments();
    const std::string strOut = CInlineImages::Embed(state, state.m_strPreviewHtml);
    size_t nEmbedded = 0;
    for (size_t n = strOut.find("data:image/gif"); n != std::string::npos;
         n = strOut.find("data:image/gif", n + 1))
        ++nEmbedded;
    EXPECT_EQ(nEmbedded, CInlineImages::kMaxTotal / CInlineImages::kMaxImage);
    EXPECT_NE(strOut.find("<img src=cid:p4@x>"), std::string::npos);
}

} // namespace
} // namespace vt
