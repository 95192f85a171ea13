#pragma once
// Guards libetpan's reading against a hostile server: it allocates a literal's announced size
// at once (on reading its count, before the line end) and spins when the connection ends inside
// a literal. The guard sits between the parser and the connection, follows quoted strings and
// literals, refuses a count larger than any message could be and a line without end, and turns
// the end of the connection into an error.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct mailimap;
struct _mailstream_low;
struct carray_s;
struct mailstream_cancel;

/// The filter of one connection's incoming bytes.
class CImapStreamGuard
{
public:
    static constexpr uint64_t MAX_LITERAL = 1ull << 30;
    static constexpr uint64_t MAX_LINE = 64ull << 20;

    /// Puts a guard between the session's parser and its connection; false when out of memory.
    static bool Install(mailimap* pImap);

    /// Follows the next n bytes of the connection; false once the server broke the limits.
    bool Scan(const char* p, size_t n);

private:
    static CImapStreamGuard* Of(_mailstream_low* s);
    static ssize_t Read(_mailstream_low* s, void* buf, size_t count);
    static ssize_t Write(_mailstream_low* s, const void* buf, size_t count);
    static int Close(_mailstream_low* s);
    static int GetFd(_mailstream_low* s);
    static void Free(_mailstream_low* s);
    static void Cancel(_mailstream_low* s);
    static mailstream_cancel* GetCancel(_mailstream_low* s);
    static carray_s* GetChain(_mailstream_low* s);
    static int NoIdle(_mailstream_low* s);

    _mailstream_low* m_pInner = nullptr;
    uint64_t m_nLiteralLeft = 0; ///< bytes of the current literal still to come
    uint64_t m_nLine = 0;        ///< bytes of the current line outside literals
    bool m_bInBraces = false;    ///< inside "{digits"
    bool m_bClosed = false;      ///< "{digits}" seen, waiting for its CR LF
    uint64_t m_nNumber = 0;
    bool m_bQuoted = false;  ///< inside a quoted string
    bool m_bEscaped = false; ///< after its backslash
    bool m_bFailed = false;
};
