// Whole message: parse, serialise into a buffer of the announced length, parse the output again
// and serialise that; every write must fit the length announced for it.
#include "fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FuzzInitCodings();
    if (size > (1u << 20))
        return 0;
    std::vector<char> text = FuzzText(data, size);

    CMimeMessage first;
    if (first.Parse(text.data(), int(size)) <= 0)
        return 0;
    std::vector<CMimeBody*> leaves;
    first.CollectLeafParts(leaves);
    for (CMimeBody* leaf : leaves)
        (void)leaf->IsAttachment();

    const int bound = first.GetSerializedLength();
    if (bound < 0)
        return 0;
    std::vector<char> out(size_t(bound) + 1);
    const int written = first.Serialize(out.data(), bound);
    if (written <= 0)
        return 0;
    FUZZ_CHECK(written <= bound);
    out[written] = '\0';

    CMimeMessage second;
    if (second.Parse(out.data(), written) <= 0)
        return 0;
    const int bound2 = second.GetSerializedLength();
    FUZZ_CHECK(bound2 >= 0);
    std::vector<char> out2(size_t(bound2) + 1);
    const int written2 = second.Serialize(out2.data(), bound2);
    FUZZ_CHECK(written2 <= bound2);
    (void)written2;
    return 0;
}
