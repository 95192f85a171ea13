// Removing every attachment of a message, as the batch does, in both line-end forms: the input
// is read as the store hands it out (CR LF), collected, every attachment marked, rebuilt and
// serialised. A rebuild that passes its check must hold no attachment any more and no header
// line that is not a field or a fold; one that fails the check is simply not written.
#include "fuzz/FuzzSupport.h"

#include "attachments/CMessageRebuilder.h"
#include "mime/CMimeAttachment.h"
#include "store/CLineEnds.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FuzzInitCodings();
    if (size > (1u << 18))
        return 0;
    const std::string strText =
        CLineEnds::ToCrlf(std::string_view(reinterpret_cast<const char*>(data), size));
    vt::CPreviewState state;
    state.ParseMessage(strText);
    state.CollectBodiesAndAttachments();
    vt::CMessageRebuilder rebuilder(state);
    if (state.m_attachments.empty() || rebuilder.CheckRewritable() != vt::ERewriteBlock::None)
        return 0;
    for (size_t i = 0; i < state.m_attachments.size(); ++i)
        rebuilder.MarkForRemoval(i);
    CMimeMessage rebuilt;
    rebuilder.BuildRebuiltMessage(rebuilt);
    FUZZ_CHECK(rebuilder.AttachKeptAttachments(rebuilt));
    const int bound = rebuilt.GetSerializedLength();
    if (bound <= 0)
        return 0;
    std::string strOut(static_cast<size_t>(bound), '\0');
    const int written = rebuilt.Serialize(strOut.data(), bound);
    if (written <= 0)
        return 0;
    FUZZ_CHECK(written <= bound);
    strOut.resize(static_cast<size_t>(written));
    // Through an LF file and back, as the store writes and reads it.
    const std::string strBack = CLineEnds::ToCrlf(CLineEnds::ToLf(strOut));
    if (!rebuilder.CheckRebuiltText(rebuilt, strBack, nullptr))
        return 0;
    CMimeMessage parsed;
    FUZZ_CHECK(parsed.Parse(strBack.c_str(), static_cast<int>(strBack.size())) > 0);
    std::vector<CMimeBody*> leaves;
    parsed.CollectLeafParts(leaves);
    for (const CMimeBody* leaf : leaves)
        FUZZ_CHECK(!CMimeAttachment::IsAttachment(*leaf));
    return 0;
}
