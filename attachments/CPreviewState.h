#pragma once
// The state the preview leaves behind for the removal commands: the parsed current message,
// six of its header values, its joined text and HTML bodies and the table of its attachments.
// Plain C++ so that the command-line tool and the removal code share it.

#include "mime/CMimeMessage.h"
#include "store/IStoreFolder.h"

#include <string>
#include <vector>

namespace vt
{

/// One attachment of the current message.
struct AttachmentEntry
{
    std::string szName;  ///< the name exactly as the attachment list shows it (any length)
    DWORD cbContent = 0; ///< length of the part's decoded content
    int bKeep = 1;       ///< 1: stays in the message; 0: marked for removal
};

/// Which step of LoadCurrentMessage failed.
enum class ELoadFailure
{
    None,
    Open,
    Read,
};

/// Preview state of the main window.
class CPreviewState
{
public:
    CMimeMessage m_msgCurrent;
    std::string m_strRawMessage; ///< the full message text as read, NUL bytes included
    const char* m_pszFrom = nullptr; ///< values of the first such field, or null; point into
    const char* m_pszTo = nullptr;   ///< m_msgCurrent until it is next cleared or parsed
    const char* m_pszCc = nullptr;
    const char* m_pszSubject = nullptr;
    const char* m_pszPriority = nullptr;
    const char* m_pszDate = nullptr;
    int m_bHasText = 0;
    int m_bHasHtml = 0;
    std::string m_szTextType; ///< "text/plain" once a text body was found
    std::string m_szHtmlType; ///< "text/html" once an HTML body was found
    std::string m_strHtmlCharset; ///< charset parameter of the first HTML body, for the screen
    std::string m_strTextCharset; ///< charset parameter of the first text body
    std::vector<AttachmentEntry> m_attachments; ///< in part order, no fixed limit
    /// The part of each entry (same index), owned by m_msgCurrent: names may repeat, so an
    /// entry stands for its position, never for its name.
    std::vector<CMimeBody*> m_vecAttachmentParts;
    /// Leaves that a rebuild would drop: neither a captured body nor an attachment (no
    /// Content-Type, an inline image without a name, ...), or a body holding a NUL byte.
    int m_nUncapturedLeaves = 0;
    int m_nAttachments = 0;
    std::string m_strPreviewHtml; ///< all HTML bodies joined
    std::string m_strPreviewText; ///< all text bodies joined

    /// Empties the message, opens message `dwMessageId` of `pFolder`, reads its whole text
    /// byte for byte and parses it. Returns the store's result (negative on failure) and sets
    /// *pFailure to the step that failed. After a failure the message, the header values and
    /// the attachment table are empty, so no later command can act on a stale table.
    HRESULT LoadCurrentMessage(IStoreFolder* pFolder, DWORD dwMessageId, ELoadFailure* pFailure);

    /// Joins the bodies and fills the attachment table from m_msgCurrent; returns the names to
    /// list, in table order.
    std::vector<std::string> CollectBodiesAndAttachments();

    /// Forgets the attachment table (texts stay).
    void ClearAttachments();

private:
    void TakeHeaderValues();
};

} // namespace vt
