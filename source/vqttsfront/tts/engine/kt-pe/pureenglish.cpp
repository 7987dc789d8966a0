/*
 * Gathers English words and hyphens into a sentence buffer, runs the front end over it, and
 * renumbers the phones of the words this adds. PeEngine_Create sets up the engine, which learns
 * the language through PeEngine_OnParam and bids for text in PeEngine_Score. A session must be
 * given its work area by sessionBegin before it is fed; sessionEnd writes what is still waiting.
 * Sessions append to word records, a count and a status that belong to the engine's creator, so
 * they share them.
 */
#include "vqttsfront/tts/engine/kt-pe/pureenglish.h"

#include "common/vqmemory.h"
#include "common/vqres.h"
#include "vqttsfront/tts/engine/kt-pe/dictionary.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

// Only the presence of this resource is tested, in PeEngine_SpeakerHasMarker; its content is not
// read.
const vqResID PeSubPackMarker = {0xF2F9558C, 0x4C2C, 0x4326, {0xB4, 0x83, 0x72, 0x34, 0x30, 0xB3, 0x0C, 0xB1}};

// The sentence keeps room for its closing space and terminator.
static constexpr u32 kSentenceTextMax = kPeSentenceBytes - 2;

void PeSession_WriteWords(TtsHeapHolder* pHolder, PeSession* s)
{
    // Without a work area this returns before nSentence is cleared, which is why PeSession_Feed
    // clears it again after the call.
    if (s->nSentence == 0 || s->pWork == nullptr) return;
    // Words before nFirst were renumbered by earlier calls. Doing them twice would find ids above
    // 47 and report them as out of range.
    const u32 nFirst = *s->pnWordCount;
    // The front end recognises a whole word by the space after it, so the last word needs one too.
    // With nSentence at most 254, the space and the NUL land at 254 and 255 at the latest.
    s->aSentence[s->nSentence] = ' ';
    s->aSentence[s->nSentence + 1] = 0;
    s->nSentence = 0;
    s->pEngine->pFrontOps->lpfnRun(pHolder, s->pFront, s->pWork, s->aSentence, 0, s->pWords, s->pnWordCount,
                                   s->pnWordStatus, s);
    // On any other status the new words keep the front end's own phone numbers.
    if (*s->pnWordStatus != TtsWordStatus_Good) return;
    const u32 nCount = *s->pnWordCount <= kTtsMaxWords ? *s->pnWordCount : kTtsMaxWords;
    for (u32 i = nFirst; i < nCount; i++) {
        TtsWordRecord* r = &s->pWords[i];
        const u32 nLength = r->nLength <= kTtsWordIdBytes ? r->nLength : kTtsWordIdBytes;
        for (u32 j = 0; j < nLength; j++) {
            const u8 id = r->aIds[j];
            // Zero separates alternative readings and must be handled before the offset, which
            // would turn it into 80.
            if (id == 0) {
                r->aIds[j] = kTtsPhoneSeparator;
            } else if (id <= kPeMaxPhone) {
                r->aIds[j] = static_cast<u8>(id + kPePhoneOffset);
            } else {
                *s->pnWordStatus = TtsWordStatus_PhoneOutOfRange;
                // The ids before the bad one are already renumbered, the rest are not.
                return;
            }
        }
    }
}

// Checks no bounds: callers first make sure that nSentence + n is at most kSentenceTextMax.
static void appendBytes(PeSession* s, const u8* p, u32 n)
{
    for (u32 i = 0; i < n; i++) s->aSentence[s->nSentence + i] = static_cast<char>(p[i]);
    s->nSentence += n;
}

// Returns -1 when the piece is dealt with, even if its text was dropped, and 0 when this session
// does not take it.
i32 PeSession_Feed(TtsHeapHolder* pHolder, TtsSession* pSession, u8 nType, const u8* pText, u32 nLength)
{
    PeSession* s = reinterpret_cast<PeSession*>(pSession);
    if (nType == Segment_English) {
        if (nLength == 0 || nLength >= kPeSentenceBytes || pText == nullptr) return -1;
        static const u8 kSpace = ' ';
        // A word right after a hyphen continues the hyphenated word.
        const bool bJoined = s->nSentence > 0 && s->aSentence[s->nSentence - 1] == '-';
        // Feeding "x", a hyphen and "ray" gives "x-ray", which the front end can then look up as
        // one word.
        if (bJoined && s->nSentence + nLength <= kSentenceTextMax) {
            // nothing between the hyphen and the word
        } else if (s->nSentence + 1 + nLength <= kSentenceTextMax) {
            // The first word gets a space as well, so "good" and "day" become " good day"; the
            // front end skips the leading one.
            appendBytes(s, &kSpace, 1);
        } else {
            PeSession_WriteWords(pHolder, s);
            s->nSentence = 0;
        }
        // A word that cannot fit even an empty sentence is dropped.
        if (s->nSentence + nLength <= kSentenceTextMax) appendBytes(s, pText, nLength);
        return -1;
    }
    // Two symbols are taken, one as a space and one as a hyphen, judged by their first two bytes.
    // Others return 0 and leave the sentence untouched.
    if (nType == Segment_Symbol && nLength >= 2 && pText != nullptr) {
        u8 c = 0;
        if (pText[0] == 0xA1 && pText[1] == 0xA1) c = ' ';
        if (pText[0] == 0xA3 && pText[1] == 0xAD) c = '-';
        if (c == 0) return 0;
        if (s->nSentence + 1 > kSentenceTextMax) {
            PeSession_WriteWords(pHolder, s);
            s->nSentence = 0;
        }
        appendBytes(s, &c, 1);
        return -1;
    }
    return 0;
}

static void sessionBegin(TtsHeapHolder*, TtsSession* pSession, void* pWork, u32 nWork)
{
    PeSession* s = reinterpret_cast<PeSession*>(pSession);
    // A work area that is too small counts as none: text is still accepted, but no words are
    // written.
    s->pWork = nWork >= sizeof(EnglishWorkRecord) ? static_cast<EnglishWorkRecord*>(pWork) : nullptr;
    s->nSentence = 0;
    if (s->pWork == nullptr) return;
    s->pWork->pTextCursor = nullptr;
    s->pWork->nPhones = 0;
    s->pWork->nSyllables = 0;
    s->pWork->nWords = 0;
}

static void sessionEnd(TtsHeapHolder* pHolder, TtsSession* pSession)
{
    PeSession_WriteWords(pHolder, reinterpret_cast<PeSession*>(pSession));
}

static u32 sessionBytes(const EnglishFrontOps* pOps)
{
    // Rounds up to a multiple of 8 so the front end's record behind the session starts aligned;
    // 609 bytes would become 616.
    const u32 nHead = (sizeof(PeSession) + 7u) & ~7u;
    return nHead + pOps->nFrontBytes;
}

static void sessionDestroy(TtsHeapHolder* pHolder, TtsSession* pSession)
{
    PeSession* s = reinterpret_cast<PeSession*>(pSession);
    const EnglishFrontOps* pOps = s->pEngine->pFrontOps;
    // The front end's record lies inside the session's block, so it is closed before the block is
    // freed. The engine must still exist here, as it supplies the operations and the size.
    pOps->lpfnClose(pHolder, s->pFront);
    TtsHeap_Free(pHolder->pHeap, s, sessionBytes(pOps));
}

static const TtsSessionOps kSessionOps = {sessionDestroy, sessionBegin, PeSession_Feed, sessionEnd};

static TtsSession* engineNewSession(TtsHeapHolder* pHolder, TtsEngine* pEngine)
{
    PeEngine* e = reinterpret_cast<PeEngine*>(pEngine);
    const u32 nBytes = sessionBytes(e->pFrontOps);
    PeSession* s = static_cast<PeSession*>(TtsHeap_Alloc(pHolder->pHeap, nBytes));
    if (s == nullptr) return nullptr;
    vqMemZero(s, nBytes);
    s->tBase.pOps = &kSessionOps;
    s->pEngine = e;
    // Counting back from the end of the block by nFrontBytes gives the first byte after the
    // rounded session.
    s->pFront = reinterpret_cast<EnglishFront*>(reinterpret_cast<u8*>(s) + nBytes - e->pFrontOps->nFrontBytes);
    s->pWords = e->pWords;
    s->pnWordCount = e->pnWordCount;
    s->pnWordStatus = e->pnWordStatus;
    e->pFrontOps->lpfnOpen(pHolder, s->pFront, e->pGroup);
    return &s->tBase;
}

u8 PeEngine_Score(TtsHeapHolder*, TtsEngine* pEngine, u8 nQuery, u32 nValue)
{
    const PeEngine* e = reinterpret_cast<const PeEngine*>(pEngine);
    // English text in mixed text (1) and in pure-English mode (2) alike.
    if (nQuery == TtsQuery_English) {
        // The language pointer stays null until a language parameter arrives, so the engine scores
        // 0 for English until then.
        return e->bDictionary != 0 && e->pLanguage != nullptr && e->pLanguage->nPureEnglish != 0 ? 3 : 0;
    }
    // Accepts values from 0x110000 to 0x11FFFF.
    if (nQuery == TtsQuery_TextRange) return nValue >> 16 == 17 ? 3 : 0;
    return 0;
}

static void engineDestroy(TtsHeapHolder* pHolder, TtsEngine* pEngine)
{
    PeEngine* e = reinterpret_cast<PeEngine*>(pEngine);
    // Comes before the free, because PeEngine_OnParam writes through the engine pointer.
    vqParam_RemoveObserver(pHolder, e->ppObservers);
    TtsHeap_Free(pHolder->pHeap, e, sizeof(PeEngine));
}

static const TtsEngineOps kEngineOps = {engineDestroy, PeEngine_Score, engineNewSession};

PeEngine* PeEngine_Create(TtsHeapHolder* pHolder, vqResGroup* pGroup, TtsOutputSlot* pOutputSlot,
                          vqParamObserver** ppObservers, const EnglishFrontOps* pFrontOps, TtsWordRecord* pWords,
                          u8* pnWordCount, u32* pnWordStatus)
{
    if (pFrontOps == nullptr || ppObservers == nullptr) return nullptr;
    PeEngine* e = static_cast<PeEngine*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(PeEngine)));
    if (e == nullptr) return nullptr;
    vqMemZero(e, sizeof(PeEngine));
    e->tBase.pOps = &kEngineOps;
    e->bDictionary = EnglishDictionary_Probe(pHolder, pGroup) != 0 ? 0xFFFFFFFFu : 0;
    e->pGroup = pGroup;
    e->pOutputSlot = pOutputSlot;
    e->ppObservers = ppObservers;
    e->pFrontOps = pFrontOps;
    e->pWords = pWords;
    e->pnWordCount = pnWordCount;
    e->pnWordStatus = pnWordStatus;
    // Registered last, so the callback is only ever given a filled engine and a failure has just
    // one block to give back.
    if (vqParam_AddObserver(pHolder, ppObservers, PeEngine_OnParam, e) != 0) {
        TtsHeap_Free(pHolder->pHeap, e, sizeof(PeEngine));
        return nullptr;
    }
    return e;
}

void PeEngine_OnParam(void*, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    if (TtsParam_IsName(nParamId, kTtsNameLanguage)) {
        // Keeps the pointer, not a copy, so the descriptor must stay valid while the engine uses
        // it.
        static_cast<PeEngine*>(pUser)->pLanguage = reinterpret_cast<const LanguageDescriptor*>(nValue);
    }
}

i32 PeEngine_SpeakerHasMarker(TtsHeapHolder*, vqResGroup* pGroup, const vqResID* pSpeaker)
{
    if (pGroup == nullptr || pSpeaker == nullptr) return 0;
    vqResGroup* pSub = vqResGroup_SubGroup(pGroup, pSpeaker);
    if (pSub == nullptr) return 0;
    ResReader* pMarker = vqResGroup_OpenResource(pSub, &PeSubPackMarker);
    const i32 bFound = pMarker != nullptr ? -1 : 0;
    // The reader is released before the sub-group it was opened from.
    if (pMarker != nullptr) ResReader_Destroy(pMarker);
    vqResGroup_Destroy(pSub);
    return bFound;
}
