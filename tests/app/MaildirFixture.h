#pragma once
// A small Maildir++ tree in a scratch folder, built message by message by a test.

#include <ctime>
#include <string>

namespace vt::test
{

/// A Maildir++ store that lives as long as the object.
class CMaildirFixture
{
public:
    CMaildirFixture();
    ~CMaildirFixture();
    CMaildirFixture(const CMaildirFixture&) = delete;
    CMaildirFixture& operator=(const CMaildirFixture&) = delete;

    /// The store root (the Inbox).
    const std::string& Root() const { return m_strRoot; }
    /// Creates folder `strName` ("Sent", "Archief.2024"); returns its directory.
    std::string AddFolder(const std::string& strName);
    /// Writes a message into `strFolderDir`'s cur/ with modification time `tWhen`; returns its
    /// path.
    std::string AddMessage(const std::string& strFolderDir, const std::string& strText,
                           std::time_t tWhen);

    /// A plain text message.
    static std::string PlainMessage(const std::string& strFrom, const std::string& strTo,
                                    const std::string& strSubject, const std::string& strBody);
    /// A text + HTML message with one attachment per name.
    static std::string HtmlMessage(const std::string& strSubject, const std::string& strHtml,
                                   const std::initializer_list<std::string>& names);

private:
    std::string m_strRoot;
    int m_nCounter = 0;
};

} // namespace vt::test
