#include "mime/CMimeBody.h"

#include "mime/CMimeRegistry.h"
#include "mime/MimeTables.h"
#include "mime/TextScan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kFilePiece = 512;

const char* TransferEncoding(const CMimeHeader& header)
{
    const CMimeHeaderField* field = header.FindField("Content-Transfer-Encoding");
    return field ? field->m_strValue.c_str() : nullptr;
}

// Encodes the coding's input into [out, out + room). Returns the bytes written, or -1
// when the whole output does not fit: a cut part must never pass for a written one.
int EncodeWhole(CMimeCodeBase& coding, char* out, int room)
{
    const int need = coding.GetOutputLength();
    if (need < 0)
        return -1;
    if (need <= room)
        return coding.GetOutput(out, room);
    // The bound is above the room, but the real output may be shorter: encode aside.
    std::unique_ptr<char[]> temp(new (std::nothrow) char[static_cast<std::size_t>(need)]);
    if (!temp)
        return -1;
    const int n = coding.GetOutput(temp.get(), need);
    if (n < 0 || n > room)
        return -1;
    std::memcpy(out, temp.get(), static_cast<std::size_t>(n));
    return n;
}

void Append(char* buf, int& pos, const char* text, std::size_t len)
{
    std::memcpy(buf + pos, text, len);
    pos += static_cast<int>(len);
}

int CloseFile(int fd)
{
    int rc;
    do
        rc = ::close(fd);
    while (rc != 0 && errno == EINTR);
    return rc;
}
} // namespace

CMimeBody::~CMimeBody()
{
    RemoveAllParts();
}

void CMimeBody::FreeContent()
{
    m_pContent.reset();
    m_nContentSize = 0;
}

void CMimeBody::Clear()
{
    RemoveAllParts();
    FreeContent();
    CMimeHeader::Clear();
}

std::int64_t CMimeBody::GetBodyLength64() const
{
    std::int64_t total = GetHeaderLength64();
    if (total < 0)
        return -1;
    if (m_nContentSize > 0)
    {
        auto coding = CMimeRegistry::CreateContentCoding(TransferEncoding(*this));
        coding->SetInput(m_pContent.get(), m_nContentSize, true);
        const int n = coding->GetOutputLength();
        if (n < 0)
            return -1;
        total += n;
    }
    if (!m_listParts.empty())
    {
        std::string boundary;
        GetBoundary(boundary);
        const auto b = static_cast<std::int64_t>(boundary.size());
        for (const auto& child : m_listParts)
        {
            const std::int64_t n = child->GetBodyLength64();
            if (n < 0)
                return -1;
            total += b + 6 + n;
        }
        total += b + 8;
    }
    return total;
}

int CMimeBody::GetSerializedLength() const
{
    try
    {
        const std::int64_t n = GetBodyLength64();
        return (n < 0 || n > INT_MAX) ? -1 : static_cast<int>(n);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}

int CMimeBody::Serialize(char* buf, int max) const
{
    if (buf == nullptr || max < 0)
        return 0;
    try
    {
        int pos = CMimeHeader::Serialize(buf, max);
        if (pos <= 0)
            return pos;
        if (m_nContentSize > 0)
        {
            auto coding = CMimeRegistry::CreateContentCoding(TransferEncoding(*this));
            coding->SetInput(m_pContent.get(), m_nContentSize, true);
            const int n = EncodeWhole(*coding, buf + pos, max - pos);
            if (n < 0)
                return 0;
            pos += n;
        }
        if (m_listParts.empty())
            return pos;

        std::string boundary;
        GetBoundary(boundary);
        if (boundary.empty())
            return -1;
        const std::int64_t d = static_cast<std::int64_t>(boundary.size()) + 6;
        bool first = true;
        for (const auto& child : m_listParts)
        {
            if (max - pos < d)
                return 0;
            // The CR LF that ends the preamble (or the blank line) doubles as the start
            // of the first delimiter, as it did when the text was parsed.
            if (first && pos >= 2 && buf[pos - 2] == '\r' && buf[pos - 1] == '\n')
                pos -= 2;
            first = false;
            Append(buf, pos, "\r\n--", 4);
            Append(buf, pos, boundary.data(), boundary.size());
            Append(buf, pos, "\r\n", 2);
            const int n = child->Serialize(buf + pos, max - pos);
            if (n <= 0)
                return n;
            pos += n;
        }
        if (max - pos < d + 2)
            return 0;
        Append(buf, pos, "\r\n--", 4);
        Append(buf, pos, boundary.data(), boundary.size());
        Append(buf, pos, "--\r\n", 4);
        return pos;
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}

int CMimeBody::Parse(const char* data, int len)
{
    try
    {
        return ParseAtDepth(data, len, 0);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}

int CMimeBody::ParseAtDepth(const char* data, int len, int depth)
{
    if (data == nullptr || len < 0)
        return 0;
    const int h = CMimeHeader::Parse(data, len);
    if (h <= 0)
        return h;
    FreeContent();
    // A header that runs to the end of the data (no blank line) leaves no body; the
    // count stays within the data.
    if (h >= len)
        return len;

    const char* const end = data + len;
    const char* p = data + h;
    const char* stop = end;
    std::string delimiter;
    if (depth < kMaxNestingDepth && GetMediaType() == MEDIA_MULTIPART)
    {
        std::string boundary;
        GetBoundary(boundary);
        if (!boundary.empty())
        {
            delimiter.reserve(boundary.size() + 4);
            delimiter = "\r\n--";
            delimiter += boundary;
            // From p - 2, so that the CR LF of the blank line can open the first delimiter.
            if (const char* f = FindString(p - 2, end, delimiter.data(), delimiter.size()))
                stop = f + 2;
        }
    }

    if (stop > p)
    {
        auto coding = CMimeRegistry::CreateContentCoding(TransferEncoding(*this));
        coding->SetInput(p, static_cast<int>(stop - p), false);
        const int n = coding->GetOutputLength();
        if (n < 0 || n > INT_MAX - 4 || !ReserveContent(n + 4))
            return -1;
        // Decoded straight into the content buffer: attachments are not copied twice.
        int k = coding->GetOutput(m_pContent.get(), n);
        k = std::clamp(k, 0, n);
        m_pContent[static_cast<std::size_t>(k)] = '\0';
        m_nContentSize = k;
    }
    if (stop >= end)
        return len;

    // stop - 2 is where the first delimiter was found.
    const char* f = stop - 2;
    for (;;)
    {
        if (f >= end)
            return len;
        const char* lineEnd = FindString(f + 2, end, "\r\n", 2);
        if (lineEnd == nullptr)
            return len;
        const char* s = lineEnd + 2;
        const char* after = f + delimiter.size();
        if (end - after >= 2 && after[0] == '-' && after[1] == '-')
            return static_cast<int>(s - data); // the epilogue is not read
        const char* next = FindString(s, end, delimiter.data(), delimiter.size());
        if (next == nullptr)
            next = end;
        CMimeBody* child = AddPart();
        int r = child->ParseAtDepth(s, static_cast<int>(next - s), depth + 1);
        if (r == 0 && next > s)
        {
            // An unreadable header would otherwise lose the part's whole text when
            // the message is written back: keep it all as content instead.
            child->CMimeHeader::Clear();
            if (child->SetContent(s, static_cast<int>(next - s)) < 0)
                r = -1;
        }
        if (r < 0)
        {
            RemovePart(child);
            return r;
        }
        f = next;
    }
}

CMimeBody* CMimeBody::AddPart(const char* /*mediaType*/, CMimeBody* before)
{
    auto part = std::make_unique<CMimeBody>();
    CMimeBody* raw = part.get();
    auto at = m_listParts.end();
    if (before != nullptr)
        at = std::find_if(m_listParts.begin(), m_listParts.end(),
                          [before](const auto& child) { return child.get() == before; });
    m_listParts.insert(at, std::move(part));
    return raw;
}

void CMimeBody::RemovePart(CMimeBody* part)
{
    if (part == nullptr)
        return;
    // Only a child is ours to delete; deleting a pointer we do not own would free a
    // part of another tree.
    auto it = std::find_if(m_listParts.begin(), m_listParts.end(),
                           [part](const auto& child) { return child.get() == part; });
    if (it == m_listParts.end())
        return;
    std::unique_ptr<CMimeBody> removed = std::move(*it);
    m_listParts.erase(it);
    removed.reset();
}

void CMimeBody::RemoveAllParts()
{
    // Iterative, so that a tree built very deep by AddPart is freed without recursion.
    std::vector<std::unique_ptr<CMimeBody>> pending;
    pending.swap(m_listParts);
    while (!pending.empty())
    {
        std::unique_ptr<CMimeBody> part = std::move(pending.back());
        pending.pop_back();
        for (auto& child : part->m_listParts)
            pending.push_back(std::move(child));
        part->m_listParts.clear();
    }
}

int CMimeBody::CollectLeafParts(std::vector<CMimeBody*>& out)
{
    if (GetMediaType() != MEDIA_MULTIPART)
    {
        out.push_back(this);
        return 1;
    }
    int count = 0;
    for (const auto& child : m_listParts)
        count += child->CollectLeafParts(out);
    return count;
}

bool CMimeBody::ReserveContent(int size)
{
    FreeContent();
    if (size < 0)
        return false;
    if (size == 0)
        return true;
    m_pContent.reset(new (std::nothrow) char[static_cast<std::size_t>(size)]);
    if (!m_pContent)
        return false;
    m_nContentSize = size;
    return true;
}

int CMimeBody::SetContent(const char* data, int len)
{
    if (len < 0)
    {
        FreeContent();
        return -1;
    }
    if (len == 0 && data != nullptr)
    {
        const std::size_t n = std::strlen(data);
        if (n > static_cast<std::size_t>(INT_MAX - 1))
        {
            FreeContent();
            return -1;
        }
        len = static_cast<int>(n);
    }
    if (len > INT_MAX - 1 || (data == nullptr && len > 0))
    {
        FreeContent();
        return -1;
    }
    // The source may lie inside the current content: copy before freeing it.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<std::size_t>(len) + 1]);
    if (!copy)
    {
        FreeContent();
        return -1;
    }
    if (len > 0)
        std::memcpy(copy.get(), data, static_cast<std::size_t>(len));
    copy[static_cast<std::size_t>(len)] = '\0';
    m_pContent = std::move(copy);
    m_nContentSize = len;
    return len;
}

int CMimeBody::GetContent(std::string& out) const
{
    if (m_pContent && m_nContentSize > 0)
        out.assign(m_pContent.get(), static_cast<std::size_t>(m_nContentSize));
    return m_nContentSize;
}

bool CMimeBody::SaveContentToFile(const char* path) const
{
    if (m_nContentSize <= 0 || !m_pContent)
        return true;
    if (path == nullptr)
        return false;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* p = m_pContent.get();
    int left = m_nContentSize;
    while (left > 0)
    {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(std::min(left, kFilePiece)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            CloseFile(fd);
            return false;
        }
        p += n;
        left -= static_cast<int>(n);
    }
    // A failing close can mean the data never reached the disk.
    return CloseFile(fd) == 0;
}

bool CMimeBody::LoadContentFromFile(const char* path)
{
    if (path == nullptr)
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0 || size > INT_MAX - 4 || ::lseek(fd, 0, SEEK_SET) != 0)
    {
        CloseFile(fd);
        return false;
    }
    FreeContent();
    if (size > 0)
    {
        const int capacity = static_cast<int>(size) + 4;
        if (!ReserveContent(capacity))
        {
            CloseFile(fd);
            return false;
        }
        // Reads stay within the buffer even when the file grows meanwhile; the size
        // is what was actually read, should it shrink.
        int got = 0;
        for (;;)
        {
            const int piece = std::min(kFilePiece, capacity - 1 - got);
            if (piece <= 0)
                break;
            const ssize_t n = ::read(fd, m_pContent.get() + got, static_cast<std::size_t>(piece));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                FreeContent();
                CloseFile(fd);
                return false;
            }
            got += static_cast<int>(n);
            if (n < piece || got >= static_cast<int>(size))
                break;
        }
        m_pContent[static_cast<std::size_t>(got)] = '\0';
        m_nContentSize = got;
    }
    CloseFile(fd);

    const char* slash = std::strrchr(path, '/');
    SetContentName(slash ? slash + 1 : path);
    return true;
}
