// EsrConvertAToU over outside text: the first byte picks the encoding (936,
// 950, 65001, or one the call refuses) and the room of the output buffer;
// the rest, up to 300 bytes, is the text (its first zero byte ends it, as
// for any host string). The decoder's whole-text path must give exactly
// what the character-by-character decoder gives; a difference aborts. The
// engine object is made once, over the built-in image with the real tables,
// mapped or read through the callbacks as the first input decides.

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "support/fuzzhost.h"
#include "vqesrkernel/esrcodepage.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr u16 kEncodings[] = {936, 950, 65001, 1252};

struct Engine {
    FuzzHost host;
    EsrObj* pObj = nullptr;

    explicit Engine(bool bMap) : host(bMap)
    {
        RegisterBuiltinData();
        const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
        if (pImage == nullptr) std::abort();
        host.PutFile("grm.vrf", std::vector<u8>(pImage->pData, pImage->pData + pImage->nSize));
        if (EsrCreateForBuild(&pObj, host.Record()) != 0) std::abort();
    }
};

Engine& TheEngine(bool bMap)
{
    static Engine* pEngine = new Engine(bMap);  // lives for the process
    return *pEngine;
}

// The code points of the text one character at a time, as UTF-16.
std::vector<u16> oneByOne(EsrCodePage* pCp, const u8* p)
{
    std::vector<u16> out;
    EsrCodePageReset(pCp);
    u32 nAt = 0;
    for (;;) {
        u32 nUsed = 0, nCode = 0;
        if (EsrCodePageGetChar(pCp, p + nAt, &nUsed, &nCode) == EsrChar_End || nUsed == 0) break;
        nAt += nUsed;
        u16 units[2];
        const u32 n = nCode == 0 ? 0 : EsrCodePagePutUtf16(nCode, units, 2);
        out.insert(out.end(), units, units + n);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1 || nSize > 301) return 0;
    Engine& e = TheEngine((pData[0] & 0x80) != 0);
    const u16 nEncoding = kEncodings[pData[0] & 3];
    std::vector<u8> text(pData + 1, pData + nSize);
    text.push_back(0);
    std::vector<u16> out(256);
    u32 nRoom = (pData[0] & 0x04) != 0 ? 512 : (pData[0] >> 3 & 0x0F) * 8;
    const u32 rc =
        EsrConvertAToU(e.pObj, out.data(), &nRoom, reinterpret_cast<const char*>(text.data()), nEncoding);
    if (rc != 0) return 0;
    EsrCodePage* pCp = nEncoding == 936 ? e.pObj->pCodePageGB
                       : nEncoding == 950 ? e.pObj->pCodePageBig5
                                          : e.pObj->pCodePageUTF8;
    const std::vector<u16> want = oneByOne(pCp, text.data());
    if (nRoom != 2 * want.size() || !std::equal(want.begin(), want.end(), out.begin())) std::abort();
    return 0;
}
