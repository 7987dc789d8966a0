#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include "common/vqerrorcode.h"
#include "common/vqmemory.h"
#include "common/vqres.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"
#include "vqttsfront/tts/kernel/kooutputdirect.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"
#include "vqttsfront/tts/kernel/vqtts_input0.h"
#include "vqttsfront/tts/kernel/vqtts_input1.h"
#include "vqttsfront/tts/kernel/vqtts_output.h"
#include "vqttsfront/tts/kernel/vqtts_result.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/kottsenginecontrol.h"
#include "vqttsfront/tts/kernel/kottsenginesymbol.h"
#include "vqttsfront/tts/engine/kt-ce/koceengine.h"
#include "vqttsfront/tts/engine/kt-pe/pureenglish.h"
#include "vqttsfront/tts/textparser/kocodepage.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"
#include "vqttsfront/tts/textparser/kospclmarktts.h"

#include <cstddef>
#include <cstring>

// The code-page table's order.
static const u16 kCodePageOrder[kTtsCodePageCount] = {936, 950, 437, 23456, 65001, 1200, 1201};

bool TtsInstance_IsValid(const TtsInstance* p)
{
    return p != nullptr && vqGuidEqual(&p->tGuid, &TtsInstanceGuid) != 0;
}

void TtsInstance_SetRunError(TtsHeapHolder* pHolder, TtsInstance* pInstance, u16 nError)
{
    pInstance->nRunError = nError;
    TtsParam_Broadcast(pHolder, &pInstance->pObservers, kTtsNameState, 0);
}

// Length of a text given as a byte count, or -1 for "up to the first zero
// byte". False for any other negative count.
static bool textLength(const void* pText, i32 nLength, u32* pnBytes)
{
    if (nLength >= 0) {
        *pnBytes = static_cast<u32>(nLength);
        return true;
    }
    if (nLength != -1) return false;
    const u8* p = static_cast<const u8*>(pText);
    u32 n = 0;
    while (p[n] != 0) n++;
    *pnBytes = n;
    return true;
}

// Stores a memory text for the next run; checks as TtsInputCommand.
static u32 takeText(TtsInstance* p, const void* pText, i32 nLength)
{
    if (pText == nullptr) return TtsErr_NullPointer;
    u32 nBytes = 0;
    if (!textLength(pText, nLength, &nBytes)) return TtsErr_OutOfRange;
    u32 rc = TtsSetParam(p, TtsParam_InputText, reinterpret_cast<uintptr_t>(pText));
    if (rc != 0) return rc;
    return TtsSetParam(p, TtsParam_InputTextLength, nBytes);
}

// Empties the result records (their id bytes are left as they are) before
// a run: every entry that runs a text starts from no words. Only the
// records up to the last run's count and the one at the count can hold
// anything: the instance starts zeroed, the engines write only the record
// at the count (one they leave unfinished stays there), and a merge that
// lowers the count empties the records it gives up.
static void clearResult(TtsInstance* p)
{
    // The four fields end the record, with only padding between them: one
    // 16-byte clear per record instead of four stores.
    static_assert(offsetof(TtsWordRecord, nAlternatives) == kTtsWordIdBytes &&
                  offsetof(TtsWordRecord, nSpare) + sizeof(u32) == sizeof(TtsWordRecord));
    constexpr size_t kTailAt = offsetof(TtsWordRecord, nAlternatives);
    const u32 nUsed = p->nWordCount < kTtsMaxWords ? p->nWordCount + 1u : kTtsMaxWords;
    for (u32 i = 0; i < nUsed; i++)
        std::memset(reinterpret_cast<u8*>(&p->aWords[i]) + kTailAt, 0, sizeof(TtsWordRecord) - kTailAt);
    p->nWordCount = 0;
    p->nWordStatus = TtsWordStatus_Good;
}

// Releases what creation made, newest first, from a whole or a half-built
// instance: each sub-object's destroy pops its own observer and gives its
// records back, so any other order would break both the observer list and
// the heap's stack order.
static void releaseInstance(TtsHeapHolder* pHolder, TtsInstance* p)
{
    if (p->pNormaliser != nullptr) {
        SpecialMarkNormaliser_Destroy(pHolder, p->pNormaliser);
        p->pNormaliser = nullptr;
    }
    if (p->pSynth != nullptr) {
        MixedSynth_Destroy(pHolder, p->pSynth);
        p->pSynth = nullptr;
    }
    for (u32 i = kTtsEngineSlots; i-- > 0;) {
        if (p->apEngines[i] != nullptr) {
            TtsEngine_Destroy(pHolder, p->apEngines[i]);
            p->apEngines[i] = nullptr;
        }
    }
    if (p->pParser != nullptr) {
        MixedTextParser_Destroy(pHolder, p->pParser);
        p->pParser = nullptr;
    }
    for (u32 i = kTtsCodePageCount; i-- > 0;) {
        if (p->aCodePages[i].pObject != nullptr) {
            CodePage_Destroy(pHolder, p->aCodePages[i].pObject);
            p->aCodePages[i].pObject = nullptr;
        }
    }
    if (p->tUnicodeTable.ppObservers != nullptr) UnicodeTable_Uninit(pHolder, &p->tUnicodeTable);
    if (p->pResGroup != nullptr) {
        vqResGroup_Destroy(p->pResGroup);
        p->pResGroup = nullptr;
    }
    if (p->pOutputDirect != nullptr) {
        OutputDirect_Destroy(pHolder, p->pOutputDirect);
        p->pOutputDirect = nullptr;
    }
    // TtsOnParam's node, the oldest, is the last one left.
    if (p->pObservers != nullptr) vqParam_RemoveObserver(pHolder, &p->pObservers);
    (void)vqParam_Uninit(&p->pObservers);  // empty now: every part removed its own node
    // Not an instance any more, whatever stays behind in the caller's buffer.
    p->tGuid = vqResID{};
    TtsHeap_Free(pHolder->pHeap, p, sizeof(TtsInstance));
}

// Makes the sub-objects that read and route the text, in the order their
// destruction must reverse. False when the heap runs out.
static bool createParts(TtsHeapHolder* pHolder, TtsInstance* p)
{
    if (UnicodeTable_Init(pHolder, &p->tUnicodeTable, p->pResGroup, &p->pObservers) != 0) return false;
    TtsInputSlot* pSlot = &p->pInputTable;
    UnicodeTable* pTable = &p->tUnicodeTable;
    CodePageObject** pp = nullptr;
    for (u32 i = 0; i < kTtsCodePageCount; i++) {
        pp = &p->aCodePages[i].pObject;
        switch (p->aCodePages[i].nCodePage) {
        case 936: *pp = CodePageGbk_Create(pHolder, pTable, p->pResGroup, pSlot); break;
        case 950: *pp = CodePageBig5_Create(pHolder, pTable, p->pResGroup, pSlot); break;
        case 437: *pp = CodePageAscii_Create(pHolder, pSlot); break;
        case 23456: *pp = CodePagePhonetic_Create(pHolder, pSlot); break;
        case 65001: *pp = CodePageUtf8_Create(pHolder, pTable, pSlot); break;
        case 1200: *pp = CodePageUnicode_Create(pHolder, pTable, pSlot, 0); break;
        default: *pp = CodePageUnicode_Create(pHolder, pTable, pSlot, 0xFFFFFFFFu); break;
        }
        if (*pp == nullptr) return false;
    }
    p->pParser = MixedTextParser_Create(pHolder, p->pResGroup, pSlot, p->aCodePages, kTtsCodePageCount);
    if (p->pParser == nullptr) return false;

    // The engines. A language front end the instance was not given leaves
    // its engine's slot empty.
    TtsOutputSlot* pOut = &p->pOutputTable;
    ControlEngine* pControl = ControlEngine_Create(pHolder, pOut, p->pOutputDirect, &p->pObservers);
    if (pControl == nullptr) return false;
    p->apEngines[0] = &pControl->tBase;
    SymbolEngine* pSymbol = SymbolEngine_Create(pHolder, pOut, p->pOutputDirect);
    if (pSymbol == nullptr) return false;
    p->apEngines[1] = &pSymbol->tBase;
    if (p->tFrontEnds.pChinese != nullptr) {
        CeEngine* pCe = CeEngine_Create(pHolder, p->pResGroup, pOut, &p->pObservers, p->tFrontEnds.pChinese, p->aWords,
                                        &p->nWordCount, &p->nWordStatus);
        if (pCe == nullptr) return false;
        p->apEngines[2] = &pCe->tBase;
    }
    if (p->tFrontEnds.pEnglish != nullptr) {
        PeEngine* pPe = PeEngine_Create(pHolder, p->pResGroup, pOut, &p->pObservers, p->tFrontEnds.pEnglish, p->aWords,
                                        &p->nWordCount, &p->nWordStatus);
        if (pPe == nullptr) return false;
        p->apEngines[3] = &pPe->tBase;
    }
    p->pSynth = MixedSynth_Create(pHolder, p->apEngines, 4, &p->pObservers);
    return p->pSynth != nullptr;
}

// Makes the special-mark normaliser, the last sub-object: it reads the text
// through the parser and sends its segments to the synthesizer. Returns
// vqErr_InvResource when the rule program is missing or malformed,
// vqErr_BufferFull when the work buffer is too small for it.
static u32 createNormaliser(TtsHeapHolder* pHolder, TtsInstance* p)
{
    return SpecialMarkNormaliser_Create(pHolder, p->pResGroup, p->pParser, p->pSynth, &p->pObservers,
                                        p->pOutputDirect, &p->pNormaliser);
}

u32 TtsCreate(TtsInstance** ppInstance, UserSystemState* pContext, void* pWorkBuffer, u32 nBufferSize,
              const u16* const* ppNames, u32 nNames)
{
    const TtsFrontEnds tBuiltin = {CeFrontEnd_Builtin, EnglishFront_Builtin};
    return TtsCreateWithFrontEnds(ppInstance, pContext, pWorkBuffer, nBufferSize, ppNames, nNames, &tBuiltin);
}

u32 TtsCreateWithFrontEnds(TtsInstance** ppInstance, UserSystemState* pContext, void* pWorkBuffer, u32 nBufferSize,
                           const u16* const* ppNames, u32 nNames, const TtsFrontEnds* pFrontEnds)
{
    if (ppInstance == nullptr) return TtsErr_NullPointer;
    *ppInstance = nullptr;
    if (pWorkBuffer == nullptr) return TtsErr_NullPointer;
    if (nBufferSize < sizeof(TtsInstance)) return TtsErr_BufferTooSmall;

    // The heap and its holder over the whole buffer. A buffer that passes
    // the size check may still be too small for the heap's own records and
    // the instance: every allocation is checked.
    TtsHeapHolder* pHolder = nullptr;
    if (TtsHeapHolder_Create(&pHolder, pWorkBuffer, nBufferSize) != 0) return TtsErr_BufferTooSmall;
    pHolder->bVoiceChanged = 0;
    pHolder->aVoiceScale[0] = 1024;
    pHolder->aVoiceScale[1] = 128;
    pHolder->aVoiceScale[2] = 1024;
    pHolder->aVoiceScale[3] = 128;

    TtsInstance* p = static_cast<TtsInstance*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(TtsInstance)));
    if (p == nullptr) return TtsErr_BufferTooSmall;
    vqMemZero(p, sizeof(TtsInstance));
    p->tGuid = TtsInstanceGuid;
    p->pWorkBuffer = pWorkBuffer;
    p->nWorkBufferSize = nBufferSize;
    p->nUser = 0;
    if (pFrontEnds != nullptr) p->tFrontEnds = *pFrontEnds;
    p->pInputTable = TtsInput_MemoryTable();
    p->pOutputTable = TtsOutput_Table();
    p->nTimbreRatio = 128;
    p->nCodePage = 936;
    for (u32 i = 0; i < kTtsCodePageCount; i++) p->aCodePages[i].nCodePage = kCodePageOrder[i];

    // The instance's own observer is the oldest, so it hears every broadcast
    // after all the sub-objects.
    vqParam_Init(&p->pObservers);
    if (vqParam_AddObserver(pHolder, &p->pObservers, TtsOnParam, p) != 0) {
        releaseInstance(pHolder, p);
        return TtsErr_BufferTooSmall;
    }
    p->pOutputDirect = OutputDirect_Create(pHolder, &p->pObservers);
    if (p->pOutputDirect == nullptr) {
        releaseInstance(pHolder, p);
        return TtsErr_BufferTooSmall;
    }
    u32 rc = vqResGroup_Create(pContext, ppNames, nNames, &p->pResGroup);
    if (rc != 0 || p->pResGroup == nullptr) {
        releaseInstance(pHolder, p);
        return rc != 0 ? (rc & 0xFFFF) : static_cast<u32>(TtsErr_Failed);
    }

    if (!createParts(pHolder, p)) {
        releaseInstance(pHolder, p);
        return TtsErr_BufferTooSmall;
    }
    rc = createNormaliser(pHolder, p);
    if (rc != 0) {
        releaseInstance(pHolder, p);
        return rc == vqErr_BufferFull ? static_cast<u32>(TtsErr_BufferTooSmall) : rc;
    }

    // The defaults, to every sub-object.
    vqParamObserver* const* ppList = &p->pObservers;
    TtsParam_Broadcast(pHolder, ppList, kTtsNameLanguage, reinterpret_cast<uintptr_t>(&TtsLanguageDescriptors[0]));
    TtsParam_Broadcast(pHolder, ppList, kTtsNameStyle, 2);
    TtsParam_Broadcast(pHolder, ppList, kTtsNameOutputVoice, static_cast<uintptr_t>(-1));
    TtsParam_Broadcast(pHolder, ppList, kTtsNameTextMark, 1);
    TtsParam_Broadcast(pHolder, ppList, kTtsNameTimbre, 0);
    TtsParam_Broadcast(pHolder, ppList, kTtsNameVolume, 32767);
    TtsParam_Broadcast(pHolder, ppList, kTtsNameState, 1);

    // The first speaker whose data the resource files hold; it stands until
    // the default speaker is set below.
    for (u32 i = 0; i < kTtsSpeakerCount; i++) {
        vqResGroup* pSpeaker = vqResGroup_SubGroup(p->pResGroup, &TtsSpeakerGuids[i]);
        if (pSpeaker == nullptr) continue;
        TtsParam_Broadcast(pHolder, ppList, kTtsNameSpeaker, reinterpret_cast<uintptr_t>(&TtsSpeakerGuids[i]));
        vqResGroup_Destroy(pSpeaker);
        break;
    }

    p->pHolder = pHolder;
    rc = TtsSetParam(p, TtsParam_Language, 1);
    if (rc == 0) rc = TtsSetParam(p, TtsParam_Speaker, kTtsDefaultSpeaker);
    if (rc == 0) rc = TtsSetParam(p, TtsParam_TextRange, 0);
    if (rc != 0) {
        releaseInstance(pHolder, p);
        return rc;
    }
    *ppInstance = p;
    return 0;
}

u32 TtsDestroy(TtsInstance* pInstance)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    // Destroying from a callback of a run would pull the instance from under
    // the run.
    if (pInstance->bBusy != 0) return TtsErr_Busy;
    releaseInstance(pInstance->pHolder, pInstance);
    return 0;
}

// --- Input, run and result ---

u32 TtsIsBusy(TtsInstance* pInstance)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    return pInstance->bBusy != 0 ? 0u : static_cast<u32>(TtsErr_Busy);
}

u32 TtsInputCommand(TtsInstance* pInstance, const void* pText, i32 nLength, u32)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    TtsInstance* p = pInstance;
    // A run that is under way keeps its text and its records.
    if (p->bBusy != 0) return TtsErr_Busy;
    if (pText == nullptr) return TtsErr_NullPointer;
    if (nLength < -1) return TtsErr_OutOfRange;

    clearResult(p);
    const u32 rc = takeText(p, pText, nLength);
    if (rc != 0) return rc;
    return TtsRun(p) != 0 ? static_cast<u32>(TtsErr_Failed) : 0u;
}

u32 TtsRun(TtsInstance* pInstance)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    TtsInstance* p = pInstance;
    if (p->bBusy != 0) return TtsErr_Busy;
    p->bBusy = 0xFFFFFFFFu;
    // Every run reads its input from the start.
    MixedTextParser_Reset(p->pHolder, p->pParser);
    p->nRunError = 0;
    // The normaliser reads the whole input and drives the engines that fill
    // the word records; host failures on the way land in nRunError.
    (void)SpecialMarkNormaliser_Run(p->pHolder, p->pNormaliser);
    if (p->nRunError == 0 && p->pOutputDirect != nullptr) {
        (void)OutputDirect_EndOfOutput(p->pHolder, p->pOutputDirect, 0);  // reports -1, nothing to check
    }
    p->bBusy = 0;
    return p->nRunError;
}

u32 TtsRunText(TtsInstance* pInstance, const void* pText, i32 nLength)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    if (pInstance->bBusy != 0) return TtsErr_Busy;
    if (pText == nullptr) return TtsErr_NullPointer;
    if (nLength < -1) return TtsErr_OutOfRange;
    u32 rc = TtsSetParam(pInstance, TtsParam_InputMode, 0);
    if (rc != 0) return rc;
    rc = takeText(pInstance, pText, nLength);
    if (rc != 0) return rc;
    clearResult(pInstance);
    return TtsRun(pInstance);
}

u32 TtsRunInputCallback(TtsInstance* pInstance)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    if (pInstance->bBusy != 0) return TtsErr_Busy;
    const u32 rc = TtsSetParam(pInstance, TtsParam_InputMode, 1);
    if (rc != 0) return rc;
    clearResult(pInstance);
    return TtsRun(pInstance);
}

u32 TtsGetHmmIdResult(TtsInstance* pInstance, u8* pBuffer, u32* pnLength)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    if (pnLength == nullptr) return TtsErr_NullPointer;
    if (pBuffer == nullptr) {
        *pnLength = 0;
        return TtsErr_NullPointer;
    }
    TtsInstance* p = pInstance;
    if (p->nWordStatus != TtsWordStatus_Good) {
        *pnLength = 0;
        return p->nWordStatus == TtsWordStatus_PhoneOutOfRange ? TtsErr_PhoneOutOfRange : TtsErr_WordOverflow;
    }
    return TtsResult_Next(p->aWords, p->nWordCount, pBuffer, pnLength);
}

i32 TtsBumpCodePair(u8* p)
{
    if (p == nullptr || p[1] != 23) return 0;
    if (p[0] != '7' && p[0] != 'w' && p[0] != 'm' && p[0] != 'F') return 0;
    p[0] = static_cast<u8>(p[0] + 2);
    return -1;
}
