// The engine's two user-data files as loaded from storage: the session
// record "vqEsrSes" and the voice-tag file "vqEsrVoiceTag". The first byte
// picks the file and the model type; the rest is the loaded payload, held
// in a block of exactly its size so that any read past its end is caught.

#include "vqesrkernel/esrsession.h"
#include "support/fuzzhost.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0 || nSize > 0x10000) return 0;
    FuzzHost host(false);
    UserSystemState* pSys = host.Start();
    if (pSys == nullptr) return 0;
    const u32 nModelType = 1 + (pData[0] >> 1) % 3;
    std::vector<u8> payload(pData + 1, pData + nSize);
    const u8* p = payload.empty() ? nullptr : payload.data();
    const u32 n = static_cast<u32>(payload.size());
    if ((pData[0] & 1) == 0)
        (void)EsrSessionIsSound(pSys, p, n, nModelType);
    else
        (void)EsrVoiceTagFileIsSound(pSys, p, n, nModelType);
    host.Stop(pSys);
    return 0;
}
