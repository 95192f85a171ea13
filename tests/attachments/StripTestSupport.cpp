#include "StripTestSupport.h"

#include "store/StoreNamespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace vt::test
{
namespace
{
std::string Base64(const std::string& str)
{
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t nLine = 0;
    for (size_t i = 0; i < str.size(); i += 3)
    {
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
    return out + "\r\n";
}
} // namespace

CScratchMaildir::CScratchMaildir()
{
    std::string strTemplate = (fs::temp_directory_path() / "vt-strip-XXXXXX").string();
    m_strRoot = mkdtemp(strTemplate.data());
    for (const char* pszSub : {"cur", "new", "tmp"})
        fs::create_directories(fs::path(m_strRoot) / pszSub);
}

CScratchMaildir::~CScratchMaildir()
{
    std::error_code ec;
    fs::remove_all(m_strRoot, ec);
}

std::string CScratchMaildir::AddFolder(const std::string& strName)
{
    const fs::path dir = fs::path(m_strRoot) / ("." + strName);
    for (const char* pszSub : {"cur", "new", "tmp"})
        fs::create_directories(dir / pszSub);
    std::ofstream(dir / "maildirfolder").flush();
    return dir.string();
}

std::string CScratchMaildir::Add(const std::string& strText, std::time_t tWhen,
                                 const std::string& strFlags, const std::string& strDir)
{
    const fs::path dir = strDir.empty() ? fs::path(m_strRoot) : fs::path(strDir);
    const std::string strName =
        std::to_string(tWhen) + ".T" + std::to_string(++m_nCounter) + ".test:2," + strFlags;
    const fs::path path = dir / "cur" / strName;
    std::ofstream(path, std::ios::binary) << strText;
    utimbuf times{tWhen, tWhen};
    utime(path.c_str(), &times);
    return path.string();
}

std::vector<std::string> CScratchMaildir::Files(const std::string& strDir)
{
    std::vector<std::string> vec;
    for (const char* pszSub : {"cur", "new"})
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::path(strDir) / pszSub, ec))
            vec.push_back(entry.path().string());
    }
    std::sort(vec.begin(), vec.end());
    return vec;
}

std::string CScratchMaildir::Read(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CStorePtr<IStoreNamespace> CScratchMaildir::Open() const
{
    CStoreOptions options;
    options.m_strStore = m_strRoot;
    CStorePtr<IStoreNamespace> pNamespace;
    EXPECT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
    EXPECT_EQ(pNamespace->Initialize(nullptr, 0), S_OK);
    return pNamespace;
}

CStorePtr<IStoreFolder> OpenFolder(IStoreNamespace* pNamespace, DWORD dwId)
{
    CStorePtr<IStoreFolder> pFolder;
    EXPECT_EQ(pNamespace->OpenFolder(dwId, 0, pFolder.Put()), S_OK);
    return pFolder;
}

std::vector<DWORD> ListIds(IStoreFolder* pFolder)
{
    std::vector<DWORD> vec;
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum);
    while (hr == S_OK)
    {
        vec.push_back(props.dwMessageId);
        pFolder->FreeMessageProps(&props);
        hr = pFolder->GetNextMessage(hEnum, 0, &props);
    }
    pFolder->GetMessageClose(hEnum);
    return vec;
}

std::vector<std::string> ListTexts(IStoreFolder* pFolder)
{
    std::vector<std::string> vec;
    for (DWORD dwId : ListIds(pFolder))
    {
        CStorePtr<IStream> pStream;
        std::string strText;
        if (SUCCEEDED(pFolder->OpenMessage(dwId, pStream.Put())))
        {
            char buf[65536];
            ULONG cb = 0;
            while (SUCCEEDED(pStream->Read(buf, sizeof(buf), &cb)) && cb > 0)
                strText.append(buf, cb);
        }
        vec.push_back(strText);
    }
    return vec;
}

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
