// Store benchmark: list one Maildir folder through the store interface with every
// MESSAGEPROPS field filled, or (--read) read every message through its stream, or (--folders)
// open the store and walk its whole folder tree.
//
//   store_bench [--read | --folders] [--folder ID] MAILDIR
//
// Prints one line: "store=maildir mode=list msgs=N bytes=B read_bytes=R text_bytes=T seconds=S
// msgs/s=R MB/s=M peak_rss_mb=P"; MB/s is over the message sizes, 10^6 bytes. With --folders:
// "store=maildir mode=folders folders=N seconds=S peak_rss_mb=P".
#include "store/CFolderWalker.h"
#include "store/Store.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Measures one run from namespace creation to the end of the work, so the time spent opening and
// initializing the store counts in seconds. Returns 2 on a usage error, 1 when the store, the walk
// or the listing fails, and 0 otherwise.
int main(int argc, char** argv)
{
    bool bRead = false;
    bool bFolders = false;
    DWORD dwFolderId = FOLDERID_INBOX;
    const char* pszRoot = nullptr;
    // --folder reads the next argument as a decimal id, and text that is not a number gives 0.
    // Only the first bare argument becomes the root. A second bare argument, an unknown option, or
    // --folder as the last argument falls to the usage error.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--read") == 0)
            bRead = true;
        else if (std::strcmp(argv[i], "--folders") == 0)
            bFolders = true;
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            dwFolderId = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
        else if (argv[i][0] != '-' && !pszRoot)
            pszRoot = argv[i];
        else
        {
            std::fprintf(stderr, "usage: store_bench [--read | --folders] [--folder ID] MAILDIR\n");
            return 2;
        }
    }
    if (!pszRoot)
    {
        std::fprintf(stderr, "usage: store_bench [--read | --folders] [--folder ID] MAILDIR\n");
        return 2;
    }

    // The clock starts before CreateStoreNamespace, so store opening and Initialize are part of
    // every reported rate.
    const auto tStart = std::chrono::steady_clock::now();
    CStoreOptions options;
    options.m_strStore = pszRoot;
    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CreateStoreNamespace(pNamespace.Put(), &options);
    if (SUCCEEDED(hr))
        hr = pNamespace->Initialize(nullptr, 0);
    // --folders is checked first, so --read given with it has no effect. If opening the store
    // failed, this branch is skipped and the error is reported below as an error opening the
    // store.
    if (bFolders && SUCCEEDED(hr))
    {
        // What the window's folder tree and the CLI's "folders" do: every level enumerated.
        size_t nFolders = 0;
        // Counts each visited folder, starting from the root. The count covers every folder the
        // walker reports.
        hr = CFolderWalker::Walk(pNamespace.Get(), FOLDERID_ROOT,
                                 [&nFolders](const CFolderWalker::CVisit&)
                                 {
                                     ++nFolders;
                                     return true;
                                 });
        const double dSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        if (FAILED(hr))
        {
            std::fprintf(stderr, "Error walking %s: 0x%x\n", pszRoot, static_cast<unsigned>(hr));
            return 1;
        }
        // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("store=maildir mode=folders folders=%zu seconds=%.3f peak_rss_mb=%.1f\n",
                    nFolders, dSeconds, usage.ru_maxrss / 1024.0);
        return 0;
    }
    CStorePtr<IStoreFolder> pFolder;
    if (SUCCEEDED(hr))
        hr = pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    if (FAILED(hr))
    {
        std::fprintf(stderr, "Error opening store %s: 0x%x\n", pszRoot, static_cast<unsigned>(hr));
        return 1;
    }

    size_t nMessages = 0, nTextBytes = 0;
    uint64_t nBytes = 0, nReadBytes = 0;
    // One 64 KiB buffer is reused for every message read, so reading adds no allocation per
    // message.
    std::vector<char> vecBuf(65535);
    CMessageEnumerator messages(pFolder.Get());
    // Next returns null both at the end and on an error. Result() after the loop tells the two
    // apart.
    while (const MESSAGEPROPS* pProps = messages.Next())
    {
        const MESSAGEPROPS& props = *pProps;
        ++nMessages;
        nBytes += props.cbMessage;
        // Touch every text so the work cannot be skipped.
        for (const char* psz : {props.pszSubject, props.pszDisplayFrom, props.pszDisplayTo})
            nTextBytes += psz ? std::strlen(psz) : 0;
        if (bRead)
        {
            CStorePtr<IStream> pStream;
            // A message whose stream cannot be opened is skipped without a message. Reading stops
            // on a failed Read or a zero-byte read, so read_bytes can come out smaller than bytes.
            if (SUCCEEDED(pFolder->OpenMessage(props.dwMessageId, pStream.Put())))
            {
                ULONG cbRead = 0;
                while (SUCCEEDED(pStream->Read(vecBuf.data(), static_cast<ULONG>(vecBuf.size()),
                                               &cbRead)) &&
                       cbRead > 0)
                    nReadBytes += cbRead;
            }
        }
    }
    hr = messages.Result();
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    if (FAILED(hr))
    {
        std::fprintf(stderr, "Error listing folder %u: 0x%x\n", dwFolderId,
                     static_cast<unsigned>(hr));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // MB/s is taken over the summed cbMessage, not over read_bytes. The dSeconds > 0 guard avoids
    // dividing by zero. For example, 10000 messages of 500e6 bytes in 2 s give msgs/s=5000 and
    // MB/s=250.00.
    std::printf("store=maildir mode=%s msgs=%zu bytes=%llu read_bytes=%llu text_bytes=%zu "
                "seconds=%.3f msgs/s=%.0f "
                "MB/s=%.2f peak_rss_mb=%.1f\n",
                bRead ? "read" : "list", nMessages, static_cast<unsigned long long>(nBytes),
                static_cast<unsigned long long>(nReadBytes), nTextBytes, dSeconds,
                dSeconds > 0 ? nMessages / dSeconds : 0.0,
                dSeconds > 0 ? nBytes / 1e6 / dSeconds : 0.0, usage.ru_maxrss / 1024.0);
    return 0;
}
