// Encoded words: decoding any value stays within its length; encoding any bytes in a charset of
// any length (first byte) and either letter stays within its length and, for a charset that
// leaves room for text, decodes back to the same bytes.
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size < 2 || size > (1u << 18))
        return 0;
    const char* in = reinterpret_cast<const char*>(data + 2);
    const int n = int(size - 2);

    CMimeEncodedWord decoder;
    decoder.SetInput(in, n, false);
    const int dbound = decoder.GetOutputLength();
    FUZZ_CHECK(dbound >= 0);
    std::vector<char> dout(size_t(dbound) + 1);
    FUZZ_CHECK(decoder.GetOutput(dout.data(), dbound) <= dbound);

    const int csLen = 1 + data[0] % 80;
    CMimeEncodedWord encoder;
    encoder.m_strCharset = std::string(size_t(csLen), 'c');
    encoder.m_nEncoding = (data[1] & 1) ? 'B' : 'Q';
    encoder.SetInput(in, n, true);
    const int ebound = encoder.GetOutputLength();
    FUZZ_CHECK(ebound >= 0);
    std::vector<char> eout(size_t(ebound) + 1);
    const int written = encoder.GetOutput(eout.data(), ebound);
    FUZZ_CHECK(written >= 0 && written <= ebound);
    if (csLen >= 60)
        return 0;

    CMimeEncodedWord back;
    back.SetInput(eout.data(), written, false);
    const int bbound = back.GetOutputLength();
    std::vector<char> bout(size_t(bbound) + 1);
    const int got = back.GetOutput(bout.data(), bbound);
    FUZZ_CHECK(got == n);
    FUZZ_CHECK(n == 0 || std::memcmp(bout.data(), in, size_t(n)) == 0);
    return 0;
}
