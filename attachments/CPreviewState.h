#pragma once
// The state the preview leaves behind for the removal commands: the parsed current message,
// six of its header values, its joined text and HTML bodies and the table of its attachments.
// Plain C++ so that the command-line tool and the removal code share it.

#include "mime/CMimeMessage.h"
#include "store/CDisplayText.h"
#include "store/IStoreFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace vt
{

/// One attachment of the current message.
struct AttachmentEntry
{
    /// The name exactly as the attachment list, the notes and the reports show it (any
    /// length): UTF-8, decoded from the name's own charset, with control and text-direction
    /// characters shown as U+FFFD; for a part without a name, one made from its type.
    std::string szName;
    DWORD cbContent = 0; ///< length of the part's decoded content
    int bKeep = 1;       ///< 1: stays in the message; 0: marked for removal
};

/// One body of the current message that is not an attachment: what a rebuild carries over.
struct CBodyPart
{
    std::string strContent; ///< decoded, in strCharset
    std::string strCharset; ///< the charset parameter ("" when none)
    bool bFlowed = false;   ///< format=flowed
    bool bDelSp = false;    ///< delsp=yes
};

/// A removal note still to be written: the attachment's name (or with bSaved the path it was
/// saved to), UTF-8.
struct CRemovalNote
{
    std::string strName;
    bool bSaved = false;
    bool bLink = false; ///< strName is a kept file the HTML note links to (file:)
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
    /// The top-level header fields as they stood in the text (same fields as m_msgCurrent's,
    /// values not decoded), which a rebuild copies byte for byte.
    CMimeHeader m_headerRaw;
    std::string m_strRawMessage;     ///< the full message text as read, NUL bytes included
    const char* m_pszFrom = nullptr; ///< values of the first such field, or null; point into
    const char* m_pszTo = nullptr;   ///< m_msgCurrent until it is next cleared or parsed
    const char* m_pszCc = nullptr;
    const char* m_pszSubject = nullptr;
    const char* m_pszPriority = nullptr;
    const char* m_pszDate = nullptr;
    int m_bHasText = 0;
    int m_bHasHtml = 0;
    std::string m_szTextType;     ///< "text/plain" once a text body was found
    std::string m_szHtmlType;     ///< "text/html" once an HTML body was found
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
    std::string m_strPreviewHtml; ///< all HTML bodies joined (attachments' too), for the screen
    std::string m_strPreviewText; ///< all text bodies joined (attachments' too), for the screen
    /// The text and HTML bodies that are not attachments, in order: a rebuild carries these
    /// over, while an attachment is carried over only as the attachment (or not at all).
    std::vector<CBodyPart> m_vecTextBodies;
    std::vector<CBodyPart> m_vecHtmlBodies;
    /// Notes of the removals so far, in the order they were made (the last stands first).
    std::vector<CRemovalNote> m_vecNotes;

    /// Empties the message, opens message `dwMessageId` of `pFolder`, reads its whole text
    /// byte for byte and parses it. Returns the store's result (negative on failure) and sets
    /// *pFailure to the step that failed. After a failure the message, the header values and
    /// the attachment table are empty, so no later command can act on a stale table.
    HRESULT LoadCurrentMessage(IStoreFolder* pFolder, DWORD dwMessageId, ELoadFailure* pFailure);

    /// Takes `strText` as the current message: parses it (and its top header as it stood) and
    /// takes the six header values. What LoadCurrentMessage does after reading.
    void ParseMessage(std::string strText);

    /// Joins the bodies and fills the attachment table from m_msgCurrent; returns the names to
    /// list, in table order.
    std::vector<std::string> CollectBodiesAndAttachments();

    /// Forgets the attachment table and the notes (texts stay).
    void ClearAttachments();

    /// The name a part without a name of its own is listed under: "bijlage" and an extension
    /// from its type ("bijlage.pdf"; "bijlage.bin" for an unknown type).
    static std::string NameFromType(const CMimeBody& part);
    /// UTF-8 text with control characters and text-direction marks and overrides replaced by
    /// U+FFFD, so that a name shows what it holds instead of reordering or breaking the line.
    static std::string Visible(std::string_view strUtf8);

private:
    void TakeHeaderValues();
    /// Adds one body to the screen text and, when the part is no attachment, to the bodies
    /// a rebuild carries over; false when the content holds a NUL byte (it would be cut).
    bool AddBody(const CMimeBody& part, const CMimeHeaderField& type, bool bHtml, bool bAttachment);

    std::unique_ptr<CDisplayText> m_pDisplayText; ///< made on first use, kept for its converters
};

} // namespace vt
