#include "vqttsfront/tts/kernel/kottsenginecontrol.h"

#include "common/vqmemory.h"
#include "common/vqstring.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"

static constexpr u32 kOneDigitMarkBytes = 6;  // ［ letter digit ］
static constexpr u32 kBracketBytes = 2;        // each GBK bracket, A3DB and A3DD

// Copies of the three language descriptors, so that a ［gN］ mark is seen
// as a change of language even when the contents are equal.
static const LanguageDescriptor kMarkLanguages[3] = {{0, 1, 1}, {1, 1, 1}, {1, 1, 2}};

static uintptr_t signedWord(i32 v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }

i16 ControlEngine_ScaleValue(i32 n)
{
    const i64 v = (static_cast<i64>(n) - 5) * 6553;
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<i16>(v);
}

static void engineDestroy(TtsHeapHolder* pHolder, TtsEngine* pEngine)
{
    TtsHeap_Free(pHolder->pHeap, pEngine, sizeof(ControlEngine));
}

u8 ControlEngine_Score(TtsHeapHolder*, TtsEngine*, u8 nQuery, u32) { return nQuery == TtsQuery_ControlMarks ? 2 : 0; }

static void sessionDestroy(TtsHeapHolder* pHolder, TtsSession* pSession)
{
    TtsHeap_Free(pHolder->pHeap, pSession, sizeof(ControlSession));
}

static void sessionBegin(TtsHeapHolder*, TtsSession*, void*, u32) {}
static void sessionEnd(TtsHeapHolder*, TtsSession*) {}

static const TtsSessionOps kSessionOps = {sessionDestroy, sessionBegin, ControlSession_Feed, sessionEnd};

static TtsSession* engineNewSession(TtsHeapHolder* pHolder, TtsEngine* pEngine)
{
    ControlSession* p = static_cast<ControlSession*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(ControlSession)));
    if (p == nullptr) return nullptr;
    p->tBase.pOps = &kSessionOps;
    p->pEngine = reinterpret_cast<ControlEngine*>(pEngine);
    return &p->tBase;
}

static const TtsEngineOps kEngineOps = {engineDestroy, ControlEngine_Score, engineNewSession};

ControlEngine* ControlEngine_Create(TtsHeapHolder* pHolder, TtsOutputSlot* pOutputSlot, OutputDirect* pOutputDirect,
                                    vqParamObserver** ppObservers)
{
    ControlEngine* p = static_cast<ControlEngine*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(ControlEngine)));
    if (p == nullptr) return nullptr;
    vqMemZero(p, sizeof(ControlEngine));
    p->tBase.pOps = &kEngineOps;
    p->pOutputSlot = pOutputSlot;
    p->pOutputDirect = pOutputDirect;
    p->ppObservers = ppObservers;
    return p;
}

i32 ControlSession_Feed(TtsHeapHolder* pHolder, TtsSession* pSession, u8 nType, const u8* pText, u32 nLength)
{
    if (nType != Segment_ControlMark) return 0;
    ControlEngine* e = reinterpret_cast<ControlSession*>(pSession)->pEngine;
    vqParamObserver* const* ppList = e->ppObservers;
    if (pText == nullptr || nLength < 5) {
        TtsParam_Broadcast(pHolder, ppList, kTtsNameTextRange, 0);
        return -1;
    }
    const u8 nLetter = pText[2];
    // A one-digit mark must hold one digit: a mark of another length would
    // read a bracket byte as its value, so it does nothing.
    const bool bOneDigit = nLength == kOneDigitMarkBytes && pText[3] >= '0' && pText[3] <= '9';
    const u32 nDigit = pText[3] & 0x0Fu;
    const u32 nArgBytes = nLength > 3 + kBracketBytes ? nLength - 3 - kBracketBytes : 0;
    const i32 nNumber = vqStrToInt(pText + 3, nArgBytes);
    const bool bNumber = nArgBytes > 0;
    OutputDirect* pOut = e->pOutputDirect;
    switch (nLetter) {
    case 'b':
        if (bOneDigit) TtsParam_Broadcast(pHolder, ppList, kTtsNameReadPunctuation, nDigit);
        break;
    case 'd':
        TtsParam_Broadcast(pHolder, ppList, kTtsNameReadPunctuation, 0);
        TtsParam_Broadcast(pHolder, ppList, kTtsNameStyle, 2);
        TtsParam_Broadcast(pHolder, ppList, kTtsNameTextRange, 0);
        TtsParam_Broadcast(pHolder, ppList, kTtsNameNumberStrategy, 0);
        TtsParam_Broadcast(pHolder, ppList, kTtsNameNameReading, 0);
        break;
    case 'e':
        if (bOneDigit) OutputDirect_Broadcast(pHolder, pOut, ppList, kTtsNameSoundEffect, nDigit);
        break;
    case 'f':
        if (bOneDigit) TtsParam_Broadcast(pHolder, ppList, kTtsNameStyle, nDigit);
        break;
    case 'g':
        if (bOneDigit && nDigit >= 1 && nDigit <= 3) {
            TtsParam_Broadcast(pHolder, ppList, kTtsNameLanguage,
                               reinterpret_cast<uintptr_t>(&kMarkLanguages[nDigit - 1]));
        }
        break;
    case 'j':
        if (bOneDigit) TtsParam_Broadcast(pHolder, ppList, kTtsNameTaiwanRules, nDigit);
        break;
    case 'l': {
        if (nLength != kOneDigitMarkBytes) break;
        const u8 x = pText[3];
        const u32 nRange = x == 'a' ? 0x110007u : x == 's' ? 0x10001u : x == 't' ? 0x10005u : x == 'v' ? 0x10002u : 0;
        if (nRange != 0) TtsParam_Broadcast(pHolder, ppList, kTtsNameTextRange, nRange);
        break;
    }
    case 'm':
        if (!bNumber) break;
        if ((nNumber >= 1 && nNumber <= 20) || nNumber == 99) {
            TtsApplyVoiceChange(pHolder, ppList, 0);
            TtsParam_Broadcast(pHolder, ppList, kTtsNameSpeaker,
                               reinterpret_cast<uintptr_t>(TtsSpeaker_Guid(static_cast<u32>(nNumber))));
        } else if (nNumber >= 51 && nNumber <= 55) {
            TtsApplyVoiceChange(pHolder, ppList, static_cast<u8>(nNumber - 50));
        }
        break;
    case 'n':
        if (bOneDigit) TtsParam_Broadcast(pHolder, ppList, kTtsNameNumberStrategy, nDigit);
        break;
    case 'p':
        if (bNumber && nNumber > 0) OutputDirect_Silence(pHolder, pOut, e->pOutputSlot, static_cast<u32>(nNumber));
        break;
    case 'r':
        if (bNumber) TtsParam_Broadcast(pHolder, ppList, kTtsNameNameReading, static_cast<u32>(nNumber));
        break;
    case 's':
        if (bNumber) OutputDirect_Broadcast(pHolder, pOut, ppList, kTtsNameSpeed, signedWord(ControlEngine_ScaleValue(nNumber)));
        break;
    case 't':
        if (bNumber) OutputDirect_Broadcast(pHolder, pOut, ppList, kTtsNamePitch, signedWord(ControlEngine_ScaleValue(nNumber)));
        break;
    case 'v':
        if (bNumber) OutputDirect_Broadcast(pHolder, pOut, ppList, kTtsNameVolume, signedWord(ControlEngine_ScaleValue(nNumber)));
        break;
    case 'w': TtsParam_Broadcast(pHolder, ppList, kTtsNameDisableL3, 0); break;
    case 'y':
        if (bOneDigit) TtsParam_Broadcast(pHolder, ppList, kTtsNameChineseOneReading, nDigit);
        break;
    case 'z':
        if (bOneDigit) TtsParam_Broadcast(pHolder, ppList, kTtsNameProsodyMark, nDigit);
        break;
    default: break;  // other letters are accepted and do nothing
    }
    return -1;
}
