// Parse and rebuild benchmark over a folder of message files, with the interface of the peer
// programs so that the figures can stand beside theirs in one run:
//   mime_bench [--parse-only] [--dump OUTDIR] DIR
// DIR is a folder of files or a Maildir (cur/ + new/). Every message is read whole, parsed and
// every leaf decoded (parsing keeps contents decoded). Without --parse-only each message is
// rebuilt as multipart/mixed > multipart/alternative > (text/plain, text/html), both
// quoted-printable with the charset of the part they came from, keeping Subject, From and Date
// with their charsets, and serialised into memory. --dump writes the rebuilt messages.
// Files with LF line ends (as Maildir files on Linux have them) are converted to CR LF first and
// the rebuilt text back to LF, as the Maildir store does; both conversions are timed (--dump
// writes the CR LF form, as the peers do).
#include "mime/Mime.h"
#include "store/CLineEnds.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::vector<fs::path> ListMessages(const fs::path& dir)
{
    std::vector<fs::path> dirs;
    if (fs::is_directory(dir / "cur"))
    {
        dirs.push_back(dir / "cur");
        if (fs::is_directory(dir / "new"))
            dirs.push_back(dir / "new");
    }
    else
        dirs.push_back(dir);
    std::vector<fs::path> files;
    for (const fs::path& d : dirs)
    {
        std::vector<fs::path> here;
        for (const fs::directory_entry& e : fs::directory_iterator(d))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                here.push_back(e.path());
        std::sort(here.begin(), here.end());
        files.insert(files.end(), here.begin(), here.end());
    }
    return files;
}

// A reused read buffer that is never zero-filled: the peers read each file into memory too,
// and clearing megabytes before overwriting them would only measure memset.
struct ReadBuffer
{
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;
};

bool ReadWhole(const fs::path& path, ReadBuffer& buf)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size < 0 || size >= INT_MAX)
    {
        std::fclose(f);
        return false;
    }
    if (size_t(size) + 1 > buf.capacity)
    {
        buf.capacity = size_t(size) + 1;
        buf.data.reset(new char[buf.capacity]);
    }
    buf.size = std::fread(buf.data.get(), 1, size_t(size), f);
    std::fclose(f);
    buf.data[buf.size] = '\0';
    return true;
}

bool HasTypePrefix(const CMimeBody& part, const char* type)
{
    const CMimeHeaderField* field = part.FindField("Content-Type");
    const size_t n = std::strlen(type);
    return field && field->m_strValue.size() >= n &&
           strncasecmp(field->m_strValue.c_str(), type, n) == 0;
}

// Text bodies may use bare LF (a base64 body carries whatever its sender wrote); the rebuilt
// message is CR LF throughout, as every peer writes it.
void ToCrLf(const char* p, int n, std::string& out)
{
    out.clear();
    out.reserve(size_t(n) + size_t(n) / 16);
    for (int i = 0; i < n; ++i)
    {
        if (p[i] == '\n' && (i == 0 || p[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(p[i]);
    }
}

void AddTextPart(CMimeBody& alt, const char* type, const CMimeBody* source)
{
    CMimeBody* part = alt.AddPart();
    std::string charset;
    if (source)
        source->GetFieldParameter(charset, "Content-Type", "charset");
    std::string value = type;
    part->SetFieldValue("Content-Type", value.c_str());
    if (!charset.empty())
        part->FindField("Content-Type")->SetParameter("charset", charset.c_str());
    part->SetFieldValue("Content-Transfer-Encoding", "quoted-printable");
    if (source && source->GetContentSize() > 0)
    {
        std::string text;
        ToCrLf(source->GetContentPtr(), source->GetContentSize(), text);
        part->SetContent(text.data(), int(text.size()));
    }
}

// Rebuilds `in` into `out` text; returns the byte count or <= 0 on failure.
int Rebuild(const CMimeMessage& in, const std::vector<CMimeBody*>& leaves, ReadBuffer& out)
{
    const CMimeBody* text = nullptr;
    const CMimeBody* html = nullptr;
    for (const CMimeBody* leaf : leaves)
    {
        if (leaf->IsAttachment())
            continue;
        if (!text && HasTypePrefix(*leaf, "text/plain"))
            text = leaf;
        else if (!html && HasTypePrefix(*leaf, "text/html"))
            html = leaf;
    }

    CMimeMessage msg;
    for (const char* name : {"Subject", "From", "Date"})
        if (const CMimeHeaderField* field = in.FindField(name))
            msg.SetField(*field);
    msg.SetFieldValue("MIME-Version", "1.0");
    msg.SetBoundary();
    CMimeBody* alt = msg.AddPart();
    alt->SetFieldValue("Content-Type", "multipart/alternative");
    alt->SetBoundary();
    AddTextPart(*alt, "text/plain", text);
    AddTextPart(*alt, "text/html", html);

    const int bound = msg.GetSerializedLength();
    if (bound <= 0)
        return bound;
    if (size_t(bound) > out.capacity)
    {
        out.capacity = size_t(bound);
        out.data.reset(new char[out.capacity]);
    }
    const int n = msg.Serialize(out.data.get(), bound);
    out.size = n > 0 ? size_t(n) : 0;
    return n;
}
} // namespace

int main(int argc, char** argv)
{
    bool parseOnly = false;
    const char* dumpDir = nullptr;
    const char* dir = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--parse-only") == 0)
            parseOnly = true;
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dumpDir = argv[++i];
        else if (argv[i][0] != '-' && !dir)
            dir = argv[i];
        else
        {
            std::fprintf(stderr, "usage: mime_bench [--parse-only] [--dump OUTDIR] DIR\n");
            return 2;
        }
    }
    if (!dir)
    {
        std::fprintf(stderr, "usage: mime_bench [--parse-only] [--dump OUTDIR] DIR\n");
        return 2;
    }
    if (dumpDir)
        fs::create_directories(dumpDir);

    CMimeRegistry::RegisterStandardCodings();
    const std::vector<fs::path> files = ListMessages(dir);

    long long inBytes = 0, outBytes = 0, leafCount = 0, binBytes = 0;
    int failures = 0;
    ReadBuffer buf;
    std::vector<CMimeBody*> leaves;
    ReadBuffer out;
    std::string crlf; // the CR LF form of an LF file, then the LF form of its rebuild
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& path : files)
    {
        if (!ReadWhole(path, buf))
        {
            ++failures;
            continue;
        }
        inBytes += static_cast<long long>(buf.size);
        const std::string_view text(buf.data.get(), buf.size);
        const bool lf = CLineEnds::Detect(text) == CLineEnds::EForm::Lf;
        if (lf)
            crlf = CLineEnds::ToCrlf(text);
        const char* data = lf ? crlf.c_str() : buf.data.get();
        const size_t size = lf ? crlf.size() : buf.size;
        if (size >= INT_MAX)
        {
            ++failures;
            continue;
        }
        CMimeMessage msg;
        if (msg.Parse(data, int(size)) <= 0)
        {
            ++failures;
            continue;
        }
        leaves.clear();
        msg.CollectLeafParts(leaves);
        leafCount += static_cast<long long>(leaves.size());
        for (const CMimeBody* leaf : leaves)
            if (leaf->GetMediaType() != 0)
                binBytes += leaf->GetContentSize();
        if (parseOnly)
            continue;
        if (Rebuild(msg, leaves, out) <= 0)
        {
            ++failures;
            continue;
        }
        // The store writes an LF file's rebuild with LF; the dump keeps the CR LF form every
        // peer writes, which the peers' checker expects.
        if (lf)
            crlf = CLineEnds::ToLf(std::string_view(out.data.get(), out.size));
        outBytes += static_cast<long long>(lf ? crlf.size() : out.size);
        if (dumpDir)
            std::ofstream(fs::path(dumpDir) / path.filename(), std::ios::binary)
                .write(out.data.get(), std::streamsize(out.size));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("peer=velotrim mode=%s files=%zu in_bytes=%lld out_bytes=%lld seconds=%.3f "
                "MB/s=%.2f msgs/s=%.0f leaves=%lld bin_bytes=%lld\n",
                parseOnly ? "parse-only" : "strip", files.size(), inBytes, outBytes, seconds,
                inBytes / 1e6 / seconds, double(files.size()) / seconds, leafCount, binBytes);
    if (failures)
        std::fprintf(stderr, "mime_bench: %d messages could not be read or rebuilt\n", failures);
    return failures ? 1 : 0;
}
