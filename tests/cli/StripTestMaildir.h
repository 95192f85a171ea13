#pragma once
// A scratch Maildir for the strip tests, filled with small messages with attachments.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utime.h>
#include <vector>

namespace vt::test
{

/// A Maildir in a fresh scratch folder, removed with the object.
class CStripMaildir
{
public:
    CStripMaildir()
    {
        std::string strTemplate =
            (std::filesystem::temp_directory_path() / "vt-cli-strip-XXXXXX").string();
        m_strRoot = mkdtemp(strTemplate.data());
        for (const char* pszSub : {"cur", "new", "tmp"})
            std::filesystem::create_directories(m_strRoot + "/" + pszSub);
    }
    ~CStripMaildir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_strRoot, ec);
    }
    CStripMaildir(const CStripMaildir&) = delete;
    CStripMaildir& operator=(const CStripMaildir&) = delete;

    const std::string& Root() const { return m_strRoot; }

    /// Writes message text into cur/ with the given time; returns its path.
    std::string Add(const std::string& strText, std::time_t tWhen)
    {
        const std::string strPath = m_strRoot + "/cur/" + std::to_string(tWhen) + ".N" +
                                    std::to_string(++m_nCounter) + ".test:2,S";
        std::ofstream(strPath, std::ios::binary) << strText;
        utimbuf times{tWhen, tWhen};
        utime(strPath.c_str(), &times);
        return strPath;
    }

    /// Texts of the files in cur/ and new/ of a folder directory (the root when empty).
    std::vector<std::string> Texts(const std::string& strDir = "") const
    {
        std::vector<std::string> vec;
        for (const char* pszSub : {"/cur", "/new"})
        {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(
                     (strDir.empty() ? m_strRoot : strDir) + pszSub, ec))
            {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                vec.push_back(ss.str());
            }
        }
        return vec;
    }

    /// A message numbered n: a text body naming n and `nAttachments` small attachments.
    static std::string Numbered(int n, int nAttachments)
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

private:
    std::string m_strRoot;
    int m_nCounter = 0;
};

} // namespace vt::test
