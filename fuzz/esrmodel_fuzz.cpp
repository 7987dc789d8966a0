// The recogniser's model files as the search reads them at its set-up:
// "vqModel.vrf" and "vqMHTab.vrf". The first two bytes give the length of
// the model's payload, which follows them; the rest is the fallback table's
// payload. A search set up over them is reset and torn down again.

#include "common/vqchecksum.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsearch.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/fuzzhost.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

void put32(std::vector<u8>& b, u32 v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

std::vector<u8> dataFile(const std::vector<u8>& payload)
{
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(payload.data(), static_cast<u32>(payload.size()), &nSum, &nCount);
    std::vector<u8> b = {'C', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'F', 'i', 'l', 'e', 0xFF, 0, 0, 0};
    put32(b, 0xFFFE55AA);
    put32(b, static_cast<u32>(payload.size()));
    put32(b, nSum);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2 || nSize > 0x20000) return 0;
    const size_t nFirst = std::min<size_t>(nSize - 2, pData[0] | (pData[1] << 8));
    const std::vector<u8> model(pData + 2, pData + 2 + nFirst);
    const std::vector<u8> mhtab(pData + 2 + nFirst, pData + nSize);
    if (model.empty() || mhtab.empty()) return 0;
    FuzzHost host(true);
    std::vector<u8> cmn;
    put32(cmn, 8000);
    put32(cmn, 1);
    for (int i = 0; i < 8; ++i) put32(cmn, 0);
    host.PutFile("vqCMNParam.vrf", dataFile(cmn));
    host.PutFile("vqMHTab.vrf", dataFile(mhtab));
    host.PutFile("vqModel.vrf", dataFile(model));
    EsrObj* pObj = nullptr;
    if (EsrCreate(&pObj, host.Record()) != 0) return 0;
    EsrSearch search{};
    if (EsrSearchInit(&search, pObj) == 0) {
        EsrSearchReset(&search);
        EsrSearchUninit(&search);
    }
    EsrDestroy(pObj);
    return 0;
}
