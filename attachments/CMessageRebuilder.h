#pragma once
// Removing attachments from the message held by a preview state: the notes in front of the
// bodies, the rebuilt message, the kept attachments, and the check of the written text.

#include "CPreviewState.h"

#include <string>
#include <string_view>

namespace vt
{

/// Why a message may not be rewritten (or, for Signed, only after the user agreed).
enum class ERewriteBlock
{
    None,
    Encrypted,     ///< multipart/encrypted or PKCS#7 content: the content is the "attachment"
    Signed,        ///< multipart/signed: rewriting breaks the signature
    BodyWouldBeLost, ///< a part that the rebuild cannot carry over (see m_nUncapturedLeaves)
};

/// Short English reason for a block, as logs and the command line print it ("encrypted").
const char* RewriteBlockReason(ERewriteBlock block);

/// Operations on one preview state (it must outlive the rebuilder). The state must hold a
/// message loaded and collected by CPreviewState.
class CMessageRebuilder
{
public:
    explicit CMessageRebuilder(CPreviewState& state) : m_state(state) {}

    /// Puts the notes for one attachment in front of the text and HTML bodies: `strName` is the
    /// attachment's name, or with `bSaved` the path it was saved to. In the HTML note the name
    /// is escaped. Returns 1.
    int AddRemovalNote(std::string_view strName, bool bSaved);

    /// Marks entry `nIndex` for removal and adds its note; false for an index out of range.
    bool MarkForRemoval(size_t nIndex);

    /// Whether the current message may be rewritten, and if not, why.
    ERewriteBlock CheckRewritable() const;

    /// Fills the empty `msg` from the state: the design's header fields (with their charsets),
    /// then every other field of the old message except Content-* and MIME-Version, a
    /// multipart/mixed top with a multipart/alternative child holding the text and HTML bodies
    /// (each with the charset of the body it came from). A message with neither body gets a
    /// text part holding the notes.
    void BuildRebuiltMessage(CMimeMessage& msg) const;

    /// Appends to `msg` a copy, made in memory, of every attachment whose entry is kept: its
    /// content byte for byte, Content-Description "attached file", base64, Content-Type from
    /// the extension table with the name, and the old part's Content-ID and
    /// Content-Disposition. False when a content buffer cannot be had.
    bool AttachKeptAttachments(CMimeMessage& msg) const;

    /// Parses `text` (a serialised rebuilt message) again and compares it with what it must
    /// hold: the fields of `built`, the bodies of the state, and every kept attachment byte for
    /// byte with its name. Returns true when everything matches; else false with a short
    /// reason in *pstrWhy (may be null).
    bool CheckRebuiltText(const CMimeMessage& built, std::string_view text,
                          std::string* pstrWhy) const;

private:
    /// A text part is written for a text body, or for the notes of a message without bodies.
    bool HasTextPart() const;

    CPreviewState& m_state;
};

} // namespace vt
