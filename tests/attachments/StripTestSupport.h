#pragma once
// Message texts for the tests of the removal core.

#include "mime/Mime.h"

#include <string>
#include <vector>

namespace vt::test
{

/// One part of a test message.
struct CTestPart
{
    std::string strHeader; ///< header lines, each ending in CRLF
    std::string strBody;
};
/// A multipart/mixed message with the given top header lines and parts.
std::string MixedMessage(const std::string& strTopHeader, const std::vector<CTestPart>& parts,
                         const std::string& strBoundary = "XBOUNDARYX");
/// A text/plain part (charset us-ascii unless given).
CTestPart TextPart(const std::string& strText, const std::string& strCharset = "us-ascii");
/// A base64 attachment part named `strName` holding `strContent`.
CTestPart AttachmentPart(const std::string& strName, const std::string& strContent,
                         const std::string& strType = "application/octet-stream");

/// The parsed form of a message text.
CMimeMessage Parse(const std::string& strText);
/// Decoded contents of the leaves of a parsed message in order.
std::vector<std::string> LeafContents(CMimeMessage& msg);

} // namespace vt::test
