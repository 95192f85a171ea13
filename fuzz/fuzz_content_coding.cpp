// Both content codings both ways. Decoding arbitrary text must stay within its length; encoding
// arbitrary bytes must stay within its length and decode back to the same bytes.
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <memory>

namespace
{
// Runs one coding over the input and returns its output. It checks that the announced length is
// not negative and that GetOutput writes no more than that length.
std::vector<char> Run(CMimeCodeBase& coding, const char* in, int size, bool encode)
{
    coding.SetInput(in, size, encode);
    const int bound = coding.GetOutputLength();
    FUZZ_CHECK(bound >= 0);
    std::vector<char> out(size_t(bound) + 1);
    const int n = coding.GetOutput(out.data(), bound);
    FUZZ_CHECK(n >= 0 && n <= bound);
    out.resize(size_t(n));
    return out;
}

std::unique_ptr<CMimeCodeBase> Make(unsigned char selector)
{
    // The remainder by 3 picks quoted-printable, base64 with line breaks, or base64 without them.
    switch (selector % 3)
    {
    case 0:
        return std::make_unique<CMimeCodeQP>();
    case 1:
        return std::make_unique<CMimeCodeBase64>();
    default:
    {
        auto b64 = std::make_unique<CMimeCodeBase64>();
        b64->m_bLineBreaks = false;
        return b64;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // Inputs over 1 MiB are skipped. The first byte only picks the coding, so the coded data is
    // the remaining size - 1 bytes.
    if (size < 1 || size > (1u << 20))
        return 0;
    const char* in = reinterpret_cast<const char*>(data + 1);
    const int n = int(size - 1);

    auto decoder = Make(data[0]);
    Run(*decoder, in, n, false);

    // Each pass gets a new object of the same variant, so the round trip encodes and decodes with
    // one setting.
    auto encoder = Make(data[0]);
    const std::vector<char> encoded = Run(*encoder, in, n, true);
    auto back = Make(data[0]);
    const std::vector<char> decoded = Run(*back, encoded.data(), int(encoded.size()), false);
    FUZZ_CHECK(decoded.size() == size_t(n));
    // An empty input needs only the size check.
    FUZZ_CHECK(n == 0 || std::memcmp(decoded.data(), in, size_t(n)) == 0);
    return 0;
}
