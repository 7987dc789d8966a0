/*
 * Finds the longest lexicon word at a text position and delivers the readings of its characters,
 * straight from the resource. Match gets a root node from FindFirst, walks the trie from there and
 * records the last node that ends a word. MatchedLength, GetReadings and GroupCode answer from
 * that recorded match, so they are meaningful only after Match and until the next one. GetReadings
 * decodes the node's masks and fetches the letters through GetSpelling.
 */
#include "vqttsfront/tts/engine/kt-ce/kolwuserdict.h"

#include "vqttsfront/tts/engine/kt-ce/kocestream.h"

static constexpr u32 kNone = 0xFFFFFFFF;
static constexpr u32 kMaxWalkSteps = 4096;  // bounds a walk over a trie whose links loop
static constexpr u32 kMaxMaskBytes = 19;    // covers 6 + 7 x 18 characters, far beyond any word
static constexpr u32 kMaxSpellingLetters = kLexSpellingSlotBytes - 1;

// Puts the lead byte low, as the resource's characters are stored, whatever the host's byte order:
// bytes B0 A1 give 0xA1B0.
static u16 textChar(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

void WordLexicon_Create(TtsHeapHolder* /*pHolder*/, WordLexicon* pLex, vqResGroup* pGroup)
{
    *pLex = {};
    // Set before the early returns. 0 would be a valid trie offset, so only a negative value can
    // mean "no match".
    pLex->nMatchNode = -1;
    pLex->nGroupCode = 254;
    if (pGroup == nullptr) return;
    ResReader* r = vqResGroup_OpenResource(pGroup, &WordLexiconId);
    if (r == nullptr) return;
    u32 a[5] = {};
    bool bOk = true;
    for (u32 i = 0; i < 5; i++) bOk = bOk && CeStream_U32(r, 4 * i, &a[i]);
    u16 nSpellings = 0;
    u32 nGroups = 0;
    bOk = bOk && CeStream_U16(r, a[0], &nSpellings) && CeStream_U32(r, a[1], &nGroups);
    // Each group entry takes 6 bytes. The count was read successfully at a[1], so the subtraction
    // cannot wrap: size 1000 and a[1] 900 allow 96 / 6 = 16 groups.
    bOk = bOk && nGroups <= (CeStream_Size(r) - a[1] - 4) / 6;
    if (!bOk) {
        ResReader_Destroy(r);
        return;
    }
    // The reader is stored only once the header has passed. The offsets a[2] to a[4] are not
    // tested here; the reads through them are checked one by one.
    pLex->pReader = r;
    pLex->nSpellingAt = a[0] + 2;
    pLex->nSpellings = nSpellings;
    pLex->nGroupAt = a[1] + 4;
    pLex->nGroups = nGroups;
    pLex->nFirstAt = a[2];
    pLex->nNodesAt = a[3];
    pLex->nTrieAt = a[4];
}

void WordLexicon_Destroy(TtsHeapHolder* /*pHolder*/, WordLexicon* pLex)
{
    if (pLex == nullptr) return;
    if (pLex->pReader != nullptr) ResReader_Destroy(pLex->pReader);
    pLex->pReader = nullptr;
}

i32 WordLexicon_FindFirst(WordLexicon* pLex, const u8* pText, u8* pnGroup)
{
    ResReader* r = pLex->pReader;
    const u16 c = textChar(pText);
    u32 nStart = 0;
    // Groups before nNextGroup are still visited, because their counts have to be added up to find
    // where a later group's range begins.
    for (u32 g = 0; g < pLex->nGroups; g++) {
        u16 nCode = 0;
        u32 nCount = 0;
        if (!CeStream_U16(r, pLex->nGroupAt + 6 * g, &nCode) || !CeStream_U32(r, pLex->nGroupAt + 6 * g + 2, &nCount))
            break;
        const u32 nEnd = nStart + nCount;
        // The sum wrapped around, so the table is broken.
        if (nEnd < nStart) break;
        // A retry after a word-less walk looks only at the groups after the
        // one that gave the earlier root.
        if (g >= pLex->nNextGroup) {
            // Binary search over the half-open range lo to hi; it relies on the characters being
            // sorted within the group.
            u32 lo = nStart, hi = nEnd;
            while (lo < hi) {
                const u32 mid = lo + (hi - lo) / 2;
                u16 v = 0;
                if (!CeStream_U16(r, pLex->nFirstAt + 2 * mid, &v)) return kLexNoMatch;
                if (v == c) {
                    u32 nNode = 0;
                    // The offset is returned as a signed number whose negative values mean
                    // failure, so larger offsets are rejected.
                    if (!CeStream_U32(r, pLex->nNodesAt + 4 * mid, &nNode) || nNode > 0x7FFFFFFF) return kLexNoMatch;
                    pLex->nNextGroup = g + 1;
                    *pnGroup = static_cast<u8>(nCode);
                    return static_cast<i32>(nNode);
                }
                if (v < c)
                    lo = mid + 1;
                else
                    hi = mid;
            }
        }
        nStart = nEnd;
    }
    // Nothing is left to search; further calls fail until Match sets nNextGroup back to 0.
    pLex->nNextGroup = pLex->nGroups;
    return kLexNoMatch;
}

// Offset (from the trie) of a node's readings: behind its sibling link and,
// with several readings, the count byte. False outside the resource.
static bool nodeHead(WordLexicon* pLex, u32 nNode, u32* pnChars, bool* pbSeveral, u32* pnChild, u32* pnSibling,
                     u32* pnReadings)
{
    ResReader* r = pLex->pReader;
    const u32 at = pLex->nTrieAt + nNode;
    u8 c = 0;
    // The first test catches an offset so large that the addition wrapped.
    if (at < pLex->nTrieAt || !CeStream_U8(r, at, &c)) return false;
    *pnChars = c & 0x7Fu;
    *pbSeveral = (c & 0x80) != 0;
    // With 2 characters the links start at byte 5 of the node and the readings at byte 13.
    const u32 nLinks = at + 1 + 2 * *pnChars;
    if (!CeStream_U32(r, nLinks, pnChild) || !CeStream_U32(r, nLinks + 4, pnSibling)) return false;
    *pnReadings = nLinks + 8 - pLex->nTrieAt;
    return true;
}

i32 WordLexicon_Match(WordLexicon* pLex, const u8* pText, u32 nBytes)
{
    pLex->nMatchNode = -1;
    pLex->nMatched = 0;
    pLex->nNodeChars = 0;
    pLex->bSeveral = 0;
    pLex->nGroupCode = 254;
    pLex->nNextGroup = 0;
    if (pLex->pReader == nullptr || pText == nullptr || nBytes < 2) return 0;
    ResReader* r = pLex->pReader;
    // Counted across all groups tried, so the limit holds for the whole call and not for each
    // root.
    u32 nSteps = 0;
    for (;;) {
        u8 nGroup = 0;
        const i32 nRoot = WordLexicon_FindFirst(pLex, pText, &nGroup);
        if (nRoot < 0) return 0;
        u32 nNode = static_cast<u32>(nRoot);
        // The index has already matched the first character; the nodes hold only those that
        // follow.
        u32 p = 2;
        bool bFound = false;
        for (;;) {
            // A word found before the limit is still reported.
            if (++nSteps > kMaxWalkSteps) return bFound ? -1 : 0;
            u32 n = 0, nChild = 0, nSibling = 0, nReadings = 0;
            bool bSeveral = false;
            if (!nodeHead(pLex, nNode, &n, &bSeveral, &nChild, &nSibling, &nReadings)) break;
            u32 k = 0;
            while (k < n && p + 2 * k + 2 <= nBytes) {
                u16 v = 0;
                if (!CeStream_U16(r, pLex->nTrieAt + nNode + 1 + 2 * k, &v) || v != textChar(pText + p + 2 * k)) break;
                k++;
            }
            if (k == n) {
                u32 nMaskAt = nReadings + (bSeveral ? 1 : 0);
                u8 nMask = 0;
                // Bit 0 of the first reading's mask marks the end of a word. Without it the node
                // is only a prefix of longer words.
                if (CeStream_U8(r, pLex->nTrieAt + nMaskAt, &nMask) && (nMask & 1) != 0) {
                    pLex->nMatchNode = static_cast<i32>(nNode);
                    // p counts the bytes matched before this node: p = 2 and n = 2 make a word of
                    // 3 characters. A deeper hit overwrites a shorter one, which leaves the
                    // longest.
                    pLex->nMatched = (p + 2 * n) / 2;
                    pLex->nNodeChars = n;
                    pLex->bSeveral = bSeveral ? 1 : 0;
                    pLex->nGroupCode = nGroup;
                    bFound = true;
                }
                p += 2 * n;
                if (nChild == kNone || p + 2 > nBytes) break;
                nNode = nChild;
                continue;
            }
            // Not even the node's first character matched, so a sibling may still fit.
            if (k == 0 && p + 2 <= nBytes) {
                if (nSibling == kNone) break;
                nNode = nSibling;
                continue;
            }
            break;  // a later character differs, or the text ended
        }
        // Without a word under this root the outer loop asks FindFirst again, which goes on with
        // the next group.
        if (bFound) return -1;
    }
}

i32 WordLexicon_MatchedLength(const WordLexicon* pLex)
{
    return pLex->nMatchNode < 0 ? kLexNoMatch : static_cast<i32>(pLex->nMatched);
}

u8 WordLexicon_GetSpelling(WordLexicon* pLex, u16 nId, char* szOut)
{
    szOut[0] = 0;
    if (pLex->pReader == nullptr || nId >= pLex->nSpellings) return 0;
    ResReader* r = pLex->pReader;
    u32 at = pLex->nSpellingAt;
    // Entries vary in length, so each one has to be read up to its zero byte to find the next.
    for (u32 i = 0; i < pLex->nSpellings; i++) {
        u16 nEntryId = 0;
        if (!CeStream_U16(r, at, &nEntryId)) return 0;
        at += 2;
        u8 n = 0;
        u8 b = 0;
        for (;;) {
            if (!CeStream_U8(r, at, &b)) return 0;
            at++;
            if (b == 0) break;
            // Letters beyond the sixth are dropped, but reading goes on to the terminator.
            if (nEntryId == nId && n < kMaxSpellingLetters) szOut[n++] = static_cast<char>(b);
        }
        if (nEntryId == nId) {
            szOut[n < kMaxSpellingLetters ? n : kMaxSpellingLetters] = 0;
            return n;
        }
    }
    return 0;
}

i32 WordLexicon_GetReadings(WordLexicon* pLex, u8 k, u8* aSlots, u8* pnCount)
{
    *pnCount = 0;
    if (pLex->pReader == nullptr || pLex->nMatchNode < 0) return kLexNoMatch;
    if (k >= pLex->nMatched) return kLexBeyondWord;
    ResReader* r = pLex->pReader;
    u32 n = 0, nChild = 0, nSibling = 0, nReadings = 0;
    bool bSeveral = false;
    if (!nodeHead(pLex, static_cast<u32>(pLex->nMatchNode), &n, &bSeveral, &nChild, &nSibling, &nReadings))
        return kLexNoMatch;
    u32 at = pLex->nTrieAt + nReadings;
    u32 nCount = 1;
    if (bSeveral) {
        u8 c = 0;
        if (!CeStream_U8(r, at, &c)) return kLexNoMatch;
        // The byte holds the number of readings less one, so a stored 1 means two.
        nCount = c + 1u;
        at++;
    }
    if (nCount > kLexMaxReadings) nCount = kLexMaxReadings;
    *pnCount = static_cast<u8>(nCount);
    // Mask byte and bit of character k. Character 3 is bit 4 of byte 0; character 8 gives g = 2 /
    // 7 + 1 = 1 and bit 8 - 7 + 1 = 2.
    const u32 g = k < 6 ? 0 : (k - 6u) / 7 + 1;
    const u32 nBit = k < 6 ? k + 1u : k - 7 * g + 1;
    for (u32 i = 0; i < nCount; i++) {
        u8 aMask[kMaxMaskBytes] = {};
        u32 nMasks = 0;
        do {
            // On broken data the slots from this reading on keep their content, although the count
            // is already set.
            if (nMasks == kMaxMaskBytes || !CeStream_U8(r, at + nMasks, &aMask[nMasks])) return 1;
            nMasks++;
        } while ((aMask[nMasks - 1] & 0x80) != 0);
        // Character bits: 1-6 of the first byte, 0-6 of the others.
        u32 nSet = 0, nBefore = 0;
        // Only set character bits have a pair, so nBefore is the index of k's pair and nSet the
        // number to skip. For a one-byte mask with bits 1, 2 and 4 set, character 3 has nBefore =
        // 2: its pair lies 1 + 8 = 9 bytes in, and the next reading starts at 1 + 12 = 13.
        for (u32 j = 0; j < nMasks; j++) {
            for (u32 b = j == 0 ? 1 : 0; b < 7; b++) {
                if ((aMask[j] >> b & 1) == 0) continue;
                if (j < g || (j == g && b < nBit)) nBefore++;
                nSet++;
            }
        }
        if (g < nMasks && (aMask[g] >> nBit & 1) != 0) {
            u16 nId = 0, nTone = 0;
            const u32 nPair = at + nMasks + 4 * nBefore;
            if (CeStream_U16(r, nPair, &nId) && CeStream_U16(r, nPair + 2, &nTone)) {
                u8* pSlot = aSlots + kLexSpellingSlotBytes * i;
                char sz[kLexSpellingSlotBytes];
                const u8 nLetters = WordLexicon_GetSpelling(pLex, nId, sz);
                // Zeroed first, so a short spelling ends in zeros: "hang" with tone 2 fills five
                // bytes and leaves two at 0. Six letters and the tone fill the slot completely.
                for (u8 j = 0; j < kLexSpellingSlotBytes; j++) pSlot[j] = 0;
                for (u8 j = 0; j < nLetters; j++) pSlot[j] = static_cast<u8>(sz[j]);
                pSlot[nLetters] = static_cast<u8>(nTone);
            }
        }
        // The next reading starts behind all of this one's mask bytes and pairs.
        at += nMasks + 4 * nSet;
    }
    return 1;
}

// Match stores the code only when it finds a word, so a root that led to none does not show here.
u8 WordLexicon_GroupCode(const WordLexicon* pLex) { return pLex->nMatchNode < 0 ? 254 : pLex->nGroupCode; }
