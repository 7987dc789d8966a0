// The normaliser's token window: filling from the parser, the joins made
// while it fills, and consuming from the front.
#include "vqttsfront/tts/textparser/kospclmarktts.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"

static constexpr u8 kOpenBracket[2] = {0xA3, 0xDB};   // ［
static constexpr u8 kCloseBracket[2] = {0xA3, 0xDD};  // ］
static constexpr u8 kEquals[2] = {0xA3, 0xBD};        // ＝
// With the high bit cleared, the second byte of a full-width symbol is its ASCII form: 0xAE
// becomes 0x2E, the plain point. TokenManager_JoinDecimal relies on this.
static constexpr u8 kPoint[2] = {0xA3, 0xAE};         // ．
static constexpr u8 kApostrophe[2] = {0xA3, 0xA7};    // ＇
// Two bytes for each bracket plus one each for the letter and the digit.
static constexpr u32 kCodePageMarkBytes = 6;          // ［cN］
// Code pages that the mark ［cN］ selects for N = 0 to 3.
static constexpr u16 kMarkCodePages[4] = {936, 950, 936, 1200};

// What a letter may do inside a control mark, a to z: 0 no mark, 1 bare
// (［d］), 2 doubled (［ll］), 3 with a digit (［n1］).
static constexpr u8 ControlMarkLetters[26] = {0, 3, 3, 1, 3, 3, 3, 0, 3, 3, 0, 2, 3,
                                              3, 0, 3, 0, 3, 3, 3, 0, 3, 1, 3, 3, 3};

// The length is tested before the bytes, so the empty end token or a one-byte token is never
// compared past its text.
static bool isSymbol(const TokenManager& t, u32 nSlot, const u8* pSymbol)
{
    return t.aClass[nSlot] == kTokenSymbol && t.aLength[nSlot] == 2 && t.aBuffer[t.aOffset[nSlot]] == pSymbol[0] &&
           t.aBuffer[t.aOffset[nSlot] + 1] == pSymbol[1];
}

// Control marks accept either class for their letters, whereas TokenManager_JoinApostrophe insists
// on kTokenLetters.
static bool isLetterToken(const TokenManager& t, u32 nSlot)
{
    return t.aClass[nSlot] == kTokenLetters || t.aClass[nSlot] == kTokenPhonetic;
}

// The ControlMarkLetters entry of a letter byte, 0 for anything else.
static u8 markLetterClass(u8 c)
{
    // The low five bits give a letter's place in the alphabet in either case, so 'n' and 'N' both
    // give index 13. Zero wraps to a huge value and fails the range test. Other bytes can share
    // these low bits, so callers check the token's class first.
    u32 i = (c & 0x1F) - 1u;
    return i < 26 ? ControlMarkLetters[i] : 0;
}

static u8 lowerCase(u8 c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<u8>(c | 0x20) : c;
}

// Empties the window by its counters alone. Old slots and bytes stay in place but are not read
// while nCount is 0. Clearing bEnded lets TokenManager_Fill read from the parser again.
void TokenManager_Reset(SpecialMarkNormaliser* pNorm)
{
    TokenManager& t = pNorm->tTokens;
    t.bEnded = 0;
    t.nStart = 0;
    t.nLive = 0;
    t.nFirst = 0;
    t.nCount = 0;
}

// Runs when the newest token may be the closing bracket, and folds everything from the nearest
// opening bracket into that bracket's slot. Returns -1 when it joined and 0 when the window is
// unchanged. No bytes move, so nLive stays the same.
i32 TokenManager_JoinControlMark(SpecialMarkNormaliser* pNorm)
{
    TokenManager& t = pNorm->tTokens;
    if (t.nCount < 2) return 0;
    u32 nLast = t.nFirst + t.nCount - 1u;
    if (!isSymbol(t, nLast, kCloseBracket)) return 0;
    u32 k = 1;
    // Looks back at most four tokens, and the nCount bound keeps the search from passing the front
    // of the window. Afterwards k is the distance between the brackets, so k - 1 tokens lie
    // between them.
    for (; k <= 4 && k < t.nCount; k++)
        if (isSymbol(t, nLast - k, kOpenBracket)) break;
    if (k > 4 || k >= t.nCount) return 0;
    u32 nOpen = nLast - k;
    bool bAccept = false;
    switch (k) {
    case 1: bAccept = true; break;
    case 2: {
        u32 s = nOpen + 1;
        if (!isLetterToken(t, s)) break;
        u8 nClass = markLetterClass(t.aBuffer[t.aOffset[s]]);
        bAccept = (t.aLength[s] == 1 && nClass == 1) || (t.aLength[s] == 2 && nClass == 2);
        break;
    }
    // One letter and a run of digits, as in ［n1］. The run may have several digits, because only
    // its class is tested.
    case 3: {
        u32 s = nOpen + 1;
        bAccept = isLetterToken(t, s) && t.aLength[s] == 1 && markLetterClass(t.aBuffer[t.aOffset[s]]) == 3 &&
                  t.aClass[s + 1] == kTokenDigits;
        break;
    }
    // Four tokens back leaves three inside: an equals sign, up to six letters and a single digit.
    default:
        bAccept = isSymbol(t, nOpen + 1, kEquals) && isLetterToken(t, nOpen + 2) && t.aLength[nOpen + 2] <= 6 &&
                  t.aClass[nOpen + 3] == kTokenDigits && t.aLength[nOpen + 3] == 1;
        break;
    }
    if (!bAccept) return 0;
    t.aClass[nOpen] = kTokenControlMark;
    // Tokens lie back to back in the buffer, so the length runs from the opening bracket to the
    // end of the two-byte closing one. For ［n1］ that is 2 + 1 + 1 + 2 = 6.
    t.aLength[nOpen] = static_cast<u16>(t.aOffset[nLast] + 2 - t.aOffset[nOpen]);
    t.aEndPos[nOpen] = t.aEndPos[nLast];
    t.nCount = static_cast<u8>(t.nCount - k);
    return -1;
}

// Turns digits, point, digits into one decimal token. When bFollowed is nonzero, the newest token
// is the one behind the number; its arrival shows that the second digit run has stopped growing.
// Returns -1 when joined, else 0.
i32 TokenManager_JoinDecimal(SpecialMarkNormaliser* pNorm, i32 bFollowed)
{
    TokenManager& t = pNorm->tTokens;
    u32 nBack = bFollowed ? 4 : 3;
    if (t.nCount < nBack) return 0;
    u32 i = t.nFirst + t.nCount - nBack;
    if (t.aClass[i] != kTokenDigits || !isSymbol(t, i + 1, kPoint) || t.aClass[i + 2] != kTokenDigits) return 0;
    // Dotted sequences such as version numbers stay apart.
    if (i > t.nFirst && isSymbol(t, i - 1, kPoint)) return 0;
    // In 1．2．3 the second point stops the pair 1．2 here. The check above stops 2．3, because a
    // point stands before the 2.
    if (bFollowed && isSymbol(t, i + 3, kPoint)) return 0;
    // The point shrinks from two bytes to one: its first byte becomes ASCII and the second is
    // closed up by the move. For 3．14 the lengths 1, 2 and 2 become a single token of 4 bytes.
    u8* pPoint = t.aBuffer + t.aOffset[i + 1];
    pPoint[0] = static_cast<u8>(pPoint[1] & 0x7F);
    // Everything behind the point's second byte moves one byte left.
    u32 nFrom = t.aOffset[i + 1] + 2u;
    u32 nUsed = t.nStart + t.nLive;
    vqMemMove(t.aBuffer + nFrom - 1, t.aBuffer + nFrom, nUsed - nFrom);
    t.aClass[i] = kTokenDecimal;
    t.aLength[i] = static_cast<u16>(t.aLength[i] + t.aLength[i + 2] + 1);
    t.aEndPos[i] = t.aEndPos[i + 2];
    // The follower drops from slot i + 3 to i + 1, and its offset is recomputed because its text
    // has moved one byte left. Without this it would be lost when nCount falls by two.
    if (bFollowed) {
        t.aClass[i + 1] = t.aClass[i + 3];
        t.aOffset[i + 1] = static_cast<u16>(t.aOffset[i] + t.aLength[i]);
        t.aLength[i + 1] = t.aLength[i + 3];
        t.aStartPos[i + 1] = t.aStartPos[i + 3];
        t.aEndPos[i + 1] = t.aEndPos[i + 3];
    }
    t.nCount = static_cast<u8>(t.nCount - 2);
    t.nLive = static_cast<u16>(t.nLive - 1);
    return -1;
}

// True when the n letters at p equal szLower, ignoring case.
static bool lettersAre(const u8* p, u32 n, const char* szLower, u32 nLower)
{
    if (n != nLower) return false;
    for (u32 i = 0; i < n; i++)
        if (lowerCase(p[i]) != static_cast<u8>(szLower[i])) return false;
    return true;
}

// Joins contractions such as don＇t into one letter token with an ASCII apostrophe.
// TokenManager_Fill calls it after each read, so the trailing part is seen while it grows: ＇ve is
// refused at v and joined at ve. The class stays kTokenLetters, so letters read later extend the
// joined token.
i32 TokenManager_JoinApostrophe(SpecialMarkNormaliser* pNorm)
{
    TokenManager& t = pNorm->tTokens;
    if (t.nCount < 3) return 0;
    u32 i = t.nFirst + t.nCount - 3u;
    if (t.aClass[i] != kTokenLetters || !isSymbol(t, i + 1, kApostrophe) || t.aClass[i + 2] != kTokenLetters) return 0;
    const u8* pLead = t.aBuffer + t.aOffset[i];
    u32 nLead = t.aLength[i];
    const u8* pTrail = t.aBuffer + t.aOffset[i + 2];
    u32 nTrail = t.aLength[i + 2];
    bool bJoin = false;
    if (nTrail == 1) {
        u8 c = lowerCase(pTrail[0]);
        // A lone t joins only after n, as in don＇t. The lead has at least one byte, since Fill
        // does not create letter tokens for empty reads.
        bJoin = c == 's' || c == 'd' || c == 'm' || (c == 't' && lowerCase(pLead[nLead - 1]) == 'n');
    } else if (nTrail == 2) {
        bJoin = lettersAre(pTrail, 2, "ve", 2) || lettersAre(pTrail, 2, "re", 2) || lettersAre(pTrail, 2, "ll", 2);
    } else if (nTrail == 5) {
        bJoin = lettersAre(pTrail, 5, "clock", 5) && lettersAre(pLead, nLead, "o", 1);
    }
    if (!bJoin) return 0;
    u8* pMark = t.aBuffer + t.aOffset[i + 1];
    pMark[0] = '\'';
    u32 nFrom = t.aOffset[i + 1] + 2u;
    u32 nUsed = t.nStart + t.nLive;
    vqMemMove(t.aBuffer + nFrom - 1, t.aBuffer + nFrom, nUsed - nFrom);
    t.aLength[i] = static_cast<u16>(nLead + nTrail + 1);
    t.aEndPos[i] = t.aEndPos[i + 2];
    t.nCount = static_cast<u8>(t.nCount - 2);
    t.nLive = static_cast<u16>(t.nLive - 1);
    return -1;
}

// Reads until the text ends, the slots run out or fewer than two bytes are free, enough for one
// two-byte character. New bytes go directly behind the live ones, which keeps tokens back to back
// as the joins require.
void TokenManager_Fill(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    TokenManager& t = pNorm->tTokens;
    while (true) {
        u32 nUsed = t.nStart + t.nLive;
        u32 nRoom = kTokenBufferBytes - nUsed;
        u32 nSlot = t.nFirst + t.nCount;
        if (t.bEnded == kEndOfText || nRoom < 2 || nSlot >= kTokenSlots) return;
        u32 nPos = MixedTextParser_Tell(pHolder, pNorm->pParser);
        u32 nGot = nRoom;
        u8 nClass = MixedTextParser_GetChar(pHolder, pNorm->pParser, t.aBuffer + nUsed, &nGot);
        // The end of text gets an empty token of its own, and bEnded makes later calls return at
        // once until a reset.
        if (nGot == 0) {
            t.aClass[nSlot] = kTokenEnd;
            t.aOffset[nSlot] = static_cast<u16>(nUsed);
            t.aLength[nSlot] = 0;
            t.aStartPos[nSlot] = nPos;
            t.aEndPos[nSlot] = nPos;
            t.nCount++;
            t.bEnded = kEndOfText;
            // A number just before the end joins now, with the end token
            // as the token behind it.
            if (t.nCount > 3) (void)TokenManager_JoinDecimal(pNorm, -1);
            return;
        }
        if (nGot > nRoom) nGot = nRoom;  // a parser that overstates its bytes never grows the window past its buffer
        t.nLive = static_cast<u16>(t.nLive + nGot);
        u32 nLast = nSlot - 1;
        // Each symbol gets its own slot, while other characters extend a newest token of the same
        // class. The nCount test must come first: in an empty window nLast names no live token,
        // and may have wrapped.
        if (t.nCount == 0 || nClass == kTokenSymbol || nClass != t.aClass[nLast]) {
            t.aClass[nSlot] = nClass;
            t.aOffset[nSlot] = static_cast<u16>(nUsed);
            t.aLength[nSlot] = static_cast<u16>(nGot);
            t.aStartPos[nSlot] = nPos;
            t.nCount++;
            nLast = nSlot;
        } else {
            t.aLength[nLast] = static_cast<u16>(t.aLength[nLast] + nGot);
        }
        t.aEndPos[nLast] = MixedTextParser_Tell(pHolder, pNorm->pParser);
        if (t.nCount > 2) (void)TokenManager_JoinApostrophe(pNorm);
        if (t.nCount > 3) (void)TokenManager_JoinDecimal(pNorm, -1);
        if (pNorm->nTextMark == 1 && t.nCount >= 2 && TokenManager_JoinControlMark(pNorm) != 0) {
            u32 nMark = t.nFirst + t.nCount - 1u;
            const u8* pMark = t.aBuffer + t.aOffset[nMark];
            // A code page mark is handled as soon as its closing bracket arrives, before the next
            // read. The digit's low four bits are its value, so ［c1］ selects entry 1, which is
            // 950. A digit of 4 or more changes nothing, but the mark is still dropped.
            if (t.aLength[nMark] == kCodePageMarkBytes && pMark[2] == 'c') {
                u32 nSelect = pMark[3] & 0x0F;
                if (nSelect < 4) (void)MixedTextParser_SetCodePage(pHolder, pNorm->pParser, kMarkCodePages[nSelect]);
                t.nCount--;
                // The mark is the newest text, so lowering the count is enough; the next read
                // overwrites its bytes.
                t.nLive = static_cast<u16>(t.nLive - kCodePageMarkBytes);
            }
        }
    }
}

// Drops up to n tokens from the front, never more than the window holds. Usually only the counters
// advance; data moves only once a threshold is passed. Such a move leaves earlier pointers into
// the token text stale.
void TokenManager_Consume(SpecialMarkNormaliser* pNorm, u8 n)
{
    TokenManager& t = pNorm->tTokens;
    if (n > t.nCount) n = t.nCount;
    for (u32 i = 0; i < n; i++) {
        u16 nLength = t.aLength[t.nFirst];
        t.nStart = static_cast<u16>(t.nStart + nLength);
        t.nLive = static_cast<u16>(t.nLive - nLength);
        t.nFirst++;
        t.nCount--;
    }
    if (t.nStart > kTokenMoveBytesAt) {
        // Offsets count from the start of the buffer, so they must be lowered while nStart still
        // holds the distance of the move.
        for (u32 i = 0; i < t.nCount; i++) t.aOffset[t.nFirst + i] = static_cast<u16>(t.aOffset[t.nFirst + i] - t.nStart);
        vqMemMove(t.aBuffer, t.aBuffer + t.nStart, t.nLive);
        t.nStart = 0;
    }
    // Slots are compacted separately from bytes, and all five arrays must shift together to keep
    // each token's fields in one slot.
    if (t.nFirst > kTokenMoveSlotsAt) {
        u32 f = t.nFirst, c = t.nCount;
        vqMemMove(t.aClass, t.aClass + f, c);
        vqMemMove(t.aOffset, t.aOffset + f, c * sizeof(u16));
        vqMemMove(t.aLength, t.aLength + f, c * sizeof(u16));
        vqMemMove(t.aStartPos, t.aStartPos + f, c * sizeof(u32));
        vqMemMove(t.aEndPos, t.aEndPos + f, c * sizeof(u32));
        t.nFirst = 0;
    }
}
