#pragma once
// Removing attachments from the message held by a preview state: the notes in front of the
// bodies, the rebuilt message, the kept attachments, and the check of the written text.

#include "attachments/CPreviewState.h"

#include <string>
#include <string_view>

namespace vt
{

/// Why a message may not be rewritten (or, for Signed, only after the user agreed).
enum class ERewriteBlock
{
    None,
    Encrypted,       ///< multipart/encrypted or PKCS#7 content: the content is the "attachment"
    Signed,          ///< multipart/signed: rewriting breaks the signature
    BodyWouldBeLost, ///< a part that the rebuild cannot carry over (see m_nUncapturedLeaves)
};

/// Short English reason for a block, as logs and the command line print it ("encrypted").
const char* RewriteBlockReason(ERewriteBlock block);

/// One body of the rebuilt message as it will be written: the notes (last first) in front of the
/// joined bodies, all in one charset.
struct CComposedBody
{
    bool bPresent = false;
    std::string strContent;
    std::string strCharset; ///< the charset parameter to write ("" for none)
    bool bFlowed = false;   ///< format=flowed (every joined body was)
    bool bDelSp = false;    ///< delsp=yes (every joined body had it)
};

/// Operations on one preview state (it must outlive the rebuilder). The state must hold a
/// message loaded and collected by CPreviewState.
class CMessageRebuilder
{
public:
    explicit CMessageRebuilder(CPreviewState& state) : m_state(state) {}

    /// Records the notes for one attachment, to go in front of the text and HTML bodies:
    /// `strName` is the attachment's name, or with `bSaved` the path it was saved to (UTF-8);
    /// with bLink the HTML note makes that path a file: link. Returns 1.
    int AddRemovalNote(std::string_view strName, bool bSaved, bool bLink = false);

    /// Marks entry `nIndex` for removal and adds its note; false for an index out of range.
    bool MarkForRemoval(size_t nIndex);

    /// The Content-ID of a part without its angle brackets ("" when it has none).
    static std::string ContentIdOf(const CMimeBody& part);
    /// Whether an HTML body refers to strContentId by "cid:" (the whole id, letters in any case).
    bool ShowsInline(std::string_view strContentId) const;
    /// Replaces every image tag of the HTML bodies that shows strContentId by the removal note
    /// of strName (non-ASCII as character references, so any charset holds it), so that no
    /// broken picture is left. Returns how many were replaced.
    int ReplaceInlineImage(std::string_view strContentId, std::string_view strName);

    /// Whether the current message may be rewritten, and if not, why.
    ERewriteBlock CheckRewritable() const;

    /// The text and HTML bodies of the rebuilt message. The bodies that are not attachments are
    /// joined as the preview joins them; when they came in different charsets they are
    /// converted to UTF-8. The notes are written in the body's charset: in text a character it
    /// cannot hold becomes "?", in HTML a character reference (the name is HTML-escaped). Text
    /// without a charset (or US-ASCII) and without 8-bit bytes is labelled UTF-8 when a note
    /// needs it. A message with neither body gets a text body holding the notes.
    CComposedBody ComposeText() const;
    CComposedBody ComposeHtml() const;

    /// Fills the empty `msg` from the state: Date, MIME-Version, From, To, CC, Subject and
    /// X-Priority (the values with their charsets, encoded so that no control byte is written
    /// raw), a multipart/mixed Content-Type, then every other top-level field byte for byte as
    /// it stood (Content-* and MIME-Version left out, but Content-Language, Content-Description
    /// and Content-Class kept), and a multipart/alternative child with the composed bodies.
    void BuildRebuiltMessage(CMimeMessage& msg) const;

    /// Appends to `msg` a copy, made in memory, of every attachment whose entry is kept: its
    /// content byte for byte, Content-Description "attached file", base64, its own Content-Type
    /// with its parameters (from the extension table with the name when it had none), and the
    /// old part's Content-ID and Content-Disposition. False when a content buffer cannot be had.
    bool AttachKeptAttachments(CMimeMessage& msg) const;

    /// Parses `text` (a serialised rebuilt message) again and compares it with what it must
    /// hold: the fields of `built` (no header may hold a bare CR, a bare LF or a NUL), the
    /// composed bodies, the old message's header values, and every kept attachment byte for
    /// byte with its name. Returns true when everything matches; else false with a short
    /// reason in *pstrWhy (may be null).
    bool CheckRebuiltText(const CMimeMessage& built, std::string_view text,
                          std::string* pstrWhy) const;

private:
    CComposedBody Compose(bool bHtml) const;

    CPreviewState& m_state;
};

} // namespace vt
