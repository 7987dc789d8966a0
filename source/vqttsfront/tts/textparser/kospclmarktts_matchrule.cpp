#include "vqttsfront/tts/textparser/kospclmarktts_matchrule.h"

#include "common/vqerrorcode.h"
#include "common/vqstring.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/textparser/kospclmarktts.h"

#include <cstring>

// Unit abbreviations and their Chinese readings (GBK), searched in order.
// Rows of test 8 match the token exactly (h, g and m are lower case only);
// rows of test 10 match the token in upper case.
struct UnitRow {
    u8 nTest;               // 8 exact, 10 upper case
    u8 nAbbreviation;       // bytes of szAbbreviation
    u8 nReading;            // bytes of szReading
    const char* szAbbreviation;
    const char* szReading;  // GBK
};

static const UnitRow UnitTable[] = {
    {8, 1, 4, "h", "\xD0\xA1\xCA\xB1"},  // 小时
    {10, 4, 6, "MMHG", "\xBA\xC1\xC3\xD7\xB9\xAF"},  // 毫米汞
    {10, 4, 6, "CMHG", "\xC0\xE5\xC3\xD7\xB9\xAF"},  // 厘米汞
    {10, 4, 4, "GALL", "\xBC\xD3\xC2\xD8"},  // 加仑
    {10, 3, 6, "KGF", "\xC7\xA7\xBF\xCB\xC1\xA6"},  // 千克力
    {10, 3, 4, "DAL", "\xCA\xAE\xC9\xFD"},  // 十升
    {10, 3, 4, "DAG", "\xCA\xAE\xBF\xCB"},  // 十克
    {10, 3, 4, "GAM", "\xCA\xAE\xC3\xD7"},  // 十米
    {10, 3, 4, "MOL", "\xC4\xA6\xB6\xFB"},  // 摩尔
    {10, 2, 8, "EV", "\xB5\xE7\xD7\xD3\xB7\xFC\xCC\xD8"},  // 电子伏特
    {10, 2, 4, "HZ", "\xBA\xD5\xD7\xC8"},  // 赫兹
    {10, 2, 4, "CM", "\xC0\xE5\xC3\xD7"},  // 厘米
    {10, 2, 4, "DM", "\xB7\xD6\xC3\xD7"},  // 分米
    {10, 2, 4, "KG", "\xC7\xA7\xBF\xCB"},  // 千克
    {10, 2, 4, "KL", "\xC7\xA7\xC9\xFD"},  // 千升
    {10, 2, 4, "KM", "\xB9\xAB\xC0\xEF"},  // 公里
    {10, 2, 2, "YD", "\xC2\xEB"},  // 码
    {10, 2, 4, "MG", "\xBA\xC1\xBF\xCB"},  // 毫克
    {10, 2, 4, "ML", "\xBA\xC1\xC9\xFD"},  // 毫升
    {10, 3, 10, "ATM", "\xB1\xEA\xD7\xBC\xB4\xF3\xC6\xF8\xD1\xB9"},  // 标准大气压
    {10, 3, 6, "LUX", "\xC0\xD5\xBF\xCB\xCB\xB9"},  // 勒克斯
    {10, 3, 2, "CAL", "\xBF\xA8"},  // 卡
    {10, 3, 4, "MPA", "\xBA\xC1\xC5\xC1"},  // 毫帕
    {10, 2, 6, "PA", "\xC5\xC1\xCB\xB9\xBF\xA8"},  // 帕斯卡
    {10, 2, 4, "OZ", "\xB0\xBB\xCB\xBE"},  // 盎司
    {10, 2, 4, "PT", "\xC6\xB7\xCD\xD1"},  // 品脱
    {10, 2, 4, "IN", "\xD3\xA2\xB4\xE7"},  // 英寸
    {10, 2, 4, "FT", "\xD3\xA2\xB3\xDF"},  // 英尺
    {10, 2, 4, "MM", "\xBA\xC1\xC3\xD7"},  // 毫米
    {10, 2, 4, "KV", "\xC7\xA7\xB7\xFC"},  // 千伏
    {10, 2, 4, "QT", "\xBF\xE4\xCD\xD1"},  // 夸脱
    {8, 1, 2, "g", "\xBF\xCB"},  // 克
    {8, 1, 2, "m", "\xC3\xD7"},  // 米
    {10, 3, 4, "MIN", "\xB7\xD6\xD6\xD3"},  // 分钟
};

static constexpr u8 kTestAny = 0, kTestDigits = 1, kTestSymbol = 2, kTestLetters = 3, kTestChinese = 4,
                    kTestNumeric = 5, kTestUnit = 7, kTestText = 8, kTestPrefix = 9, kTestUpper = 10,
                    kTestHead = 11, kTestTail = 12, kTestLength = 13, kTestValue = 14;
static constexpr u8 kModeIn = 1, kModeHas = 2, kModeEqual = 3, kModeLess = 4, kModeGreater = 5, kModeSame = 6,
                    kModeAnyOf = 7, kModeNotEqual = 8, kModeNoneOf = 15;
static constexpr u8 kItemSeparator = '`';

static u32 badResource()
{
    return vqErr_InvResource;
}

static u16 readU16(const u8* p, u32 bLittleEndian)
{
    return bLittleEndian ? static_cast<u16>(p[0] | p[1] << 8) : static_cast<u16>(p[0] << 8 | p[1]);
}

// Size of the node whose second byte is nFlags.
static u32 nodeSize(u8 nFlags)
{
    return kRuleNodeBytes + ((nFlags & kRuleFlagChildren) ? 3 : 0) + ((nFlags & kRuleFlagOperand) ? 2 : 0) +
           ((nFlags & kRuleFlagResult) ? 3 : 0);
}

// Bytes that the action at pList[i] occupies, or 0 when it is not an action.
static u32 actionSize(const u8* pList, u32 i)
{
    u8 nCode = pList[i] >> 4;
    u32 a = pList[i] & 0x0F;
    switch (nCode) {
    case 1: case 9: return 1 + 2 * a;
    case 3: case 7: return 1 + a;
    case 11: return 2;
    default: return nCode < kRuleActionCount ? 1 : 0;
    }
}

struct CheckState {
    const u8* p;
    u32 nBytes;
    u32 bLE;
    u8* pVisited;
};

static u32 checkGroup(CheckState* s, u32 nOffset, u32 nCount, u32 nDepth);

static u32 checkNode(CheckState* s, u32 nOffset, u32 nDepth, u32* pnSize)
{
    if (nOffset + kRuleNodeBytes > s->nBytes) return badResource();
    if (s->pVisited[nOffset >> 3] & (1u << (nOffset & 7))) return badResource();
    s->pVisited[nOffset >> 3] |= static_cast<u8>(1u << (nOffset & 7));
    const u8* pNode = s->p + nOffset;
    u8 nFlags = pNode[1];
    u32 nSize = nodeSize(nFlags);
    if (nOffset + nSize > s->nBytes) return badResource();
    u32 at = nOffset + kRuleNodeBytes;
    u32 nChildren = 0, nFirstChild = 0;
    if (nFlags & kRuleFlagChildren) {
        nChildren = s->p[at];
        nFirstChild = readU16(s->p + at + 1, s->bLE);
        at += 3;
    }
    if (nFlags & kRuleFlagOperand) {
        u8 nTest = pNode[0] & 0x0F;
        if (nTest >= kTestText && nTest <= kTestTail) {
            u32 nText = readU16(s->p + at, s->bLE);
            if (nText >= s->nBytes || nText + 1 + s->p[nText] > s->nBytes) return badResource();
        }
        at += 2;
    }
    if (nFlags & kRuleFlagResult) {
        u32 nList = readU16(s->p + at + 1, s->bLE);
        if (nList >= s->nBytes) return badResource();
        u32 n = s->p[nList];
        if (n > kRuleActionBytes || nList + 1 + n > s->nBytes) return badResource();
        const u8* pList = s->p + nList + 1;
        for (u32 i = 0; i < n;) {
            u32 nAction = actionSize(pList, i);
            if (nAction == 0 || i + nAction > n) return badResource();
            i += nAction;
        }
    }
    *pnSize = nSize;
    if (nChildren == 0) return 0;
    if (nDepth + 1 > kRuleMaxDepth) return badResource();
    return checkGroup(s, nFirstChild, nChildren, nDepth + 1);
}

static u32 checkGroup(CheckState* s, u32 nOffset, u32 nCount, u32 nDepth)
{
    for (u32 i = 0; i < nCount; i++) {
        u32 nSize = 0;
        u32 rc = checkNode(s, nOffset, nDepth, &nSize);
        if (rc != 0) return rc;
        nOffset += nSize;
    }
    return 0;
}

u32 SpecialMarkRules_Check(const u8* p, u32 nBytes, u32 bLittleEndian, u8* pVisited)
{
    if (p == nullptr || pVisited == nullptr || nBytes < kRuleHeaderBytes) return badResource();
    // Offsets are u16: nothing past the first 64 KiB can be reached.
    if (nBytes > 0x10000) nBytes = 0x10000;
    if (readU16(p, bLittleEndian) != kRuleVersion) return badResource();
    std::memset(pVisited, 0, (nBytes + 7) / 8);
    CheckState s = {p, nBytes, bLittleEndian, pVisited};
    return checkGroup(&s, kRuleHeaderBytes, p[kRuleCountAt], 1);
}

// --- Matching ---

// True when the n-byte text contains one of the items of the operand.
static bool containsItem(const u8* pToken, u32 nToken, const u8* pOperand, u32 nOperand)
{
    u32 i = 0;
    while (i <= nOperand) {
        u32 j = i;
        while (j < nOperand && pOperand[j] != kItemSeparator) j++;
        // An empty item would match every text: it matches nothing.
        if (j > i && vqMemSearch(pToken, nToken, pOperand + i, j - i) != nullptr) return true;
        i = j + 1;
    }
    return false;
}

i32 SpecialMarkRules_CompareText(u8 nMode, const u8* pToken, u32 nToken, const u8* pOperand, u32 nOperand)
{
    switch (nMode) {
    case kModeIn: return vqMemSearch(pOperand, nOperand, pToken, nToken) != nullptr ? -1 : 0;
    case kModeHas: return vqMemSearch(pToken, nToken, pOperand, nOperand) != nullptr ? -1 : 0;
    case kModeEqual: return vqMemCmpLen(pToken, nToken, pOperand, nOperand) == 0 ? -1 : 0;
    case kModeAnyOf: return containsItem(pToken, nToken, pOperand, nOperand) ? -1 : 0;
    case kModeNotEqual: return vqMemCmpLen(pToken, nToken, pOperand, nOperand) != 0 ? -1 : 0;
    case kModeNoneOf: return containsItem(pToken, nToken, pOperand, nOperand) ? 0 : -1;
    default: return 0;
    }
}

i32 SpecialMarkRules_CompareNumber(u8 nMode, u16 nValue, u16 nOperand)
{
    switch (nMode) {
    case kModeLess: return nValue < nOperand ? 1 : 0;
    case kModeGreater: return nValue > nOperand ? 1 : 0;
    case kModeSame: return nValue == nOperand ? 1 : 0;
    case kModeNotEqual: return nValue != nOperand ? 1 : 0;
    default: return 0;
    }
}

// Upper-cases (AND 0xDF) the token into pOut, which holds 32 bytes. False
// for a longer token.
static bool upperCase(const u8* pToken, u32 nToken, u8* pOut)
{
    if (nToken > kRuleUpperCaseBytes) return false;
    for (u32 i = 0; i < nToken; i++) pOut[i] = pToken[i] & 0xDF;
    return true;
}

i32 SpecialMarkRules_FindUnit(SpecialMarkNormaliser* pNorm, u32 i)
{
    if (i >= pNorm->tTokens.nCount) return 0;
    const u8* pToken = TokenManager_Text(pNorm, i);
    u32 nToken = TokenManager_Length(pNorm, i);
    u8 aUpper[kRuleUpperCaseBytes];
    bool bUpper = upperCase(pToken, nToken, aUpper);
    for (const UnitRow& row : UnitTable) {
        const u8* pText = row.nTest == kTestUpper ? aUpper : pToken;
        if (row.nTest == kTestUpper && !bUpper) continue;
        if (SpecialMarkRules_CompareText(kModeEqual, pText, nToken, reinterpret_cast<const u8*>(row.szAbbreviation),
                                         row.nAbbreviation) != 0) {
            pNorm->pUnitReading = reinterpret_cast<const u8*>(row.szReading);
            pNorm->nUnitReadingLength = row.nReading;
            return -1;
        }
    }
    return 0;
}

// The token a rule node tests: its index nibble less one. Nibble 0 wraps to
// 255 and so names no token.
static u8 nodeToken(const u8* pNode) { return static_cast<u8>((pNode[0] >> 4) - 1); }

// The tests that look at the token's class alone: true for those, with
// the outcome in *pbPass.
static bool classTest(u8 nTest, u8 nClass, bool* pbPass)
{
    switch (nTest) {
    case kTestAny: *pbPass = true; return true;
    case kTestDigits: *pbPass = nClass == kTokenDigits; return true;
    case kTestSymbol: *pbPass = nClass == kTokenSymbol; return true;
    case kTestLetters: *pbPass = nClass == kTokenLetters; return true;
    case kTestChinese: *pbPass = nClass == kTokenChinese; return true;
    case kTestNumeric: *pbPass = nClass == kTokenDecimal || nClass == kTokenDigits; return true;
    default: return false;
    }
}

// Applies test nTest with mode nMode to token i; the operand (text or
// number) is at nOperandAt when the node has one.
static bool applyTest(SpecialMarkNormaliser* pNorm, u32 i, u8 nTest, u8 nMode, bool bOperand, u16 nOperand)
{
    u8 nClass = TokenManager_Class(pNorm, i);
    bool bPass = false;
    if (classTest(nTest, nClass, &bPass)) return bPass;
    const u8* pToken = TokenManager_Text(pNorm, i);
    u32 nToken = TokenManager_Length(pNorm, i);
    switch (nTest) {
    case kTestUnit: return nClass == kTokenLetters && SpecialMarkRules_FindUnit(pNorm, i) != 0;
    case kTestLength: return bOperand && SpecialMarkRules_CompareNumber(nMode, static_cast<u16>(nToken), nOperand);
    case kTestValue: {
        if (!bOperand) return false;
        // vqStrToInt wraps modulo 2^32, so its low 16 bits are the value modulo 65536.
        u16 nValue = static_cast<u16>(static_cast<u32>(vqStrToInt(pToken, nToken)) & 0xFFFF);
        return SpecialMarkRules_CompareNumber(nMode, nValue, nOperand);
    }
    default: break;
    }
    if (nTest < kTestText || nTest > kTestTail || !bOperand) return false;  // 6 never, 15 undefined
    const u8* pText = pNorm->pProgram + nOperand + 1;
    u32 nText = pNorm->pProgram[nOperand];
    switch (nTest) {
    case kTestText: return SpecialMarkRules_CompareText(nMode, pToken, nToken, pText, nText) != 0;
    case kTestPrefix:
        return nToken >= nText && SpecialMarkRules_CompareText(nMode, pToken, nText, pText, nText) != 0;
    case kTestUpper: {
        u8 aUpper[kRuleUpperCaseBytes];
        return upperCase(pToken, nToken, aUpper) && SpecialMarkRules_CompareText(nMode, aUpper, nToken, pText, nText) != 0;
    }
    default: {
        if (nText == 0) return false;
        u32 k = pText[0];
        if (nToken < k) return false;
        const u8* pPart = nTest == kTestHead ? pToken : pToken + (nToken - k);
        return SpecialMarkRules_CompareText(nMode, pPart, k, pText + 1, nText - 1) != 0;
    }
    }
}

u16 SpecialMarkRules_MatchNode(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u16 nOffset, u8 nDeepest)
{
    const u8* p = pNorm->pProgram;
    u32 bLE = pNorm->bProgramLittleEndian;
    const u8* pNode = p + nOffset;
    u8 nFlags = pNode[1];
    u16 nSize = static_cast<u16>(nodeSize(nFlags));
    const u8 nToken = nodeToken(pNode);
    if (nToken >= pNorm->tTokens.nCount) return nSize;
    // Most nodes fail their test: the children and the result are read
    // only for a node that passes.
    u32 at = nOffset + kRuleNodeBytes + ((nFlags & kRuleFlagChildren) ? 3 : 0);
    u16 nOperand = 0;
    if (nFlags & kRuleFlagOperand) {
        nOperand = readU16(p + at, bLE);
        at += 2;
    }
    if (!applyTest(pNorm, nToken, pNode[0] & 0x0F, pNode[1] >> 4, (nFlags & kRuleFlagOperand) != 0, nOperand))
        return nSize;
    if (nToken > nDeepest) nDeepest = nToken;
    if (nFlags & kRuleFlagResult) {
        const u8 nScore = p[at];
        if (nScore > pNorm->nBestScore) {
            pNorm->nBestScore = nScore;
            pNorm->nConsumed = static_cast<u8>(nDeepest + 1);
            pNorm->nActionOffset = readU16(p + at + 1, bLE);
        }
    }
    if ((nFlags & kRuleFlagChildren) == 0) return nSize;
    const u32 nChildAt = nOffset + kRuleNodeBytes;
    const u8 nChildren = p[nChildAt];
    u16 nChild = readU16(p + nChildAt + 1, bLE);
    for (u32 i = 0; i < nChildren; i++) nChild = static_cast<u16>(nChild + SpecialMarkRules_MatchNode(pHolder, pNorm, nChild, nDeepest));
    return nSize;
}

// Classes at or above this have no bit in a root's class set: their rules
// are tested in full.
static constexpr u32 kIndexedClasses = 32;

void SpecialMarkRules_IndexRoots(SpecialMarkNormaliser* pNorm)
{
    u32 nOffset = kRuleHeaderBytes;
    for (u32 i = 0; i < pNorm->nRuleCount; i++) {
        const u8* pNode = pNorm->pProgram + nOffset;
        u32 nClasses = 0;
        for (u32 c = 0; c < kIndexedClasses; c++) {
            bool bPass = false;
            // A test that looks at more than the class may pass for any.
            if (!classTest(pNode[0] & 0x0F, static_cast<u8>(c), &bPass) || bPass) nClasses |= 1u << c;
        }
        pNorm->aRootAt[i] = static_cast<u16>(nOffset);
        pNorm->aRootClasses[i] = nClasses;
        nOffset += nodeSize(pNode[1]);
    }
}

// Whether top-level node i fails at once, without a call: its token is not
// in the window, or its test looks at the class alone and fails. Such a
// rule neither scores nor visits its children. Most rules of a command
// word end here.
static bool failsAtOnce(const SpecialMarkNormaliser* pNorm, u32 i)
{
    const u8 nToken = nodeToken(pNorm->pProgram + pNorm->aRootAt[i]);
    if (nToken >= pNorm->tTokens.nCount) return true;
    const u8 nClass = TokenManager_Class(pNorm, nToken);
    return nClass < kIndexedClasses && ((pNorm->aRootClasses[i] >> nClass) & 1) == 0;
}

void SpecialMarkRules_Match(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    pNorm->nBestScore = 0;
    pNorm->nConsumed = 0;
    pNorm->nActionOffset = 0;
    for (u32 i = 0; i < pNorm->nRuleCount; i++)
        if (!failsAtOnce(pNorm, i)) (void)SpecialMarkRules_MatchNode(pHolder, pNorm, pNorm->aRootAt[i], 0);
}

// --- Actions ---

// Token a of the window, or false when the window does not hold it.
static bool windowToken(SpecialMarkNormaliser* pNorm, u32 a, const u8** ppText, u32* pnLength)
{
    if (a >= pNorm->tTokens.nCount) return false;
    *ppText = TokenManager_Text(pNorm, a);
    *pnLength = TokenManager_Length(pNorm, a);
    return true;
}

static u32 sendToken(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pAction, u8 nType)
{
    const u8* pText = nullptr;
    u32 n = 0;
    if (windowToken(pNorm, *pAction & 0x0F, &pText, &n) && n > 0) SpecialMarkNormaliser_Emit(pHolder, pNorm, nType, pText, n);
    return 1;
}

// Sends the inline bytes behind the action byte; nBytes per count.
static u32 sendInline(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pAction, u32 nLeft, u32 nPer,
                      u8 nType)
{
    u32 n = (*pAction & 0x0F) * nPer;
    if (1 + n > nLeft) return nLeft;
    if (n > 0) SpecialMarkNormaliser_Emit(pHolder, pNorm, nType, pAction + 1, n);
    return 1 + n;
}

static u32 actChinese(TtsHeapHolder* h, SpecialMarkNormaliser* p, const u8* a, u32) { return sendToken(h, p, a, 3); }
static u32 actSay(TtsHeapHolder* h, SpecialMarkNormaliser* p, const u8* a, u32 n) { return sendInline(h, p, a, n, 2, 3); }
static u32 actEnglish(TtsHeapHolder* h, SpecialMarkNormaliser* p, const u8* a, u32) { return sendToken(h, p, a, 4); }
static u32 actWords(TtsHeapHolder* h, SpecialMarkNormaliser* p, const u8* a, u32 n) { return sendInline(h, p, a, n, 1, 4); }
static u32 actDigits(TtsHeapHolder* h, SpecialMarkNormaliser* p, const u8* a, u32) { return sendToken(h, p, a, 5); }
static u32 actNumber(TtsHeapHolder* h, SpecialMarkNormaliser* p, const u8* a, u32) { return sendToken(h, p, a, 6); }
static u32 actCeNumber(TtsHeapHolder* h, SpecialMarkNormaliser* p, const u8* a, u32) { return sendToken(h, p, a, 12); }

// Joins the texts of the listed tokens in a buffer of its own, so that
// indices out of order, repeated or outside the window never disturb the
// window, and sends the result as a number.
static u32 actJoin(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pAction, u32 nLeft)
{
    u32 nIndices = *pAction & 0x0F;
    if (1 + nIndices > nLeft) return nLeft;
    u8 aJoined[kTokenBufferBytes];
    u32 nJoined = 0;
    for (u32 i = 0; i < nIndices; i++) {
        const u8* pText = nullptr;
        u32 n = 0;
        if (!windowToken(pNorm, pAction[1 + i], &pText, &n)) continue;
        if (n > kTokenBufferBytes - nJoined) n = kTokenBufferBytes - nJoined;
        std::memcpy(aJoined + nJoined, pText, n);
        nJoined += n;
    }
    if (nJoined > 0) SpecialMarkNormaliser_Emit(pHolder, pNorm, 7, aJoined, nJoined);
    return 1 + nIndices;
}

// One symbol: the first two bytes of the token; a one-byte token sends nothing.
static u32 actSymbol(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pAction, u32)
{
    const u8* pText = nullptr;
    u32 n = 0;
    if (windowToken(pNorm, *pAction & 0x0F, &pText, &n) && n >= 2) SpecialMarkNormaliser_Emit(pHolder, pNorm, 2, pText, 2);
    return 1;
}

static u32 actInlineSymbol(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pAction, u32 nLeft)
{
    u32 n = 1 + 2 * (*pAction & 0x0F);
    if (n > nLeft) return nLeft;
    if (n >= 3) SpecialMarkNormaliser_Emit(pHolder, pNorm, 2, pAction + 1, 2);
    return n;
}

static u32 actUnit(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8*, u32)
{
    if (pNorm->pUnitReading != nullptr && pNorm->nUnitReadingLength > 0)
        SpecialMarkNormaliser_Emit(pHolder, pNorm, 3, pNorm->pUnitReading, pNorm->nUnitReadingLength);
    return 1;
}

// The token's text from byte k on, as Chinese text; nothing when k is at or
// past its end.
static u32 actTail(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pAction, u32 nLeft)
{
    if (nLeft < 2) return nLeft;
    const u8* pText = nullptr;
    u32 n = 0;
    u32 k = pAction[1];
    if (windowToken(pNorm, *pAction & 0x0F, &pText, &n) && k < n)
        SpecialMarkNormaliser_Emit(pHolder, pNorm, 3, pText + k, n - k);
    return 2;
}

const RuleAction RuleActionTable[kRuleActionCount] = {
    actChinese, actSay, actEnglish, actWords, actDigits, actNumber, actNumber,
    actJoin, actSymbol, actInlineSymbol, actUnit, actTail, actCeNumber,
};

void SpecialMarkRules_RunActions(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pList, u32 n)
{
    u32 i = 0;
    while (i < n) {
        u32 nCode = pList[i] >> 4;
        // The load check refuses codes 13 to 15; a list built elsewhere stops here.
        if (nCode >= kRuleActionCount) return;
        u32 nUsed = RuleActionTable[nCode](pHolder, pNorm, pList + i, n - i) & 0xFF;
        i += nUsed == 0 ? 1 : nUsed;
    }
}
