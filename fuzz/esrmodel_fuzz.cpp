// The recogniser's model files as the search reads them at its set-up:
// "vqModel.vrf" and "vqMHTab.vrf". The first two bytes give the length of
// the model's payload, which follows them; the rest is the fallback table's
// payload. A search set up over them is reset and torn down again.

#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsearch.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/fuzzbytes.h"
#include "support/fuzzhost.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2 || nSize > 0x20000) return 0;
    const size_t nFirst = std::min<size_t>(nSize - 2, pData[0] | (pData[1] << 8));
    const std::vector<u8> model(pData + 2, pData + 2 + nFirst);
    const std::vector<u8> mhtab(pData + 2 + nFirst, pData + nSize);
    if (model.empty() || mhtab.empty()) return 0;
    FuzzHost host(true);
    std::vector<u8> cmn;
    FuzzPut32(cmn, 8000);
    FuzzPut32(cmn, 1);
    for (int i = 0; i < 8; ++i) FuzzPut32(cmn, 0);
    host.PutFile("vqCMNParam.vrf", FuzzDataFile(cmn));
    host.PutFile("vqMHTab.vrf", FuzzDataFile(mhtab));
    host.PutFile("vqModel.vrf", FuzzDataFile(model));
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
