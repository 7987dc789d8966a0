#include "vqttsfront/tts/textparser/kospclmarktts.h"

#include "common/vqerrorcode.h"
#include "common/vqmemory.h"
#include "common/vqres.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"
#include "vqttsfront/tts/textparser/kospclmarktts_english.h"
#include "vqttsfront/tts/textparser/kospclmarktts_matchrule.h"

static constexpr u8 kFullWidthSpace[2] = {0xA1, 0xA1};  // 　
static constexpr u32 kSymbolRun = 3;                    // equal symbols from which a run is dropped

static void normaliserDestroy(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    SpecialMarkNormaliser_Destroy(pHolder, pNorm);
}

static const SpecialMarkNormaliserOps kNormaliserOps = {
    .lpfnDestroy = normaliserDestroy,
    .lpfnRun = SpecialMarkNormaliser_Run,
};

// Opens the rule program, makes it resident and checks it whole.
static u32 openRules(TtsHeapHolder* pHolder, vqResGroup* pGroup, SpecialMarkNormaliser* pNorm)
{
    if (!vqResGroup_HasResource(pGroup, &SpecialMarkRulesId)) return vqErr_InvResource;
    pNorm->pRules = vqResGroup_OpenResource(pGroup, &SpecialMarkRulesId);
    if (pNorm->pRules == nullptr) return vqErr_OutOfMemory;
    ResReader_LoadResident(pNorm->pRules);
    if (pNorm->pRules->pBase == nullptr) return vqErr_OutOfMemory;
    u32 nBytes = pNorm->pRules->nEnd - pNorm->pRules->nStart;
    pNorm->pProgram = pNorm->pRules->pBase;
    pNorm->nProgramBytes = nBytes;
    pNorm->bProgramLittleEndian = pNorm->pRules->bDataLittleEndian;
    u32 nVisited = ((nBytes > 0x10000 ? 0x10000 : nBytes) + 7) / 8 + 1;
    u8* pVisited = static_cast<u8*>(TtsHeap_AllocTemp(pHolder->pHeap, nVisited));
    if (pVisited == nullptr) return vqErr_BufferFull;
    u32 rc = SpecialMarkRules_Check(pNorm->pProgram, nBytes, pNorm->bProgramLittleEndian, pVisited);
    TtsHeap_FreeTemp(pHolder->pHeap, pVisited, nVisited);
    if (rc != 0) return rc;
    pNorm->nRuleCount = pNorm->pProgram[kRuleCountAt];
    SpecialMarkRules_IndexRoots(pNorm);
    return 0;
}

u32 SpecialMarkNormaliser_Create(TtsHeapHolder* pHolder, vqResGroup* pGroup, MixedTextParser* pParser,
                                 MixedSynth* pSynth, vqParamObserver** ppObservers, OutputDirect* pOutputDirect,
                                 SpecialMarkNormaliser** ppNorm)
{
    if (ppNorm == nullptr) return vqErr_InvArg;
    *ppNorm = nullptr;
    if (pHolder == nullptr || pGroup == nullptr || pParser == nullptr || pSynth == nullptr || ppObservers == nullptr ||
        pOutputDirect == nullptr)
        return vqErr_InvArg;
    auto* pNorm = static_cast<SpecialMarkNormaliser*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(SpecialMarkNormaliser)));
    if (pNorm == nullptr) return vqErr_BufferFull;
    vqMemZero(pNorm, sizeof(SpecialMarkNormaliser));
    u32 rc = openRules(pHolder, pGroup, pNorm);
    // The observer's node comes from the work buffer too.
    if (rc == 0 && vqParam_AddObserver(pHolder, ppObservers, SpecialMarkNormaliser_OnParam, pNorm) != 0)
        rc = vqErr_BufferFull;
    if (rc != 0) {
        ResReader_Destroy(pNorm->pRules);
        TtsHeap_Free(pHolder->pHeap, pNorm, sizeof(SpecialMarkNormaliser));
        return rc;
    }
    pNorm->pParser = pParser;
    pNorm->pSynth = pSynth;
    pNorm->ppObservers = ppObservers;
    pNorm->pOutputDirect = pOutputDirect;
    pNorm->pOps = &kNormaliserOps;
    *ppNorm = pNorm;
    return 0;
}

void SpecialMarkNormaliser_Destroy(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    if (pHolder == nullptr || pNorm == nullptr || pNorm->pOps == nullptr) return;
    vqParam_RemoveObserver(pHolder, pNorm->ppObservers);
    ResReader_Destroy(pNorm->pRules);
    pNorm->pOps = nullptr;
    TtsHeap_Free(pHolder->pHeap, pNorm, sizeof(SpecialMarkNormaliser));
}

void SpecialMarkNormaliser_OnParam(void*, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    auto* pNorm = static_cast<SpecialMarkNormaliser*>(pUser);
    if (TtsParam_IsName(nParamId, kTtsNameState)) pNorm->nRunState = static_cast<u32>(nValue);
    else if (TtsParam_IsName(nParamId, kTtsNameLanguage)) {
        pNorm->pLanguage = reinterpret_cast<const LanguageDescriptor*>(nValue);
        pNorm->bEnglishText = 0;  // a language chosen during the run (a mark) holds
    }
    else if (TtsParam_IsName(nParamId, kTtsNameNumberStrategy)) pNorm->nNumberStrategy = static_cast<u8>(nValue);
    else if (TtsParam_IsName(nParamId, kTtsNameTextRange)) pNorm->nTextRange = static_cast<u32>(nValue);
    else if (TtsParam_IsName(nParamId, kTtsNameTextMark)) pNorm->nTextMark = static_cast<u8>(nValue);
}

u8 SpecialMarkNormaliser_ReadLanguage(const SpecialMarkNormaliser* pNorm)
{
    if (pNorm->bEnglishText != 0) return 1;
    return pNorm->pLanguage != nullptr ? pNorm->pLanguage->nReadLanguage : 0;
}

void SpecialMarkNormaliser_Emit(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u8 nType, const u8* pText,
                                u32 nLength)
{
    MixedSynth_Process(pHolder, pNorm->pSynth, nType, pText, nLength);
}

// Runs the rule program over the first token.
static void readByRules(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    SpecialMarkRules_Match(pHolder, pNorm);
    // Without a matching rule the token is consumed unread, so the run
    // always moves on (offset 0 would be the header, not an action list).
    if (pNorm->nConsumed == 0 || pNorm->nActionOffset == 0) {
        pNorm->nConsumed = 1;
        return;
    }
    u8 aList[kRuleActionBytes];
    u32 n = pNorm->pProgram[pNorm->nActionOffset];
    if (n > kRuleActionBytes) n = kRuleActionBytes;  // the load check already refused longer lists
    vqMemCopy(aList, pNorm->pProgram + pNorm->nActionOffset + 1, n);
    SpecialMarkRules_RunActions(pHolder, pNorm, aList, n);
}

// True when the first three tokens are the same symbol.
static bool symbolRun(SpecialMarkNormaliser* pNorm, u32 nTokens)
{
    if (pNorm->tTokens.nCount < nTokens) return false;
    const u8* p0 = TokenManager_Text(pNorm, 0);
    for (u32 i = 0; i < nTokens; i++) {
        if (TokenManager_Class(pNorm, i) != kTokenSymbol || TokenManager_Length(pNorm, i) != 2) return false;
        const u8* p = TokenManager_Text(pNorm, i);
        if (p[0] != p0[0] || p[1] != p0[1]) return false;
    }
    return true;
}

// Reads the first token of the window and sets the consumed count.
static void readFirst(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    u8 nClass = TokenManager_Class(pNorm, 0);
    pNorm->nConsumed = 1;
    if (nClass == kTokenEnd) return;
    if (nClass == kTokenControlMark) {
        SpecialMarkNormaliser_Emit(pHolder, pNorm, 1, TokenManager_Text(pNorm, 0), TokenManager_Length(pNorm, 0));
        return;
    }
    if (symbolRun(pNorm, kSymbolRun)) {
        // A run of three or more is dropped whole: one at a time while a
        // fourth follows, then the last three together.
        pNorm->nConsumed = symbolRun(pNorm, kSymbolRun + 1) ? 1 : kSymbolRun;
        return;
    }
    const u8 nRead = SpecialMarkNormaliser_ReadLanguage(pNorm);
    if (nRead == 1) {
        EnglishModule_Read(pHolder, pNorm);
        return;
    }
    if (nRead != 0) return;  // no other reading language exists: consume the token unread
    if (nClass == kTokenLetters) {
        // A full-width space right behind letters is consumed unread.
        if (pNorm->tTokens.nCount > 1 && TokenManager_Length(pNorm, 1) == 2 &&
            TokenManager_Text(pNorm, 1)[0] == kFullWidthSpace[0] && TokenManager_Text(pNorm, 1)[1] == kFullWidthSpace[1])
            pNorm->tTokens.aClass[pNorm->tTokens.nFirst + 1] = kTokenEnd;
        EnglishModule_Read(pHolder, pNorm);
        return;
    }
    readByRules(pHolder, pNorm);
}

// Whether the window holds an English text: English letters, no Chinese
// character and no control mark (a mark names its own reading). Texts
// without letters (010-12345678) have nothing that makes them English.
static bool englishText(SpecialMarkNormaliser* pNorm)
{
    bool bLetters = false;
    for (u32 i = 0; i < pNorm->tTokens.nCount; i++) {
        const u8 nClass = TokenManager_Class(pNorm, i);
        if (nClass == kTokenChinese || nClass == kTokenControlMark) return false;
        if (nClass == kTokenLetters) bLetters = true;
    }
    return bLetters;
}

// Reads an English text in Chinese reading in English: the normaliser's
// own reading and the synthesizer's (symbols, number routes) for this run
// only. Only the synthesizer is told, not the host: the language stays the
// host's choice.
static void beginEnglishText(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    const LanguageDescriptor* d = pNorm->pLanguage;
    if (d == nullptr || d->nReadLanguage != 0 || !englishText(pNorm)) return;
    pNorm->tEnglishText = {1, d->bChineseEngine, d->nPureEnglish};
    pNorm->bEnglishText = 0xFFFFFFFFu;
    MixedSynth_OnParam(pHolder, pNorm->pSynth, reinterpret_cast<uintptr_t>(kTtsNameLanguage),
                       reinterpret_cast<uintptr_t>(&pNorm->tEnglishText));
}

static u32 endRun(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    const u32 rc = MixedSynth_EndCurrent(pHolder, pNorm->pSynth);
    if (pNorm->bEnglishText != 0) {
        pNorm->bEnglishText = 0;
        MixedSynth_OnParam(pHolder, pNorm->pSynth, reinterpret_cast<uintptr_t>(kTtsNameLanguage),
                           reinterpret_cast<uintptr_t>(pNorm->pLanguage));
    }
    return rc;
}

u32 SpecialMarkNormaliser_Run(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    if (pHolder == nullptr || pNorm == nullptr || pNorm->pOps == nullptr) return vqErr_InvArg;
    MixedTextParser_Reset(pHolder, pNorm->pParser);
    MixedSynth_Begin(pHolder, pNorm->pSynth);
    TokenManager_Reset(pNorm);
    TokenManager& t = pNorm->tTokens;
    pNorm->bEnglishText = 0;
    bool bFirstWindow = true;
    while (true) {
        TokenManager_Fill(pHolder, pNorm);
        // The language is chosen on the first window, which holds a whole
        // command word.
        if (bFirstWindow) beginEnglishText(pHolder, pNorm);
        bFirstWindow = false;
        if (t.nCount == 0) return endRun(pHolder, pNorm);
        // Read while enough context is in the window, or the text has ended.
        while (t.nCount > 0) {
            readFirst(pHolder, pNorm);
            u8 n = pNorm->nConsumed == 0 ? 1 : pNorm->nConsumed;
            TokenManager_Consume(pNorm, n);
            if (t.nCount >= kTokenReadAhead) continue;
            if (t.nCount > 0 && t.bEnded == kEndOfText) continue;
            break;
        }
        if (t.nCount == 0 && t.bEnded == kEndOfText) return endRun(pHolder, pNorm);
    }
}
