/*
 * Turns typed text segments into calls on engine sessions, reading some symbols aloud as words
 * first. synthProcess rewrites a symbol into kana, Greek names, numbers or table readings and
 * hands each piece to MixedSynth_Route, which offers it to the current session and switches
 * session when it is refused. Sessions are made on the first routed text, inside one heap block
 * whose remainder they share as a work area, so only one session may be current at a time.
 * MixedSynth_OnParam only records parameter changes, and the next routing call acts on them.
 */
#include "vqttsfront/tts/kernel/komixedsynther.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/kernel/vqparam.h"

// --- Symbol readings ---

struct SymbolReading {
    u16 nCode;           // GBK lead x 256 + trail
    // May also be plain ASCII, as for sigma, pi, and, at; routeReading then sends it as English
    // words even in a Chinese reading.
    const char* szChinese;  // GBK
    // Words are parted by spaces and reach the session as separate segments: "union of" gives
    // "union", then "of".
    const char* szEnglish;
};
// Searched in order; the first match wins.
static const SymbolReading kSymbolReadingTable[] = {
    {0xA1AB, "\xD6\xC1", "to"},  // 至
    {0xA1AC, "\xCB\xAB\xCA\xFA\xCF\xDF", "double vertical line"},  // 双竖线
    {0xA1C0, "\xD5\xFD\xB8\xBA", "plus or minus"},  // 正负
    {0xA1C1, "\xB3\xCB", "multiply by"},  // 乘
    {0xA1C2, "\xB3\xFD\xD2\xD4", "is divided by"},  // 除以
    {0xA1C4, "\xD3\xEB", "and"},  // 与
    {0xA1C5, "\xBB\xF2", "or"},  // 或
    {0xA1C6, "sigma", "sigma"},  // sigma
    {0xA1C7, "pi", "pi"},  // pi
    {0xA1C8, "\xB2\xA2", "union of"},  // 并
    {0xA1C9, "\xBD\xBB", "intersection of"},  // 交
    {0xA1CA, "\xCA\xF4\xD3\xDA", "element of"},  // 属于
    {0xA1CD, "\xB4\xB9\xD6\xB1\xD3\xDA", "perpendicular to"},  // 垂直于
    {0xA1CE, "\xC6\xBD\xD0\xD0\xD3\xDA", "is parallel with"},  // 平行于
    {0xA1CF, "\xBD\xC7", "angle"},  // 角
    {0xA1D0, "\xBB\xA1", "arc"},  // 弧
    {0xA1D2, "\xBB\xFD\xB7\xD6", "integral"},  // 积分
    {0xA1D3, "\xCE\xA7\xB5\xC0\xBB\xFD\xB7\xD6", "contor integral"},  // 围道积分
    {0xA1D4, "\xBA\xE3\xB5\xC8\xD3\xDA", "identically equal to"},  // 恒等于
    {0xA1D5, "\xC8\xAB\xB5\xC8\xD3\xDA", "approximately equal to"},  // 全等于
    {0xA1D6, "\xD4\xBC\xB5\xC8\xD3\xDA", "is approximately equal to"},  // 约等于
    {0xA1D7, "\xCF\xE0\xCB\xC6\xD3\xDA", "on the order of"},  // 相似于
    {0xA1D8, "\xD5\xFD\xB1\xC8\xD3\xDA", "varies as"},  // 正比于
    {0xA1D9, "\xB2\xBB\xB5\xC8\xD3\xDA", "is not equal to"},  // 不等于
    {0xA1DA, "\xB2\xBB\xD0\xA1\xD3\xDA", "is not less than"},  // 不小于
    {0xA1DB, "\xB2\xBB\xB4\xF3\xD3\xDA", "is not more than"},  // 不大于
    {0xA1DC, "\xD0\xA1\xD3\xDA\xB5\xC8\xD3\xDA", "is less than or equal to"},  // 小于等于
    {0xA1DD, "\xB4\xF3\xD3\xDA\xB5\xC8\xD3\xDA", "is more than or equal to"},  // 大于等于
    {0xA1DE, "\xCE\xDE\xC7\xEE\xB4\xF3", "infinity"},  // 无穷大
    {0xA1DF, "\xD2\xF2\xCE\xAA", "since"},  // 因为
    {0xA1E0, "\xCB\xF9\xD2\xD4", "hence"},  // 所以
    {0xA1E1, "\xD0\xDB\xD0\xD4", "male"},  // 雄性
    {0xA1E2, "\xB4\xC6\xD0\xD4", "female"},  // 雌性
    {0xA1E3, "\xB6\xC8", "degree"},  // 度
    {0xA1E4, "\xB7\xD6", "minute"},  // 分
    {0xA1E5, "\xC3\xEB", "second"},  // 秒
    {0xA1E6, "\xC9\xE3\xCA\xCF\xB6\xC8", "degree centigrade"},  // 摄氏度
    {0xA1E7, "\xC3\xC0\xD4\xAA", "dollor"},  // 美元
    {0xA1E9, "\xB7\xD6", "cent"},  // 分
    {0xA1EA, "\xD3\xA2\xB0\xF7", "pound"},  // 英镑
    {0xA1EB, "\xC7\xA7\xB7\xD6\xBA\xC5", "per mill"},  // 千分号
    {0xA1EC, "\xBD\xDA", "section"},  // 节
    {0xA1ED, "\xB5\xDA", "number"},  // 第
    {0xA1F7, "\xC8\xFD\xBD\xC7\xD0\xCE", "triangle"},  // 三角形
    {0xA2E3, "\xC5\xB7\xD4\xAA", "Eurodollar"},  // 欧元
    {0xA3A3, "\xBE\xAE\xBA\xC5", "sharp"},  // 井号
    {0xA3A4, "\xBD\xF0\xB6\xEE", "money"},  // 金额
    {0xA3A5, "\xB0\xD9\xB7\xD6\xBA\xC5", "per cent"},  // 百分号
    {0xA3A6, "and", "and"},  // and
    {0xA3AA, "\xD0\xC7\xBA\xC5", "asterisk"},  // 星号
    {0xA3AB, "\xBC\xD3", "plus"},  // 加
    {0xA3BC, "\xD0\xA1\xD3\xDA", "is less than"},  // 小于
    {0xA3BD, "\xB5\xC8\xD3\xDA", "is equal to"},  // 等于
    {0xA3BE, "\xB4\xF3\xD3\xDA", "is more than"},  // 大于
    {0xA3C0, "at", "at"},  // at
    {0xA3DC, "\xB7\xB4\xD0\xB1\xB8\xDC", "backslash"},  // 反斜杠
    {0xA3DF, "\xCF\xC2\xBB\xAE\xCF\xDF", "underline"},  // 下划线
    {0xA3FC, "\xCA\xFA\xCF\xDF", "vertical line"},  // 竖线
};

// Indexed by the trail byte less 0xA1 or 0xC1, so the order must follow the GBK code order and
// both ranges share one list.
static const char* const kGreekLetterNames[24] = {
    "Alpha", "Beta", "Gamma", "Delta",   "Epsilon", "Zeta", "Eta", "Theta", "Iota", "Kappa", "Lamda", "Mu",
    "Nu",    "Xi",   "Omicron", "Pi",    "Rho",     "Sigma", "Tau", "Upsilon", "Phi", "Chi",  "Psi",   "Omega",
};

// Entry n - 1 is the reading of glyph number n. The largest number glyphNumber returns is 20,
// which is the last entry.
static const char* const kEnglishOrdinals[20] = {
    "first",       "second",     "third",      "fourth",     "fifth",      "sixth",     "seventh",
    "eighth",      "ninth",      "tenth",      "eleventh",   "twelfth",    "thirteenth", "fourteenth",
    "fifteenth",   "sixteenth",  "seventeenth", "eighteenth", "nineteenth", "twentieth",
};

// There is no terminating zero, so the length 2 must be passed along; 0xFFFFFFFF would make
// MixedSynth_Route read past the end.
static const u8 kFullStop[2] = {0xA1, 0xA3};   // 。
static const u8 kFullWidthPoint[2] = {0xA3, 0xAE};  // ．

static u32 textLength(const char* sz)
{
    u32 n = 0;
    while (sz[n] != 0) n++;
    return n;
}

// --- Choosing sessions ---

// The session serving nQuery with nValue: the engine with the strictly
// highest score (the first wins a tie), its existing session or a new one.
// 255 when no engine scores or no session can be made. *pbNew (Out, may be
// null) tells whether a session was made.
static u8 chooseSession(TtsHeapHolder* pHolder, MixedSynth* p, u8 nQuery, u32 nValue, bool* pbNew)
{
    // Cleared first, so that each early return of 255 also reports that no session was made.
    if (pbNew != nullptr) *pbNew = false;
    // Starting from 0 with a strict comparison shuts out engines that score 0 and keeps the
    // earliest of equals: scores 0, 5, 5, 3 choose engine 1.
    u8 nBest = 0;
    u32 iBest = 0;
    for (u32 i = 0; i < p->nEngines; i++) {
        TtsEngine* e = p->ppEngines[i];
        if (e == nullptr || e->pOps == nullptr) continue;
        const u8 nScore = TtsEngine_Score(pHolder, e, nQuery, nValue);
        if (nScore > nBest) {
            nBest = nScore;
            iBest = i;
        }
    }
    if (nBest == 0) return kMixedSynthNoRoute;
    // An engine has at most one session, so several routes may hold the same index. Chinese and
    // English served by one engine then run on in one session.
    for (u32 s = 0; s < p->nSessions; s++) {
        if (p->aSessionEngine[s] == iBest) return static_cast<u8>(s);
    }
    // Checked before the engine is asked, since a session made beyond the limit would have no slot
    // in the arrays.
    if (p->nSessions >= kMixedSynthMaxSessions) return kMixedSynthNoRoute;
    TtsSession* pSession = TtsEngine_NewSession(pHolder, p->ppEngines[iBest]);
    if (pSession == nullptr) return kMixedSynthNoRoute;
    // The count grows only once the session exists, so the entries below nSessions are always
    // filled.
    const u8 nIndex = p->nSessions++;
    p->apSessions[nIndex] = pSession;
    p->aSessionEngine[nIndex] = static_cast<u8>(iBest);
    if (pbNew != nullptr) *pbNew = true;
    return nIndex;
}

// Gives the work area back to the session block (it is the block's newest
// allocation); the block must be pushed.
static void releaseWork(TtsHeapHolder* pHolder, MixedSynth* p)
{
    // The size handed back must be the one takeWork allocated, which is why pointer and size are
    // set and cleared together.
    if (p->pWork != nullptr) TtsHeap_Free(pHolder->pHeap, p->pWork, p->nWork);
    p->pWork = nullptr;
    p->nWork = 0;
}

// The work area: all that the sessions left of the block; the block must
// be pushed.
static void takeWork(TtsHeapHolder* pHolder, MixedSynth* p)
{
    // When nothing is free or the allocation fails, the area is null with size 0, and sessions are
    // begun with exactly that.
    const u32 nFree = TtsHeap_FreeSize(pHolder->pHeap);
    p->pWork = nFree != 0 ? TtsHeap_Alloc(pHolder->pHeap, nFree) : nullptr;
    p->nWork = p->pWork != nullptr ? nFree : 0;
}

// Chooses the session for the forced text range. It may share a session that a general route
// already uses, and bForcedOwn is set only when a new one was made. The range is recorded even
// when no engine serves it, so MixedSynth_Route does not try again for each segment.
static void chooseForced(TtsHeapHolder* pHolder, MixedSynth* p)
{
    bool bNew = false;
    p->nRouteForced = chooseSession(pHolder, p, TtsQuery_TextRange, p->nTextRange, &bNew);
    p->bForcedOwn = bNew ? 0xFFFFFFFFu : 0;
    p->nForcedRangeSetUp = p->nTextRange;
}

// Makes the sessions for the general routes and, if a text range is already set, the forced one.
// For example, with one engine best for marks, another for symbols and a third for both languages,
// the sessions are 0, 1 and 2, and the Chinese and English routes both hold 2.
static void setUpSessions(TtsHeapHolder* pHolder, MixedSynth* p)
{
    p->nSessions = 0;
    // Engines take a new session from the current arena, so the block must be pushed before any is
    // chosen.
    TtsHeap_PushBlock(pHolder->pHeap, p->pBlock);
    p->nRouteControl = chooseSession(pHolder, p, TtsQuery_ControlMarks, 0, nullptr);
    p->nRouteSymbol = chooseSession(pHolder, p, TtsQuery_Symbols, 0, nullptr);
    p->nRouteEnglish = chooseSession(pHolder, p, TtsQuery_English, 0, nullptr);
    p->nRouteChinese = chooseSession(pHolder, p, TtsQuery_Chinese, 0, nullptr);
    if (p->nTextRange != 0) chooseForced(pHolder, p);
    // Must come last: it takes every free byte of the block, and a session made afterwards would
    // find no room.
    takeWork(pHolder, p);
    TtsHeap_PopBlock(pHolder->pHeap);
    // Cleared even when some route found no session; the choice is not repeated, and segments of
    // that kind are dropped.
    p->bFirstUse = 0;
}

// A forced text range switched on after the set-up gets its session now:
// the work area is given back, the session made, and the work area taken
// again from what is left. No session is current then, so nothing lives in
// the work area.
static void setUpLateForced(TtsHeapHolder* pHolder, MixedSynth* p)
{
    TtsHeap_PushBlock(pHolder->pHeap, p->pBlock);
    // The work area fills the rest of the block, so without this step the new session could not be
    // allocated.
    releaseWork(pHolder, p);
    chooseForced(pHolder, p);
    takeWork(pHolder, p);
    TtsHeap_PopBlock(pHolder->pHeap);
}

// Ends the current session and does nothing when there is none, so it may be called twice in a
// row.
static void endCurrent(TtsHeapHolder* pHolder, MixedSynth* p)
{
    if (p->nCurrent == kMixedSynthNoRoute) return;
    TtsSession* pSession = p->apSessions[p->nCurrent];
    // None is current before the session ends, so an end that routes again
    // cannot end it a second time.
    p->nCurrent = kMixedSynthNoRoute;
    TtsSession_End(pHolder, pSession);
}

// The route of a segment type, 255 for none.
static u8 routeOf(MixedSynth* p, u8 nType)
{
    // A forced range takes over Chinese, kana, English and number segments, but control marks and
    // symbols keep their own routes. If no session serves the range, the route is 255 and the text
    // is dropped, with no return to the language routes.
    const bool bForced = p->nTextRange != 0;
    switch (nType) {
    case Segment_ControlMark: return p->nRouteControl;
    case Segment_Symbol: return p->nRouteSymbol;
    case Segment_Chinese:
    case Segment_Chinese9:
    case Segment_Kana: return bForced ? p->nRouteForced : p->nRouteChinese;
    case Segment_English:
    case Segment_English10: return bForced ? p->nRouteForced : p->nRouteEnglish;
    case Segment_DigitString:
    case Segment_Number6:
    case Segment_Number7:
    case Segment_Number12: {
        if (bForced) return p->nRouteForced;
        // Without a language descriptor, numbers are read as for language 0, in Chinese.
        const u8 nLanguage = p->pLanguage != nullptr ? p->pLanguage->nReadLanguage : 0;
        if (nLanguage == 0) return p->nRouteChinese;
        if (nLanguage == 1) return p->nRouteEnglish;
        // Numbers in any other reading language are dropped unless a text range is forced.
        return kMixedSynthNoRoute;
    }
    case Segment_Unrouted11: return p->nRoute11;
    default: return kMixedSynthNoRoute;
    }
}

// The current session is asked first and the route table only after it refuses. A session
// therefore keeps a segment it accepts even when the type's own route is another session, such as
// digits within English text.
void MixedSynth_Route(TtsHeapHolder* pHolder, MixedSynth* p, u8 nType, const u8* pText, u32 nLength)
{
    if (pText == nullptr) return;
    if (nLength == 0xFFFFFFFFu) nLength = textLength(reinterpret_cast<const char*>(pText));
    // Waiting for the first text lets a text range that arrived after creation take part in the
    // set-up.
    if (p->bFirstUse != 0) setUpSessions(pHolder, p);
    // After a speaker or language change the current session is not offered the text; it is ended
    // and a session begun afresh, even if the route turns out the same.
    if (p->bChanged == 0 && p->nCurrent != kMixedSynthNoRoute) {
        if (TtsSession_Feed(pHolder, p->apSessions[p->nCurrent], nType, pText, nLength) != 0) return;
    }
    if (p->bChanged != 0) {
        endCurrent(pHolder, p);
        p->bChanged = 0;
    }
    endCurrent(pHolder, p);
    // Has to follow endCurrent, because it frees the work area the ended session was using, and
    // precede routeOf, which reads the forced route it sets. It runs at most once, since
    // chooseForced records a nonzero range.
    if (p->nTextRange != 0 && p->nForcedRangeSetUp == 0) setUpLateForced(pHolder, p);
    const u8 nRoute = routeOf(p, nType);
    // No session is current after a drop, so the next segment that has a route begins its session
    // anew.
    if (nRoute == kMixedSynthNoRoute || nRoute >= p->nSessions) return;  // dropped
    p->nCurrent = nRoute;
    TtsSession* pSession = p->apSessions[nRoute];
    TtsSession_Begin(pHolder, pSession, p->pWork, p->nWork);
    (void)TtsSession_Feed(pHolder, pSession, nType, pText, nLength);  // its answer is not looked at
}

// --- Reading symbols ---

static void routeText(TtsHeapHolder* pHolder, MixedSynth* p, u8 nType, const char* sz, u32 n)
{
    MixedSynth_Route(pHolder, p, nType, reinterpret_cast<const u8*>(sz), n);
}

// A reading cut at each space; every piece is routed on its own, as
// English words when it starts with an ASCII byte, else as Chinese.
static void routeReading(TtsHeapHolder* pHolder, MixedSynth* p, const char* szReading)
{
    u32 i = 0;
    while (szReading[i] != 0) {
        while (szReading[i] == ' ') i++;
        const u32 nStart = i;
        while (szReading[i] != 0 && szReading[i] != ' ') i++;
        // Reached with an empty piece only when spaces end the reading.
        if (i == nStart) break;
        // A GBK lead byte is 0x81 or higher, so the first byte alone tells the two apart. A GBK
        // trail byte is never a space, so the cut cannot split a character.
        const u8 nFirst = static_cast<u8>(szReading[nStart]);
        routeText(pHolder, p, nFirst < 0x80 ? Segment_English : Segment_Chinese, szReading + nStart, i - nStart);
    }
}

// The number of a numbered glyph of row A2 (0 for none), whether it is a
// form with a full stop and whether it is always read in Chinese.
static u32 glyphNumber(u8 nTrail, bool* pbFullStop, bool* pbChinese)
{
    *pbFullStop = false;
    *pbChinese = false;
    // Each range counts from 1: here 0xA1 gives 1 and 0xAA gives 10.
    if (nTrail >= 0xA1 && nTrail <= 0xAA) return nTrail - 0xA0u;
    if (nTrail >= 0xB1 && nTrail <= 0xC4) {
        *pbFullStop = true;
        // For example trail 0xBC gives 0xBC - 0xB0 = 12, with the full stop flag set.
        return nTrail - 0xB0u;
    }
    if (nTrail >= 0xC5 && nTrail <= 0xD8) return nTrail - 0xC4u;
    if (nTrail >= 0xD9 && nTrail <= 0xE2) return nTrail - 0xD8u;
    if (nTrail >= 0xE5 && nTrail <= 0xEE) {
        *pbChinese = true;
        return nTrail - 0xE4u;
    }
    if (nTrail >= 0xF1 && nTrail <= 0xFC) return nTrail - 0xF0u;
    // Trails between the ranges are no numbers: 0xE3 ends here, and the caller goes on to find
    // 0xA2E3 in the reading table.
    return 0;
}

// Tries the readings in a fixed order: kana, Greek letters, numbered glyphs, prosody marks, then
// the table. The first that fits ends the call, and a symbol that fits none is routed unchanged.
static void synthProcess(TtsHeapHolder* pHolder, MixedSynth* p, u8 nType, const u8* pText, u32 nLength)
{
    if (nLength == 0 || pText == nullptr) return;
    // The length test also guards the read of the second byte below.
    if (nType != Segment_Symbol || nLength < 2) {
        MixedSynth_Route(pHolder, p, nType, pText, nLength);
        return;
    }
    const bool bEnglish = p->pLanguage != nullptr && p->pLanguage->nReadLanguage == 1;
    const u8 nLead = pText[0];
    const u8 nTrail = pText[1];
    if ((nLead == 0xA4 && nTrail >= 0xA1 && nTrail <= 0xF3) || (nLead == 0xA5 && nTrail >= 0xA1 && nTrail <= 0xF6)) {
        MixedSynth_Route(pHolder, p, Segment_Kana, pText, 2);
        return;
    }
    if (nLead == 0xA6 && ((nTrail >= 0xA1 && nTrail <= 0xB8) || (nTrail >= 0xC1 && nTrail <= 0xD8))) {
        // Both cases share a name: trails 0xA3 and 0xC3 each give index 2, "Gamma". The name goes
        // out as English whatever the reading language.
        const char* szName = kGreekLetterNames[nTrail >= 0xC1 ? nTrail - 0xC1 : nTrail - 0xA1];
        routeText(pHolder, p, Segment_English, szName, textLength(szName));
        return;
    }
    if (nLead == 0xA2) {
        bool bFullStop = false;
        bool bChinese = false;
        const u32 n = glyphNumber(nTrail, &bFullStop, &bChinese);
        if (n > 0) {
            // The marks go straight to MixedSynth_Route. Trail 0xBC is thus sent as 。, then "12"
            // or "twelfth", then ．, as three segments.
            if (bFullStop) MixedSynth_Route(pHolder, p, Segment_Symbol, kFullStop, 2);
            if (!bEnglish || bChinese) {
                // Two characters are enough because n is at most 20. There is no terminator, so
                // the count goes with them: 20 gives "20" and 7 gives "7".
                char aDigits[2];
                u32 nDigits = 0;
                if (n >= 10) aDigits[nDigits++] = static_cast<char>('0' + n / 10);
                aDigits[nDigits++] = static_cast<char>('0' + n % 10);
                routeText(pHolder, p, Segment_Number7, aDigits, nDigits);
            } else {
                const char* szOrdinal = kEnglishOrdinals[n - 1];
                routeText(pHolder, p, Segment_English, szOrdinal, textLength(szOrdinal));
            }
            if (bFullStop) MixedSynth_Route(pHolder, p, Segment_Symbol, kFullWidthPoint, 2);
            return;
        }
    }
    // With prosody marks on, full-width # and * go to the symbol session as they are; this must
    // come before the table, which would read them out as words.
    if (p->bProsodyMark != 0 && nLead == 0xA3 && (nTrail == 0xA3 || nTrail == 0xAA)) {
        MixedSynth_Route(pHolder, p, Segment_Symbol, pText, 2);
        return;
    }
    // Lead 0xA1 and trail 0xE3 make 0xA1E3, read as "degree" or 度.
    const u32 nCode = static_cast<u32>(nLead) << 8 | nTrail;
    for (const SymbolReading& r : kSymbolReadingTable) {
        if (r.nCode != nCode) continue;
        routeReading(pHolder, p, bEnglish ? r.szEnglish : r.szChinese);
        return;
    }
    MixedSynth_Route(pHolder, p, nType, pText, nLength);
}

// --- Operations ---

static void synthBegin(TtsHeapHolder*, MixedSynth* p) { p->nCurrent = kMixedSynthNoRoute; }

static u32 synthEndCurrent(TtsHeapHolder* pHolder, MixedSynth* p)
{
    endCurrent(pHolder, p);
    return 0;
}

// Also cleans up after a MixedSynth_Create that failed halfway, so each part is given back only if
// it was taken. The engines themselves are not destroyed, only the copied list of pointers.
static void synthDestroy(TtsHeapHolder* pHolder, MixedSynth* p)
{
    if (p->pBlock != nullptr) {
        TtsHeap_PushBlock(pHolder->pHeap, p->pBlock);
        // The work area was allocated after the sessions, so it goes back before them.
        releaseWork(pHolder, p);
        // The forced session is made after the general ones in both set-up paths, so when it has
        // its own it is the last entry.
        if (p->bForcedOwn != 0 && p->nSessions > 0) {
            p->nSessions--;
            TtsSession_Destroy(pHolder, p->apSessions[p->nSessions]);
            p->nRouteForced = kMixedSynthNoRoute;
        }
        // Runs from the newest session to the oldest, the reverse of the order they were allocated
        // in.
        while (p->nSessions > 0) {
            p->nSessions--;
            TtsSession_Destroy(pHolder, p->apSessions[p->nSessions]);
        }
        TtsHeap_PopBlock(pHolder->pHeap);
    }
    // The observer holds this object as its user pointer, so it must be off the list before the
    // object is freed.
    if (p->bRegistered != 0) vqParam_RemoveObserver(pHolder, p->ppObservers);
    if (p->pBlock != nullptr) (void)TtsHeap_FreeBlock(pHolder->pHeap, p->pBlock);
    if (p->ppEngines != nullptr) TtsHeap_Free(pHolder->pHeap, p->ppEngines, p->nEngines * sizeof(TtsEngine*));
    TtsHeap_Free(pHolder->pHeap, p, sizeof(MixedSynth));
}

// The entries must keep the field order of MixedSynthOps. Destroy and begin have the same
// signature, so the compiler would not notice them swapped.
static const MixedSynthOps kSynthOps = {synthDestroy, synthBegin, synthEndCurrent, synthProcess};

MixedSynth* MixedSynth_Create(TtsHeapHolder* pHolder, TtsEngine* const* ppEngines, u32 nEngines,
                              vqParamObserver** ppObservers)
{
    MixedSynth* p = static_cast<MixedSynth*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(MixedSynth)));
    if (p == nullptr) return nullptr;
    // Null pointers and zero flags are what let synthDestroy run after a failure at any later
    // step.
    vqMemZero(p, sizeof(MixedSynth));
    p->pOps = &kSynthOps;
    // Zero is a valid session index, so the routes must be set to 255 explicitly after the
    // clearing.
    p->nRouteControl = p->nRoute11 = p->nRouteSymbol = kMixedSynthNoRoute;
    p->nRouteChinese = p->nRouteEnglish = p->nRouteForced = kMixedSynthNoRoute;
    p->nCurrent = kMixedSynthNoRoute;
    p->ppObservers = ppObservers;
    p->bFirstUse = 0xFFFFFFFFu;
    if (nEngines != 0) {
        p->ppEngines = static_cast<TtsEngine**>(TtsHeap_Alloc(pHolder->pHeap, nEngines * sizeof(TtsEngine*)));
        if (p->ppEngines == nullptr) {
            synthDestroy(pHolder, p);
            return nullptr;
        }
        // Set only once the list exists, because synthDestroy computes the size to free from it.
        p->nEngines = nEngines;
        for (u32 i = 0; i < nEngines; i++) p->ppEngines[i] = ppEngines[i];
    }
    p->pBlock = TtsHeap_NewBlock(pHolder->pHeap, kMixedSynthBlockBytes);
    // The observer is added only if the block was obtained. If adding fails, bRegistered is still
    // 0 and synthDestroy leaves the list alone.
    if (p->pBlock == nullptr || vqParam_AddObserver(pHolder, ppObservers, MixedSynth_OnParam, p) != 0) {
        synthDestroy(pHolder, p);
        return nullptr;
    }
    p->bRegistered = 0xFFFFFFFFu;
    return p;
}

// Touches no session, so it only stores values for later calls to use. The language descriptor is
// kept by pointer and read again for each number or symbol, so it must stay valid while it is set.
void MixedSynth_OnParam(void*, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    MixedSynth* p = static_cast<MixedSynth*>(pUser);
    if (TtsParam_IsName(nParamId, kTtsNameSpeaker)) {
        const void* pSpeaker = reinterpret_cast<const void*>(nValue);
        // Compares addresses, not contents: a new identifier written at the same address does not
        // count as a change.
        if (pSpeaker != p->pSpeaker) {
            p->pSpeaker = pSpeaker;
            p->bChanged = 0xFFFFFFFFu;
        }
    } else if (TtsParam_IsName(nParamId, kTtsNameLanguage)) {
        const LanguageDescriptor* pLanguage = reinterpret_cast<const LanguageDescriptor*>(nValue);
        if (pLanguage != p->pLanguage) {
            p->pLanguage = pLanguage;
            p->bChanged = 0xFFFFFFFFu;
        }
    } else if (TtsParam_IsName(nParamId, kTtsNameTextRange)) {
        // Does not set bChanged, so the current session goes on until it refuses a segment. Only
        // then does the new range affect the route.
        p->nTextRange = static_cast<u32>(nValue);
    } else if (TtsParam_IsName(nParamId, kTtsNameProsodyMark)) {
        p->bProsodyMark = nValue != 0 ? 1 : 0;
    }
}
