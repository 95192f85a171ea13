/*
 * Builds the raw message texts that the removal tests give the store, and reads parsed messages
 * back for checking. MixedMessage puts a top header, a multipart/mixed declaration and each
 * CTestPart between boundary lines. AttachmentPart base64-encodes its content with the local
 * encoder, and Parse with LeafContents turns a stored text back into the decoded contents of its
 * leaves, in order.
 */
#include "tests/attachments/StripTestSupport.h"

namespace vt::test
{
namespace
{
// Standard base64 with '=' padding: each loop step turns up to three input bytes into four
// characters, and a CRLF follows every 19 groups, so full lines are 76 characters.
std::string Base64(const std::string& str)
{
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t nLine = 0;
    for (size_t i = 0; i < str.size(); i += 3)
    {
        // Missing second or third bytes count as zero; a final lone byte, for example, gives two
        // characters and then two '='.
        const unsigned n = (static_cast<unsigned char>(str[i]) << 16) |
                           (i + 1 < str.size() ? static_cast<unsigned char>(str[i + 1]) << 8 : 0) |
                           (i + 2 < str.size() ? static_cast<unsigned char>(str[i + 2]) : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < str.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < str.size() ? kAlphabet[n & 63] : '=';
        if (++nLine == 19)
        {
            out += "\r\n";
            nLine = 0;
        }
    }
    // Even empty input ends in CRLF, so the part body always ends in a line break before the next
    // boundary line.
    return out + "\r\n";
}
} // namespace

std::string MixedMessage(const std::string& strTopHeader, const std::vector<CTestPart>& parts,
                         const std::string& strBoundary)
{
    std::string str = strTopHeader +
                      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" +
                      strBoundary + "\"\r\n\r\nThis is a multi-part message.\r\n";
    for (const CTestPart& part : parts)
        str += "--" + strBoundary + "\r\n" + part.strHeader + "\r\n" + part.strBody + "\r\n";
    return str + "--" + strBoundary + "--\r\n";
}

CTestPart TextPart(const std::string& strText, const std::string& strCharset)
{
    return {"Content-Type: text/plain; charset=\"" + strCharset +
                "\"\r\nContent-Transfer-Encoding: 8bit\r\n",
            strText};
}

CTestPart AttachmentPart(const std::string& strName, const std::string& strContent,
                         const std::string& strType)
{
    return {"Content-Type: " + strType + "; name=\"" + strName +
                "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
                "filename=\"" +
                strName + "\"\r\n",
            Base64(strContent)};
}

CMimeMessage Parse(const std::string& strText)
{
    CMimeMessage msg;
    msg.Parse(strText.data(), static_cast<int>(strText.size()));
    return msg;
}

std::vector<std::string> LeafContents(CMimeMessage& msg)
{
    std::vector<CMimeBody*> leaves;
    msg.CollectLeafParts(leaves);
    std::vector<std::string> vec;
    for (CMimeBody* pPart : leaves)
    {
        std::string str;
        pPart->GetContent(str);
        vec.push_back(str);
    }
    return vec;
}

} // namespace vt::test
