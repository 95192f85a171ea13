// FETCH replies as a server might send them, through libetpan's parser (behind the stream
// guard) and then our readers: nothing may crash or hang, and what is read stays in range.
#include "store/imap/CImapFetchReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    std::vector<CImapMessageInfo> vecInfo;
    const std::string_view strText(reinterpret_cast<const char*>(pData), cbData);
    if (!CImapFetchReader::ReadReplies(strText, &vecInfo))
        return 0;
    for (const CImapMessageInfo& info : vecInfo)
    {
        // A count comes from the structure or is -1; a head is never longer than the reply.
        if (info.m_nAttachments < -1 || info.m_strHead.size() > cbData)
            std::abort();
    }
    return 0;
}
