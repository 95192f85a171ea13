/*
 * Builds a throwaway Maildir++ tree for tests. The constructor makes a unique folder under /tmp
 * holding a Maildir root with cur, new and tmp. AddFolder adds dot-named folders with the same
 * three subfolders, and AddMessage writes message files into a folder's cur with a chosen time.
 * PlainMessage and HtmlMessage only build message text for AddMessage to store. The destructor
 * deletes the whole mkdtemp folder.
 */
#include "MaildirFixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace vt::test
{

CMaildirFixture::CMaildirFixture()
{
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array; afterwards
    // it names the new folder.
    char szTemplate[] = "/tmp/vt-maildir-XXXXXX";
    if (!mkdtemp(szTemplate))
        throw std::runtime_error("no scratch folder");
    m_strRoot = std::string(szTemplate) + "/Maildir";
    for (const char* pszSub : {"cur", "new", "tmp"})
        fs::create_directories(fs::path(m_strRoot) / pszSub);
}

CMaildirFixture::~CMaildirFixture()
{
    std::error_code ec;
    // This removes the mkdtemp folder, the root's parent, and uses the error_code overload so the
    // destructor cannot throw.
    fs::remove_all(fs::path(m_strRoot).parent_path(), ec);
}

std::string CMaildirFixture::AddFolder(const std::string& strName)
{
    // "Archief.2024" becomes ".Archief.2024" under the root.
    const fs::path dir = fs::path(m_strRoot) / ("." + strName);
    for (const char* pszSub : {"cur", "new", "tmp"})
        fs::create_directories(dir / pszSub);
    return dir.string();
}

std::string CMaildirFixture::AddMessage(const std::string& strFolderDir, const std::string& strText,
                                        std::time_t tWhen)
{
    // For example, tWhen 1600000000 on the third message gives "1600000000.M3.test:2,S". The
    // counter keeps names apart when messages share a time, and ":2,S" sets the Maildir seen flag.
    const std::string strPath = strFolderDir + "/cur/" + std::to_string(tWhen) + ".M" +
                                std::to_string(++m_nCounter) + ".test:2,S";
    std::ofstream(strPath, std::ios::binary) << strText;
    // utimes sets the access and modification times to tWhen, in whole seconds.
    struct timeval times[2] = {{tWhen, 0}, {tWhen, 0}};
    utimes(strPath.c_str(), times);
    return strPath;
}

std::string CMaildirFixture::PlainMessage(const std::string& strFrom, const std::string& strTo,
                                          const std::string& strSubject, const std::string& strBody)
{
    return "From: " + strFrom + "\r\nTo: " + strTo + "\r\nSubject: " + strSubject +
           "\r\nContent-Type: text/plain\r\n\r\n" + strBody;
}

std::string CMaildirFixture::HtmlMessage(const std::string& strSubject, const std::string& strHtml,
                                         const std::initializer_list<std::string>& names)
{
    std::string strText =
        "From: Html <h@example.org>\r\nTo: you@example.org\r\nSubject: " + strSubject +
        "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"B1\"\r\n\r\n--B1\r\nContent-Type: multipart/alternative; "
        "boundary=\"B2\"\r\n\r\n--B2\r\nContent-Type: text/plain\r\n\r\nplain "
        "version\r\n--B2\r\nContent-Type: text/html\r\n\r\n" +
        strHtml + "\r\n--B2--\r\n";
    // Each name adds its own octet-stream part with the same short base64 body.
    for (const std::string& strName : names)
        strText += "--B1\r\nContent-Type: application/octet-stream; name=\"" + strName +
                   "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n";
    return strText + "--B1--\r\n";
}

} // namespace vt::test
