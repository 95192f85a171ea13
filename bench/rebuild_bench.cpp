// How the removal of every attachment of one message grows with the number of attachments:
// load, collect, mark all with their notes, rebuild, serialise and check, for messages of
// 10,000 to 80,000 small attachments. A time per attachment that stays level shows work in
// proportion to the message; one that grows shows work that grows faster.
//
//   rebuild_bench [MAX_ATTACHMENTS]     (default 80000)
#include "attachments/CMessageRebuilder.h"
#include "mime/CMimeRegistry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string MessageWith(int nAttachments)
{
    std::string str = "From: a@example.org\r\nSubject: many\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                      "--B\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nbody\r\n";
    for (int i = 0; i < nAttachments; ++i)
        str += "--B\r\nContent-Type: application/octet-stream; name=\"file" + std::to_string(i) +
               ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n";
    return str + "--B--\r\n";
}
} // namespace

int main(int argc, char** argv)
{
    const int nMax = argc > 1 ? std::atoi(argv[1]) : 80000;
    CMimeRegistry::RegisterStandardCodings();
    std::printf("%12s %12s %12s %16s\n", "attachments", "bytes", "seconds", "us/attachment");
    for (int n = nMax / 8; n <= nMax && n > 0; n *= 2)
    {
        const std::string strText = MessageWith(n);
        const auto start = std::chrono::steady_clock::now();
        vt::CPreviewState state;
        state.ParseMessage(strText);
        state.CollectBodiesAndAttachments();
        vt::CMessageRebuilder rebuilder(state);
        for (size_t i = 0; i < state.m_attachments.size(); ++i)
            rebuilder.MarkForRemoval(i);
        CMimeMessage rebuilt;
        rebuilder.BuildRebuiltMessage(rebuilt);
        rebuilder.AttachKeptAttachments(rebuilt);
        std::string strOut(static_cast<size_t>(rebuilt.GetSerializedLength()), '\0');
        strOut.resize(
            static_cast<size_t>(rebuilt.Serialize(strOut.data(), static_cast<int>(strOut.size()))));
        const bool bChecked = rebuilder.CheckRebuiltText(rebuilt, strOut, nullptr);
        const double dSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%12d %12zu %12.3f %16.2f%s\n", n, strText.size(), dSeconds, dSeconds * 1e6 / n,
                    bChecked ? "" : "  (check failed)");
    }
    return 0;
}
