// The recogniser's grammar loader over built data from storage. The first
// two bytes give the length of the first part, served as the grammar "net"
// and as the built-in default grammar "ZetoDefG"; the rest is served as the
// lexicon "cmds". Both names are loaded, so a grammar, a bare lexicon and
// the default grammar all meet the input. The model has 64 states.

#include "common/vqchecksum.h"
#include "common/vqhost.h"
#include "common/vqfile.h"
#include "vqesrkernel/esrgrammar.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/fuzzhost.h"

#include <cstdint>
#include <vector>

namespace {

void put32(std::vector<u8>& b, u32 v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

// A data file: the 28-byte header (little-endian) with the payload's sum.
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

std::vector<u8> modelPayload()
{
    std::vector<u8> b;
    put32(b, 8000);
    put32(b, 1);
    while (b.size() < 44) put32(b, 0);
    put32(b, 63);  // highest state id
    while (b.size() < 112) b.push_back(0);
    b[106] = 20, b[107] = 21, b[108] = 21, b[109] = 22, b[110] = 23, b[111] = 23;
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2 || nSize > 0x10000) return 0;
    const size_t nFirst = std::min<size_t>(nSize - 2, pData[0] | (pData[1] << 8));
    const std::vector<u8> first(pData + 2, pData + 2 + nFirst);
    const std::vector<u8> second(pData + 2 + nFirst, pData + nSize);
    FuzzHost host(false);
    std::vector<u8> cmn;
    put32(cmn, 8000);
    put32(cmn, 1);
    for (int i = 0; i < 8; ++i) put32(cmn, 0);
    std::vector<u8> mhtab;
    put32(mhtab, 8000);
    put32(mhtab, 1);
    mhtab.resize(8 + 2 * 64);
    host.PutFile("vqCMNParam.vrf", dataFile(cmn));
    host.PutFile("vqMHTab.vrf", dataFile(mhtab));
    host.PutFile("vqModel.vrf", dataFile(modelPayload()));
    if (!first.empty()) {
        host.PutFile("net", dataFile(first));
        host.PutFile("ZetoDefG", dataFile(first));
        host.PutFile("VoiceTagGrm.vrf", dataFile(first));
    }
    if (!second.empty()) host.PutFile("cmds", dataFile(second));
    EsrObj* pObj = nullptr;
    if (EsrCreate(&pObj, host.Record()) != 0) return 0;
    static constexpr u16 kNet[] = {'n', 'e', 't', 0};
    static constexpr u16 kCmds[] = {'c', 'm', 'd', 's', 0};
    for (const u16* szName : {kNet, kCmds}) {
        GrmGrammar* pGrm = nullptr;
        if (EsrLoadGrammar(pObj, &pGrm, szName, 1) == 0) EsrUnloadGrammar(pObj, pGrm);
    }
    GrmGrammar* pGrm = nullptr;
    if (EsrLoadVoiceTagGrammar(pObj, &pGrm, 1) == 0) EsrUnloadGrammar(pObj, pGrm);
    EsrDestroy(pObj);
    return 0;
}
