// Line ends of message files. Maildir files on Linux end their lines in LF (delivery agents,
// IMAP servers and mail clients write them so), some in CR LF, a few mixed; the message model
// reads CR LF as on the wire. The store hands out CR LF text and writes a rewritten message in
// the form of the file it replaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Conversions between the two line-end forms.
class CLineEnds
{
public:
    enum class EForm
    {
        Crlf,
        Lf,
    };

    /// The form of a text: that of its first line end (CR LF when it has none).
    static EForm Detect(std::string_view strText);
    /// Every LF without a CR before it becomes CR LF; everything else stays as it is.
    static std::string ToCrlf(std::string_view strText);
    /// Every CR LF becomes LF; a CR or LF on its own stays.
    static std::string ToLf(std::string_view strText);
    /// The text in `form`, from CR LF text (ToLf for Lf, unchanged for Crlf).
    static std::string FromCrlf(std::string_view strText, EForm form);

    /// Turns LF text into CR LF text piece by piece, for a stream that reads a file in chunks.
    class CCrlfWriter
    {
    public:
        /// Converts bytes of `strIn` into `pOut` (room for nOut bytes); returns the number of
        /// bytes written and sets *pnUsed to the input bytes consumed. A CR LF split between two
        /// calls is recognised; output cut short by nOut goes on in the next call.
        size_t Convert(std::string_view strIn, char* pOut, size_t nOut, size_t* pnUsed);
        /// Output still owed from the last input (an LF whose CR was written). Written first
        /// by the next Convert; FlushPending writes it without input.
        size_t FlushPending(char* pOut, size_t nOut);

    private:
        bool m_bLastCr = false;    ///< the last input byte passed on was CR
        bool m_bPendingLf = false; ///< CR written for a bare LF, the LF still to come
    };
};
