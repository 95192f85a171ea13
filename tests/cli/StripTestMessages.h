#pragma once
// Small messages with attachments for the strip tests.

#include <string>

namespace vt::test
{

/// A message numbered n: a text body naming n and `nAttachments` small attachments.
inline std::string Numbered(int n, int nAttachments)
{
    std::string str = "From: a@example.org\r\nTo: b@example.org\r\nSubject: message " +
                      std::to_string(n) + "\r\nMessage-ID: <n" + std::to_string(n) +
                      "@example.org>\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
                      "Content-Type: text/plain\r\n\r\nbody of message " +
                      std::to_string(n) + "\r\n";
    for (int i = 0; i < nAttachments; ++i)
        str += "--B\r\nContent-Type: application/octet-stream; name=\"f" + std::to_string(i) +
               ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + std::string(76, 'Q') +
               "\r\n" + std::string(76, 'U') + "\r\n";
    return str + "--B--\r\n";
}

} // namespace vt::test
