/*
 * Turns the mixed synthesizer's text segments into Chinese word records through the front-end
 * table. Parameter broadcasts update the engine, and its sessions read those settings as they
 * work. Feed sorts each segment by type and collects text through AddText, which calls FlushWords
 * when the front end takes no more. FlushWords ends the pending sentence, post-processes the new
 * records and resets the segment state. A session needs begin, which supplies the work area,
 * before it accepts text, and end, which writes what is still pending. The engine, its sessions
 * and the front end share one record array, count and status.
 */
#include "vqttsfront/tts/engine/kt-ce/koceengine.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/engine/kt-ce/koceinline.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/vlib/konumtrans.h"

#include <limits>

// Mandarin phone pair {initial, final} of each kana trail byte A1 .. F6;
// hiragana and katakana share them.
static const u8 kKanaPhonePairs[0xF6 - 0xA1 + 1][2] = {
    {0, 22},  {0, 22},  {0, 26},  {0, 26},  {0, 27},  {0, 27},  {0, 60},  {0, 60},  {0, 32},  {0, 32},   // A1-AA
    {17, 22}, {16, 22}, {17, 26}, {16, 26}, {17, 27}, {16, 27}, {17, 60}, {16, 60}, {17, 32}, {16, 32},  // AB-B4
    {3, 22},  {1, 22},  {3, 26},  {1, 26},  {3, 27},  {1, 27},  {3, 60},  {1, 60},  {3, 32},  {1, 32},   // B5-BE
    {15, 22}, {14, 22}, {15, 26}, {14, 26}, {15, 27}, {15, 27}, {14, 27}, {15, 60}, {14, 60}, {15, 32},  // BF-C8
    {14, 32}, {20, 22}, {20, 26}, {20, 27}, {20, 60}, {20, 32}, {18, 22}, {11, 22}, {12, 22}, {18, 26},  // C9-D2
    {11, 26}, {12, 26}, {18, 27}, {11, 27}, {12, 27}, {18, 60}, {11, 60}, {12, 60}, {18, 32}, {11, 32},  // D3-DC
    {12, 32}, {19, 22}, {19, 26}, {19, 27}, {19, 60}, {19, 32}, {0, 56},  {0, 56},  {0, 34},  {0, 34},   // DD-E6
    {0, 64},  {0, 64},  {10, 22}, {10, 26}, {10, 27}, {10, 60}, {10, 32}, {0, 58},  {0, 58},  {0, 31},   // E7-F0
    {0, 59},  {0, 24},  {0, 62},  {0, 28},  {17, 22}, {17, 60},                                          // F1-F6
};

// Symbols inside Chinese text that are dropped without ending it: quotation
// marks, primes and brackets.
static bool isQuoteSymbol(u8 nLead, u8 nTrail)
{
    // The two bytes form one big-endian code, so A3 A7 is compared as 0xA3A7 and neighbouring
    // symbols can be tested as ranges.
    const u32 c = static_cast<u32>(nLead) << 8 | nTrail;
    return c == 0xA1E4 || c == 0xA3A7 || c == 0xA1E5 || c == 0xA3A2 || (c >= 0xA1AE && c <= 0xA1B1) ||
           (c >= 0xA1B8 && c <= 0xA1BB) || (c >= 0xA6E8 && c <= 0xA6EB) || (c >= 0xA1B4 && c <= 0xA1B7) ||
           (c >= 0xA6E4 && c <= 0xA6E7) || c == 0xA1B3 || c == 0xA3A9 || c == 0xA6E1 || c == 0xA977;
}

static const u8 kAh[2] = {0xB0, 0xA1};  // 啊, the placeholder a kana's reading is fixed on

const u8* CeSession_KanaPhones(u8 nTrail)
{
    // The check keeps the subtraction inside the table: A1 gives row 0, A4 gives row 3 with the
    // pair 0, 26, and F6 gives the last row.
    if (nTrail < 0xA1 || nTrail > 0xF6) return nullptr;
    return kKanaPhonePairs[nTrail - 0xA1];
}

// Rebuilds the id list in a local buffer and copies it back, because the separators shift every
// alternative after the first. With 2 alternatives and 8 ids, the result is 4 ids, 255, 4 ids, and
// nLength becomes 9. On an error the record is left as it was.
u32 CeSession_SeparateAlternatives(TtsWordRecord* r)
{
    const u32 nAlts = r->nAlternatives;
    const u32 nLength = r->nLength;
    if (nAlts == 0 || nLength > kTtsWordIdBytes) return TtsWordStatus_WordTooLong;
    // The ids are checked before separators go in, since 255 itself is above the limit. A record
    // that already holds separators would therefore be refused if it came through here again.
    for (u32 i = 0; i < nLength; i++) {
        if (r->aIds[i] > kCeMaxIdValue) return TtsWordStatus_PhoneOutOfRange;
    }
    if (nAlts == 1) return TtsWordStatus_Good;
    // The separators must fit the record's 128 bytes too.
    if (nLength + nAlts - 1 > kTtsWordIdBytes) return TtsWordStatus_WordTooLong;
    const u32 nEach = nLength / nAlts;
    u8 aIds[kTtsWordIdBytes];
    u32 n = 0;
    for (u32 a = 0; a < nAlts; a++) {
        if (a != 0) aIds[n++] = kTtsPhoneSeparator;
        const u32 nFrom = a * nEach;
        // The last alternative runs to the end of the list and so takes any remainder: 9 ids in 2
        // alternatives split into 4 and 5. No id is lost to the rounding of nEach.
        const u32 nTo = a + 1 == nAlts ? nLength : nFrom + nEach;
        for (u32 i = nFrom; i < nTo; i++) aIds[n++] = r->aIds[i];
    }
    vqMemCopy(r->aIds, aIds, n);
    r->nLength = n;
    return TtsWordStatus_Good;
}

// --- Session ---

static CeFrontEndOps const* opsOf(CeSession* s) { return s->pEngine->pFrontOps; }

// The front end reports through the segment's own copies of these pointers, so they must be in
// place before it is called. Setting them again costs nothing and changes no pending text.
static void setResultPointers(CeSession* s)
{
    CeSegment* g = &s->pWork->tSegment;
    g->pWords = s->pWords;
    g->pnWordCount = s->pnWordCount;
    g->pnWordStatus = s->pnWordStatus;
}

// Closes the pending sentence, then brings the records up to the form the caller expects. A bad
// status returns before the reset and leaves nPostProcessed unchanged, so callers must look at the
// status before they add more text.
void CeSession_FlushWords(TtsHeapHolder* pHolder, CeSession* s, u32)
{
    if (s->pWork == nullptr) return;
    CeWorkArea* w = s->pWork;
    setResultPointers(s);
    // The sentence is ended only when something is pending, but the loop below runs either way,
    // because the z mark in Feed ends a sentence without post-processing its records.
    if (w->tSegment.nSyllableCount != 0 || w->tSegment.nBufferEnd != 0) {
        opsOf(s)->lpfnEndSentence(pHolder, s->pFront, &w->tSegment, &w->tSentence, s->pEngine->bProsodyMark, 0);
    }
    if (*s->pnWordStatus != TtsWordStatus_Good) return;
    // Every record the front end appended since the last time, also those
    // it wrote when a run was closed, is post-processed exactly once.
    const u32 nCount = *s->pnWordCount <= kTtsMaxWords ? *s->pnWordCount : kTtsMaxWords;
    for (u32 i = s->nPostProcessed; i < nCount; i++) {
        const u32 nStatus = CeSession_SeparateAlternatives(&s->pWords[i]);
        if (nStatus != TtsWordStatus_Good) {
            *s->pnWordStatus = nStatus;
            return;
        }
    }
    s->nPostProcessed = static_cast<u8>(nCount);
    opsOf(s)->lpfnReset(&w->tSegment, &w->tSentence);
}

// Each pass offers what is left and moves on by the bytes taken. If text remains, the pending
// words are written to make room and the rest is offered again. Text still refused by the emptied
// buffer is dropped, as is the rest after a bad status.
void CeSession_AddText(TtsHeapHolder* pHolder, CeSession* s, u8 nKind, const u8* pText, u32 nLength)
{
    if (s->pWork == nullptr) return;
    bool bAfterFlush = false;
    for (;;) {
        // This stands inside the loop because a flush ends by resetting the segment, and the next
        // append needs the result pointers again.
        setResultPointers(s);
        u32 n = opsOf(s)->lpfnAppend(pHolder, s->pFront, &s->pWork->tSegment, nKind, pText, nLength);
        // The clamp keeps nLength from wrapping below zero if the call reports more bytes than it
        // was offered.
        if (n > nLength) n = nLength;
        pText += n;
        nLength -= n;
        // The test comes after the append, so a call with length 0 still reaches the front end
        // once. The break kind depends on this.
        if (nLength == 0) return;
        // Nothing taken right after the words were written: more flushing
        // would not help.
        if (n == 0 && bAfterFlush) return;
        CeSession_FlushWords(pHolder, s, 0);
        if (*s->pnWordStatus != TtsWordStatus_Good) return;
        bAfterFlush = true;
    }
}

// Has two paths. Fewer than 5 or more than 63 digits are read as plain text in chunks; 5 to 63 are
// read in groups with pauses. Either way the last piece stays pending, so text that follows can
// join it.
void CeSession_ReadDigits(TtsHeapHolder* pHolder, CeSession* s, const u8* pDigits, u32 n, u32 bYao)
{
    if (s->pWork == nullptr) return;
    // A digit becomes one two-byte character, so a full chunk of 63 digits gives 126 bytes,
    // exactly the size of the segment buffer.
    u8 aText[2 * kCeDigitChunk];
    if (n < kCePhoneDigitsMin || n > kCeDigitChunk) {
        if (s->pWork->tSegment.nBufferEnd + n > kCeDigitChunk) CeSession_FlushWords(pHolder, s, 0);
        // Full chunks are written at once because each can fill the buffer. For 130 digits the
        // loop handles 63 and 63, and the last 4 are added below without a flush.
        while (n > kCeDigitChunk) {
            u32 nRoom = sizeof(aText);
            (void)NumTrans_ChineseDigits(pDigits, kCeDigitChunk, aText, &nRoom, bYao);  // room is exact
            CeSession_AddText(pHolder, s, kCeKindChinese, aText, nRoom);
            CeSession_FlushWords(pHolder, s, 0);
            pDigits += kCeDigitChunk;
            n -= kCeDigitChunk;
        }
        // The room is both input and output, so it is set afresh before each conversion; the value
        // left from the last chunk is a text length.
        u32 nRoom = sizeof(aText);
        (void)NumTrans_ChineseDigits(pDigits, n, aText, &nRoom, bYao);
        CeSession_AddText(pHolder, s, kCeKindChinese, aText, nRoom);
        return;
    }
    // A telephone-style number: read in its groups, a short pause between.
    CeSession_FlushWords(pHolder, s, 0);
    u32 nRoom = sizeof(aText);
    (void)NumTrans_ChineseDigits(pDigits, n, aText, &nRoom, bYao);
    u8 aGroups[kNumTransMaxPhoneGroups];
    const u32 nGroups = NumTrans_PhoneGroups(aText, nRoom, aGroups, kNumTransMaxPhoneGroups);
    u32 nOffset = 0;
    for (u32 i = 0; i < nGroups && nOffset < nRoom; i++) {
        if (i != 0) {
            // The group before is closed first, so that the pause falls between two finished
            // pieces and not inside pending text.
            CeSession_FlushWords(pHolder, s, 0);
            TtsOutput_Silence(pHolder, s->pEngine->pOutputSlot, kCeGroupPauseMs);
        }
        // A group counts digits while the text counts bytes. Groups of 3, 4 and 4 over 11 digits
        // take 6, 8 and 8 of the 22 bytes. The clamp stops a group that reaches past the end.
        u32 nBytes = 2u * aGroups[i];
        if (nBytes > nRoom - nOffset) nBytes = nRoom - nOffset;
        CeSession_AddText(pHolder, s, kCeKindChinese, aText + nOffset, nBytes);
        nOffset += nBytes;
    }
    // Digits no group took are still read.
    if (nOffset < nRoom) {
        // With an offset of 0 no group was added, and the flush before the conversion has already
        // emptied the buffer.
        if (nOffset != 0) CeSession_FlushWords(pHolder, s, 0);
        CeSession_AddText(pHolder, s, kCeKindChinese, aText + nOffset, nRoom - nOffset);
    }
}

void CeSession_ReadNumber(TtsHeapHolder* pHolder, CeSession* s, const u8* pDigits, u32 n)
{
    if (s->pWork == nullptr) return;
    // Reserves 4 bytes of text per input character. At 32 characters this is 128, above the 126 of
    // the buffer even when it is empty, so longer input always enters this branch and goes to
    // ReadDigits. That is what keeps n within the size of aText below.
    if (s->pWork->tSegment.nBufferEnd + 4 * n > kCeSegmentBufferBytes) {
        CeSession_FlushWords(pHolder, s, 0);
        if (n > kCeNumberDigitsMax) {
            CeSession_ReadDigits(pHolder, s, pDigits, n, 0);
            return;
        }
    }
    u8 aText[4 * kCeNumberDigitsMax];
    u32 nLength = sizeof(aText);
    if (NumTrans_ChineseNumber(pDigits, n, aText, &nLength) == 0) return;
    CeSession_AddText(pHolder, s, kCeKindChinese, aText, nLength);
}

// Adds 啊 and fixes the kana's reading on it.
static void addKana(TtsHeapHolder* pHolder, CeSession* s, const u8* pKana)
{
    // The placeholder makes the front end open a Chinese run and give the kana a character
    // position. The segment fields are read only afterwards, since AddText may have flushed and
    // moved them.
    CeSession_AddText(pHolder, s, kCeKindChinese, kAh, 2);
    CeSegment* g = &s->pWork->tSegment;
    const u8* pPair = CeSession_KanaPhones(pKana[1]);
    // Without a reading, or when the placeholder is not at the end of an open Chinese run, there
    // is no position to fix and nothing is overwritten.
    if (pPair == nullptr || g->nKind != kCeKindChinese || g->nBufferEnd < g->nRunStart + 2) return;
    // Index of the last character in the open run. With a run start of 4 and a buffer end of 10, j
    // is 2, so the syllable is nSyllableCount + 2 and its phone pair starts at nPhoneEnd + 4.
    const u32 j = (g->nBufferEnd - g->nRunStart) / 2u - 1;
    const u32 k = g->nSyllableCount + j;
    const u32 nPhone = g->nPhoneEnd + 2 * j;
    if (k >= kCeMaxSyllables || k >= kCeSentenceRecords - kCeBoundaryRecords || nPhone + 1 >= kCePhoneAreaBytes) return;
    g->pBuffer[g->nBufferEnd - 2] = pKana[0];
    g->pBuffer[g->nBufferEnd - 1] = pKana[1];
    g->pPhones[nPhone] = pPair[0];
    g->pPhones[nPhone + 1] = pPair[1];
    g->pRecords[k].nTone = 9;
    // The flag makes the segmentation keep the pair and tone just stored, so it has to be set
    // while the run is still open.
    g->aFlags[k] |= kCeFlagFixed;
}

static bool isMark(const u8* pText, u32 nLength, u32 nWant, u8 nLetter)
{
    // The length is compared first, so the later index tests never read past a shorter segment.
    return nLength == nWant && pText[0] == 0xA3 && pText[1] == 0xDB && pText[2] == nLetter;
}

// Returns -1 when the segment is consumed, which includes marks and symbols that add no text, and
// 0 when it is refused. The strategy, text range and prosody settings are read from the engine at
// each call, so a broadcast between two segments affects the second.
i32 CeSession_Feed(TtsHeapHolder* pHolder, TtsSession* pSession, u8 nType, const u8* pText, u32 nLength)
{
    CeSession* s = reinterpret_cast<CeSession*>(pSession);
    CeEngine* e = s->pEngine;
    if (s->pWork == nullptr) return 0;
    CeWorkArea* w = s->pWork;
    CeSegment* g = &w->tSegment;
    setResultPointers(s);
    u8 nStrategy = e->nNumberStrategy;
    // These two text ranges override the broadcast strategy: 0x10001 forces digit reading and
    // 0x10002 forces number reading.
    if (e->nTextRange == 0x10001) nStrategy = 1;
    if (e->nTextRange == 0x10002) nStrategy = 2;
    const bool bNumberType = nType == Segment_DigitString || nType == Segment_Number6 ||
                             nType == Segment_Number7 || nType == Segment_Number12;
    if (bNumberType) {
        // Two number segments in a row are kept apart: the first is written before the second is
        // added, so their characters cannot run together. Any other segment type clears the mark.
        if (w->bNumber != 0) CeSession_FlushWords(pHolder, s, 0);
    } else {
        w->bNumber = 0;
    }
    if (nLength == 0 || pText == nullptr) return -1;
    const u32 bYao = CeFrontEnd_Head(s->pFront)->nMode == kCeModeMandarin && e->nChineseOneReading == 0 ? 1 : 0;

    switch (nType) {
    case Segment_ControlMark:
        if (isMark(pText, nLength, 5, 'w')) {
            w->nWPosition = g->nBufferEnd;
            return -1;
        }
        if (isMark(pText, nLength, 6, 'z')) {
            // Closing the run first turns its characters into counted syllables, so the record
            // read next belongs to the last character before the mark.
            opsOf(s)->lpfnFlushRun(pHolder, s->pFront, g);
            if (g->nSyllableCount != 0 && g->nSyllableCount <= kCeSentenceRecords - kCeBoundaryRecords) {
                w->nProsodyLevel = g->pRecords[g->nSyllableCount - 1].nProsody;
            }
            opsOf(s)->lpfnEndSentence(pHolder, s->pFront, g, &w->tSentence, e->bProsodyMark, 0);
            // The low four bits of the ASCII digit are its value, so '3' sends 3. The engine
            // observes the same list, so its own bProsodyMark follows: 0 turns it off, any other
            // value turns it on.
            TtsParam_Broadcast(pHolder, e->ppObservers, kTtsNameProsodyMark, pText[3] & 0x0Fu);
            return -1;
        }
        // ［＝pinyin tone］ behind pending Chinese text: that character's reading.
        if (nLength >= 6 && pText[0] == 0xA3 && pText[1] == 0xDB && pText[2] == 0xA3 && pText[3] == 0xBD &&
            pText[nLength - 2] == 0xA3 && pText[nLength - 1] == 0xDD && g->nKind == kCeKindChinese &&
            g->nBufferEnd > g->nRunStart) {
            // Skips the 4 opening bytes and leaves out the 2 closing ones: a 10-byte mark holds a
            // 4-byte reading.
            CeSession_InlineReading(s, g, pText + 4, nLength - 6);
            return -1;
        }
        return 0;
    case Segment_Symbol: {
        if (nLength < 2) return 0;
        if (e->bProsodyMark != 0 && pText[0] == 0xA3 && (pText[1] == 0xA3 || pText[1] == 0xAA)) {
            opsOf(s)->lpfnFlushRun(pHolder, s->pFront, g);
            // Any count a u8 holds indexes aFlags.
            static_assert(std::numeric_limits<decltype(g->nSyllableCount)>::max() < kCeMaxSyllables);
            // After the flush the count is the index of the next syllable. With 3 syllables
            // pending, numbered 0 to 2, the flag goes to entry 3.
            g->aFlags[g->nSyllableCount] |= pText[1] == 0xA3 ? kCeFlagProsodyHash : kCeFlagProsodyStar;
            return -1;
        }
        if (g->nBufferEnd == 0) return 0;
        if ((pText[0] == 0xA1 && pText[1] == 0xA1) || (pText[0] == 0xDC && pText[1] == 0x87)) {
            // Length 0 passes only the break itself, which ends the open run without adding the
            // symbol's bytes.
            CeSession_AddText(pHolder, s, kCeKindBreak, pText, 0);
            return -1;
        }
        return isQuoteSymbol(pText[0], pText[1]) ? -1 : 0;
    }
    case Segment_Chinese:
        if (e->bSpeakerSet == 0) return 0;
        CeSession_AddText(pHolder, s, kCeKindChinese, pText, nLength);
        return -1;
    case Segment_DigitString:
    case Segment_Number6:
    case Segment_Number7:
    case Segment_Number12:
        if (e->bSpeakerSet == 0) return 0;
        // A digit string is read as a number only under strategy 2. For the other types strategy 1
        // forces digits, strategy 0 decides by type, and what remains is read as a number.
        if (nType == Segment_DigitString) {
            if (nStrategy == 2) {
                CeSession_ReadNumber(pHolder, s, pText, nLength);
            } else {
                CeSession_ReadDigits(pHolder, s, pText, nLength, bYao);
            }
        } else if (nStrategy == 1) {
            CeSession_ReadDigits(pHolder, s, pText, nLength, bYao);
        } else if (nType == Segment_Number6 && nStrategy == 0) {
            CeSession_ReadDigits(pHolder, s, pText, nLength, 0);
        } else if (nType == Segment_Number12 && nStrategy == 0) {
            u32 i = 0;
            // Leading zeros are spoken once: "007" reads one zero and then the number 7, and "000"
            // reads one zero and nothing more.
            if (pText[0] == '0') {
                CeSession_ReadDigits(pHolder, s, pText, 1, 0);
                i = 1;
                while (i < nLength && pText[i] == '0') i++;
            }
            if (i < nLength) CeSession_ReadNumber(pHolder, s, pText + i, nLength - i);
        } else {
            CeSession_ReadNumber(pHolder, s, pText, nLength);
        }
        w->bNumber = 0xFFFFFFFFu;
        return -1;
    case Segment_Kana:
        if (nLength < 2) return 0;
        addKana(pHolder, s, pText);
        return -1;
    default: return 0;  // English words and the kinds nothing routes here
    }
}

static void sessionBegin(TtsHeapHolder*, TtsSession* pSession, void* pWork, u32 nWork)
{
    CeSession* s = reinterpret_cast<CeSession*>(pSession);
    // A work area that cannot hold the session's records leaves the session
    // refusing everything.
    s->pWork = nWork >= sizeof(CeWorkArea) ? static_cast<CeWorkArea*>(pWork) : nullptr;
    // Records already in the array at begin were not made by this session, so post-processing
    // starts behind them.
    s->nPostProcessed = *s->pnWordCount;
    if (s->pWork == nullptr) return;
    CeWorkArea* w = s->pWork;
    w->nProsodyLevel = 10;
    w->bNumber = 0;
    w->nWPosition = 0;
    opsOf(s)->lpfnReset(&w->tSegment, &w->tSentence);
    setResultPointers(s);
    // The switch is copied here, so a change broadcast during a session takes effect at the next
    // begin.
    CeFrontEnd_Head(s->pFront)->bAltReading = s->pEngine->bTaiwanRules;
}

static void sessionEnd(TtsHeapHolder* pHolder, TtsSession* pSession)
{
    CeSession_FlushWords(pHolder, reinterpret_cast<CeSession*>(pSession), 0);
}

static u32 sessionBytes(const CeFrontEndOps* pOps)
{
    // Rounds the session's size up to a multiple of 8, for example 73 to 80, so that the front
    // end's record behind it starts at an aligned offset.
    const u32 nHead = (sizeof(CeSession) + 7u) & ~7u;
    return nHead + pOps->nFrontEndBytes;
}

static void sessionDestroy(TtsHeapHolder* pHolder, TtsSession* pSession)
{
    CeSession* s = reinterpret_cast<CeSession*>(pSession);
    const CeFrontEndOps* pOps = opsOf(s);
    // The front end's record lies in the session's own block, so it is closed before the block is
    // freed. The size passed to the heap is computed the same way as at allocation.
    pOps->lpfnDestroy(pHolder, s->pFront);
    TtsHeap_Free(pHolder->pHeap, s, sessionBytes(pOps));
}

static const TtsSessionOps kSessionOps = {sessionDestroy, sessionBegin, CeSession_Feed, sessionEnd};

static TtsSession* engineNewSession(TtsHeapHolder* pHolder, TtsEngine* pEngine)
{
    CeEngine* e = reinterpret_cast<CeEngine*>(pEngine);
    const u32 nBytes = sessionBytes(e->pFrontOps);
    CeSession* s = static_cast<CeSession*>(TtsHeap_Alloc(pHolder->pHeap, nBytes));
    if (s == nullptr) return nullptr;
    // Zeroing leaves pWork null, so Feed refuses segments until begin supplies a work area.
    vqMemZero(s, nBytes);
    s->tBase.pOps = &kSessionOps;
    s->pEngine = e;
    s->pFront = reinterpret_cast<CeFrontEnd*>(reinterpret_cast<u8*>(s) + nBytes - e->pFrontOps->nFrontEndBytes);
    s->pWords = e->pWords;
    s->pnWordCount = e->pnWordCount;
    s->pnWordStatus = e->pnWordStatus;
    // The speaker known at this moment decides the front end's mode. A later broadcast changes the
    // engine but not a session that already exists.
    e->pFrontOps->lpfnCreate(pHolder, s->pFront, e->pGroup, e->pSpeaker);
    return &s->tBase;
}

u8 CeEngine_Score(TtsHeapHolder*, TtsEngine* pEngine, u8 nQuery, u32 nValue)
{
    const CeEngine* e = reinterpret_cast<const CeEngine*>(pEngine);
    const LanguageDescriptor* d = e->pLanguage;
    switch (nQuery) {
    case TtsQuery_Chinese: return d != nullptr && d->bChineseEngine == 1 ? 3 : 0;
    // The high half of the value is the range's group: 0x10001 gives 1 and scores 3, while
    // 0x110000 gives 17 and scores 1.
    case TtsQuery_TextRange: return nValue >> 16 == 1 ? 3 : nValue >> 16 == 17 ? 1 : 0;
    case TtsQuery_English: return d != nullptr && d->nPureEnglish != 0 ? 1 : 0;
    default: return 0;
    }
}

static void engineDestroy(TtsHeapHolder* pHolder, TtsEngine* pEngine)
{
    CeEngine* e = reinterpret_cast<CeEngine*>(pEngine);
    vqParam_RemoveObserver(pHolder, e->ppObservers);
    TtsHeap_Free(pHolder->pHeap, e, sizeof(CeEngine));
}

static const TtsEngineOps kEngineOps = {engineDestroy, CeEngine_Score, engineNewSession};

CeEngine* CeEngine_Create(TtsHeapHolder* pHolder, vqResGroup* pGroup, TtsOutputSlot* pOutputSlot,
                          vqParamObserver** ppObservers, const CeFrontEndOps* pFrontOps, TtsWordRecord* pWords,
                          u8* pnWordCount, u32* pnWordStatus)
{
    if (pFrontOps == nullptr || ppObservers == nullptr) return nullptr;
    CeEngine* e = static_cast<CeEngine*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(CeEngine)));
    if (e == nullptr) return nullptr;
    // The zeros are also the starting settings: strategy 0, prosody marks off, and no speaker, so
    // Chinese and numbers are refused until one is broadcast.
    vqMemZero(e, sizeof(CeEngine));
    e->tBase.pOps = &kEngineOps;
    e->pGroup = pGroup;
    e->pOutputSlot = pOutputSlot;
    e->ppObservers = ppObservers;
    e->pFrontOps = pFrontOps;
    e->pWords = pWords;
    e->pnWordCount = pnWordCount;
    e->pnWordStatus = pnWordStatus;
    // Registered last, when the fields are filled, because the callback receives this engine as
    // its user pointer. If registration fails the engine is freed, and the caller owns nothing.
    if (vqParam_AddObserver(pHolder, ppObservers, CeEngine_OnParam, e) != 0) {
        TtsHeap_Free(pHolder->pHeap, e, sizeof(CeEngine));
        return nullptr;
    }
    return e;
}

// Stores each value under the first name that matches and ignores other parameters. The speaker
// and language are kept as pointers, not copies, so what they point to must stay valid while the
// engine uses it.
void CeEngine_OnParam(void*, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    CeEngine* e = static_cast<CeEngine*>(pUser);
    if (TtsParam_IsName(nParamId, kTtsNameSpeaker)) {
        e->pSpeaker = reinterpret_cast<const vqResID*>(nValue);
        e->bSpeakerSet = 0xFFFFFFFFu;
    } else if (TtsParam_IsName(nParamId, kTtsNameTextRange)) {
        e->nTextRange = static_cast<u32>(nValue);
    } else if (TtsParam_IsName(nParamId, kTtsNameLanguage)) {
        e->pLanguage = reinterpret_cast<const LanguageDescriptor*>(nValue);
    } else if (TtsParam_IsName(nParamId, kTtsNameNumberStrategy)) {
        e->nNumberStrategy = static_cast<u8>(nValue);
    } else if (TtsParam_IsName(nParamId, kTtsNameChineseOneReading)) {
        e->nChineseOneReading = static_cast<u8>(nValue);
    } else if (TtsParam_IsName(nParamId, kTtsNameProsodyMark)) {
        e->bProsodyMark = nValue != 0 ? 1 : 0;
    } else if (TtsParam_IsName(nParamId, kTtsNameTaiwanRules)) {
        e->bTaiwanRules = nValue != 0 ? 1 : 0;
    }
}
