#include "vqttsfront/tts/kernel/kottsenginesymbol.h"

#include "common/vqmemory.h"

struct SymbolPause {
    u16 nCode;   // GBK lead x 256 + trail
    u16 nMs;
};
static const SymbolPause kSymbolPauses[] = {
    {0xA1A2, 20},  {0xA1A4, 20},                                                       // 、 ·
    {0xA3AC, 240}, {0xA3AD, 240}, {0xA3BA, 240}, {0xA3BB, 240}, {0xA1AA, 240},          // ， － ： ； —
    {0xA1C3, 240}, {0x2020, 240},                                                       // ∶, two spaces
    {0xA1A3, 300}, {0xA3AE, 300}, {0xA3A1, 300}, {0xA3BF, 300}, {0xA1AD, 300},          // 。 ． ！ ？ …
};

u32 SymbolEngine_PauseMs(u8 nLead, u8 nTrail)
{
    const u32 nCode = static_cast<u32>(nLead) << 8 | nTrail;
    for (const SymbolPause& s : kSymbolPauses) {
        if (s.nCode == nCode) return s.nMs;
    }
    return 0;
}

static void engineDestroy(TtsHeapHolder* pHolder, TtsEngine* pEngine)
{
    TtsHeap_Free(pHolder->pHeap, pEngine, sizeof(SymbolEngine));
}

u8 SymbolEngine_Score(TtsHeapHolder*, TtsEngine*, u8 nQuery, u32) { return nQuery == TtsQuery_Symbols ? 2 : 0; }

static void sessionDestroy(TtsHeapHolder* pHolder, TtsSession* pSession)
{
    TtsHeap_Free(pHolder->pHeap, pSession, sizeof(SymbolSession));
}

static void sessionBegin(TtsHeapHolder*, TtsSession* pSession, void*, u32)
{
    reinterpret_cast<SymbolSession*>(pSession)->nPauseMs = 0;
}

static i32 sessionFeed(TtsHeapHolder*, TtsSession* pSession, u8 nType, const u8* pText, u32 nLength)
{
    if (nType != Segment_Symbol) return 0;
    SymbolSession* p = reinterpret_cast<SymbolSession*>(pSession);
    if (pText == nullptr || nLength < 2) return -1;
    const u32 nMs = SymbolEngine_PauseMs(pText[0], pText[1]);
    if (nMs > p->nPauseMs) {
        p->nPauseMs = nMs;
        p->aSymbol[0] = pText[0];
        p->aSymbol[1] = pText[1];
    }
    return -1;
}

static void sessionEnd(TtsHeapHolder* pHolder, TtsSession* pSession)
{
    SymbolSession* p = reinterpret_cast<SymbolSession*>(pSession);
    if (p->nPauseMs != 0) OutputDirect_Silence(pHolder, p->pEngine->pOutputDirect, p->pEngine->pOutputSlot, p->nPauseMs);
    p->nPauseMs = 0;
}

static const TtsSessionOps kSessionOps = {sessionDestroy, sessionBegin, sessionFeed, sessionEnd};

static TtsSession* engineNewSession(TtsHeapHolder* pHolder, TtsEngine* pEngine)
{
    SymbolSession* p = static_cast<SymbolSession*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(SymbolSession)));
    if (p == nullptr) return nullptr;
    vqMemZero(p, sizeof(SymbolSession));
    p->tBase.pOps = &kSessionOps;
    p->pEngine = reinterpret_cast<SymbolEngine*>(pEngine);
    return &p->tBase;
}

static const TtsEngineOps kEngineOps = {engineDestroy, SymbolEngine_Score, engineNewSession};

SymbolEngine* SymbolEngine_Create(TtsHeapHolder* pHolder, TtsOutputSlot* pOutputSlot, OutputDirect* pOutputDirect)
{
    SymbolEngine* p = static_cast<SymbolEngine*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(SymbolEngine)));
    if (p == nullptr) return nullptr;
    vqMemZero(p, sizeof(SymbolEngine));
    p->tBase.pOps = &kEngineOps;
    p->pOutputSlot = pOutputSlot;
    p->pOutputDirect = pOutputDirect;
    return p;
}
