#pragma once
// Message texts for the tests of the Qt program.

#include <initializer_list>
#include <string>

namespace vt::test
{

/// A plain text message.
inline std::string PlainMessage(const std::string& strFrom, const std::string& strTo,
                                const std::string& strSubject, const std::string& strBody)
{
    return "From: " + strFrom + "\r\nTo: " + strTo + "\r\nSubject: " + strSubject +
           "\r\nContent-Type: text/plain\r\n\r\n" + strBody;
}

/// A text + HTML message with one attachment per name.
inline std::string HtmlMessage(const std::string& strSubject, const std::string& strHtml,
                               const std::initializer_list<std::string>& names)
{
    std::string strText =
        "From: Html <h@example.org>\r\nTo: you@example.org\r\nSubject: " + strSubject +
        "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"B1\"\r\n\r\n--B1\r\nContent-Type: multipart/alternative; "
        "boundary=\"B2\"\r\n\r\n--B2\r\nContent-Type: text/plain\r\n\r\nplain "
        "version\r\n--B2\r\nContent-Type: text/html\r\n\r\n" +
        strHtml + "\r\n--B2--\r\n";
    for (const std::string& strName : names)
        strText += "--B1\r\nContent-Type: application/octet-stream; name=\"" + strName +
                   "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n";
    return strText + "--B1--\r\n";
}

/// A signed message (multipart/signed around a mixed part with one attachment).
inline std::string SignedMessage()
{
    return "Subject: signed\r\nMIME-Version: 1.0\r\nContent-Type: multipart/signed; "
           "boundary=\"S\"\r\n\r\n"
           "--S\r\nContent-Type: multipart/mixed; boundary=\"M\"\r\n\r\n--M\r\nContent-Type: "
           "text/plain\r\n\r\nsigned text\r\n"
           "--M\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n\r\nX\r\n--M--\r\n"
           "--S\r\nContent-Type: application/pgp-signature; "
           "name=\"signature.asc\"\r\n\r\nSIG\r\n--S--\r\n";
}

/// A message whose text part has no type, so that removing the attachment would lose the body.
inline std::string UntypedBodyMessage()
{
    return "Subject: untyped\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
           "boundary=\"M\"\r\n\r\n"
           "--M\r\nX-Note: no type\r\n\r\nbody without type\r\n"
           "--M\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n\r\nX\r\n--M--\r\n";
}

} // namespace vt::test
