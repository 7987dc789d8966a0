// The recogniser's grammar loader over built data from storage. The first
// two bytes give the length of the first part, served as the grammar "net"
// and as the built-in default grammar "ZetoDefG"; the rest is served as the
// lexicon "cmds". Both names are loaded, so a grammar, a bare lexicon and
// the default grammar all meet the input. The model has 64 states.

#include "common/vqhost.h"
#include "common/vqfile.h"
#include "vqesrkernel/esrgrammar.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/fuzzbytes.h"
#include "support/fuzzhost.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<u8> modelPayload()
{
    std::vector<u8> b;
    FuzzPut32(b, 8000);
    FuzzPut32(b, 1);
    while (b.size() < 44) FuzzPut32(b, 0);
    FuzzPut32(b, 63);  // highest state id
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
    FuzzPut32(cmn, 8000);
    FuzzPut32(cmn, 1);
    for (int i = 0; i < 8; ++i) FuzzPut32(cmn, 0);
    std::vector<u8> mhtab;
    FuzzPut32(mhtab, 8000);
    FuzzPut32(mhtab, 1);
    mhtab.resize(8 + 2 * 64);
    host.PutFile("vqCMNParam.vrf", FuzzDataFile(cmn));
    host.PutFile("vqMHTab.vrf", FuzzDataFile(mhtab));
    host.PutFile("vqModel.vrf", FuzzDataFile(modelPayload()));
    if (!first.empty()) {
        host.PutFile("net", FuzzDataFile(first));
        host.PutFile("ZetoDefG", FuzzDataFile(first));
        host.PutFile("VoiceTagGrm.vrf", FuzzDataFile(first));
    }
    if (!second.empty()) host.PutFile("cmds", FuzzDataFile(second));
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
