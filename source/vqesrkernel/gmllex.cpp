// The GML lexical layer: the text's encoding, the declaration, the scanner
// and the character operations on raw text in any of the five encodings.

#include "vqesrkernel/gmlparser.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmemory.h"
#include "vqesrkernel/esrobj.h"

#include <cstddef>

// Reads raw grammar text by code page: 1200 and 1201 are UTF-16 little and big endian, 65001 is
// UTF-8, 936 is GBK, 950 is Big5, and 0 marks a text not recognised yet. The character operations
// take page, pointer and length and keep no state. The scanner shares the cursor in GmlParser:
// GmlSkipSpace moves it and counts lines, GmlMatch and GmlParseAttr build on that, and
// GmlGetTagType tells the parser what comes next. GmlParseDecl has to run first, since it sets the
// page, character width and text end that the scanner depends on.
static bool isUtf16(u16 nCodePage) { return nCodePage == 1200 || nCodePage == 1201; }

static u32 widthOf(u16 nCodePage) { return isUtf16(nCodePage) ? 2 : 1; }

// The unit at p: a 16-bit unit in UTF-16, else the byte.
static u32 unitAt(u16 nCodePage, const u8* p)
{
    if (nCodePage == 1200) return static_cast<u32>(p[0] | p[1] << 8);
    if (nCodePage == 1201) return static_cast<u32>(p[0] << 8 | p[1]);
    return p[0];
}

// Length of the character at p. In GBK and Big5 (and before the page is
// known) a byte of 0x80 or above takes the next byte with it, unless that
// is the text's end.
static u32 charLen(u16 nCodePage, const u8* p, const u8* pEnd)
{
    if (isUtf16(nCodePage)) return 2;
    // The second byte of a GBK or Big5 pair can have an ASCII value such as 0x5C and would
    // otherwise be taken for a backslash. UTF-8 continuation bytes are 0x80 or above, so walking
    // it byte by byte is enough.
    if (nCodePage != 65001 && p[0] >= 0x80 && p + 1 < pEnd) return 2;
    return 1;
}

// The ASCII character at p, or 0x100 for anything else.
static u32 asciiAt(u16 nCodePage, const u8* p)
{
    const u32 u = unitAt(nCodePage, p);
    return u < 0x80 ? u : 0x100;
}

static bool isAlnumChar(u32 c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

static bool isSpace(u32 c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n'; }

static UserSystemState* sysOf(GmlParser* pThis) { return EsrSys(pThis->pEsrObj); }

// The length given in pnLen comes from the page and the first byte alone, without the text end
// that charLen checks, so a caller near the end must bound its own step.
u32 GmlIsChar(u16 nCodePage, const u8* p, char c, u8* pnLen)
{
    const bool bUtf16 = isUtf16(nCodePage);
    if (pnLen != nullptr) *pnLen = static_cast<u8>(bUtf16 ? 2 : (nCodePage != 65001 && p[0] >= 0x80) ? 2 : 1);
    return unitAt(nCodePage, p) == static_cast<u8>(c) ? kGmlTrue : 0;
}

// This is a prefix test: text that goes on after the pattern still matches. An incomplete last
// unit counts as no match, which keeps unitAt from reading past pEnd.
u32 GmlStartsWith(u16 nCodePage, const u8* p, const u8* pEnd, const char* szPattern)
{
    const u32 w = widthOf(nCodePage);
    for (; *szPattern != 0; ++szPattern, p += w) {
        if (p >= pEnd || pEnd - p < static_cast<ptrdiff_t>(w)) return 0;
        if (unitAt(nCodePage, p) != static_cast<u8>(*szPattern)) return 0;
    }
    return kGmlTrue;
}

// Steps by whole characters, so a search for the back-quote (0x60) passes over the GBK pair 0x81
// 0x60. Null means c was not met.
const u8* GmlFindChar(u16 nCodePage, const u8* p, u32 nLen, char c)
{
    const u8* pEnd = p + nLen;
    while (p < pEnd) {
        if (unitAt(nCodePage, p) == static_cast<u8>(c)) return p;
        p += charLen(nCodePage, p, pEnd);
    }
    return nullptr;
}

// An empty text passes, as the loop finds nothing to refuse; callers that need a name must test
// the length themselves.
u32 GmlIsAlnum(u16 nCodePage, const u8* p, u32 nLen)
{
    const u32 w = widthOf(nCodePage);
    for (u32 i = 0; i + w <= nLen; i += w)
        if (!isAlnumChar(asciiAt(nCodePage, p + i))) return 0;
    return kGmlTrue;
}

u32 GmlIsDigits(u16 nCodePage, const u8* p, u32 nLen)
{
    if (nLen == 0) return 0;
    const u32 w = widthOf(nCodePage);
    for (u32 i = 0; i + w <= nLen; i += w) {
        const u32 c = asciiAt(nCodePage, p + i);
        if (c < '0' || c > '9') return 0;
    }
    return kGmlTrue;
}

// Skips leading units up to 32 and stops at the first character that is no digit. Text without
// digits gives 0 and success, so callers that need a number run GmlIsDigits first.
u32 GmlStrToUint(u16 nCodePage, const u8* p, u32 nLen, u32* pnValue)
{
    const u32 w = widthOf(nCodePage);
    u32 i = 0;
    while (i + w <= nLen && unitAt(nCodePage, p + i) <= 32) i += w;
    u64 v = 0;
    u32 nDigits = 0;
    for (; i + w <= nLen; i += w) {
        const u32 c = asciiAt(nCodePage, p + i);
        if (c < '0' || c > '9') break;
        // Ten digits cover 32 bits and keep v far inside 64 bits. Leading zeros count too:
        // 4294967295 is taken, 4294967296 fails the range test below, and 00000000001 is refused
        // for its eleventh digit.
        if (++nDigits > 10) break;
        v = v * 10 + (c - '0');
    }
    if (nDigits > 10 || v > 0xFFFFFFFFull) {
        *pnValue = 0;
        return 0;
    }
    *pnValue = static_cast<u32>(v);
    return kGmlTrue;
}

// Refuses an empty word and one with a character listed in the switch, even if it stands past the
// limit. *pnLen is written only when the word is cut.
u32 GmlCheckCmd(u16 nCodePage, const u8* p, u32* pnLen)
{
    const u32 nLen = *pnLen;
    if (nLen == 0) return 0;
    const u8* pEnd = p + nLen;
    for (const u8* q = p; q < pEnd;) {
        switch (asciiAt(nCodePage, q)) {
        case '<': case '>': case '"': case '`': case '\\': case '[': case ']': case '{': case '}': return 0;
        default: break;
        }
        q += charLen(nCodePage, q, pEnd);
    }
    // Cut to the limit, never inside a character: a cut character would be
    // decoded from bytes that are not its own.
    const u32 nMax = isUtf16(nCodePage) ? kGmlMaxCmdBytesUtf16 : kGmlMaxCmdBytes;
    if (nLen <= nMax) return kGmlTrue;
    u32 nCut = 0;
    if (isUtf16(nCodePage)) {
        nCut = nMax;
        const u32 nLast = unitAt(nCodePage, p + nCut - 2);
        if (nLast >= 0xD800 && nLast <= 0xDBFF) nCut -= 2;  // keep a surrogate pair together
    } else if (nCodePage == 65001) {
        // nLen is above nMax here, so p[nCut] is still text. If the limit falls just after a lead
        // byte at k, nCut is k + 1, p[nCut] is a continuation byte, and the loop goes back to k,
        // which drops the character whole.
        nCut = nMax;
        while (nCut > 0 && (p[nCut] & 0xC0) == 0x80) --nCut;  // back to the lead byte of a cut character
    } else {
        // A byte alone does not tell whether it is the first or second of a pair, so the cut is
        // found by walking from the start.
        for (const u8* q = p; q < pEnd;) {
            const u32 n = charLen(nCodePage, q, pEnd);
            if (static_cast<u32>(q - p) + n > nMax) break;
            q += n;
            nCut = static_cast<u32>(q - p);
        }
    }
    *pnLen = nCut;
    return nCut != 0 ? kGmlTrue : 0;
}

void GmlToUpper(u16 nCodePage, u8* p, u32 nLen)
{
    const u32 w = widthOf(nCodePage);
    const u32 nLow = nCodePage == 1201 ? 1 : 0;  // the byte that holds an ASCII letter
    for (u32 i = 0; i + w <= nLen; i += w) {
        // A nonzero high byte means the unit is not ASCII and must stay. With nLow 1 (page 1201)
        // the high byte is p[i], with nLow 0 it is p[i + 1].
        if (w == 2 && p[i + 1 - nLow] != 0) continue;
        u8& b = p[i + nLow];
        if (b >= 'a' && b <= 'z') b = static_cast<u8>(b - 'a' + 'A');
    }
}

// Keeps only the low byte of each unit, so the name must have passed GmlIsAlnum. It writes no
// terminating zero and cannot know the size of pOut; the caller limits the length.
void GmlCopyName(u16* pOut, const u8* p, u32 nLen, u16 nCodePage)
{
    const u32 w = widthOf(nCodePage);
    for (u32 i = 0; i + w <= nLen; i += w) *pOut++ = static_cast<u16>(nCodePage == 1201 ? p[i + 1] : p[i]);
}

// Counts steps of charLen: a GBK pair is one, a surrogate pair two, and a UTF-8 character counts
// once per byte. For ASCII names this is the number of characters.
u32 GmlCharCount(u16 nCodePage, const u8* p, u32 nLen)
{
    const u8* pEnd = p + nLen;
    u32 n = 0;
    for (const u8* q = p; q < pEnd; q += charLen(nCodePage, q, pEnd)) ++n;
    return n;
}

// White space before a token is skipped first, so nLine is then the line the token starts on.
// pToken follows the cursor: use a token's start before the next skip.
void GmlSkipSpace(GmlParser* pThis)
{
    const u32 w = pThis->nCharWidth;
    while (pThis->pCur < pThis->pEnd && isSpace(unitAt(pThis->nCodePage, pThis->pCur))) {
        if (unitAt(pThis->nCodePage, pThis->pCur) == '\n') ++pThis->nLine;
        pThis->pCur += w;
    }
    pThis->pToken = pThis->pCur;
}

// On failure the cursor has passed white space and nothing else, so callers can try several
// patterns at the same place. It also permits blanks around the equals sign of an attribute.
u32 GmlMatch(GmlParser* pThis, const char* szPattern)
{
    GmlSkipSpace(pThis);
    if (GmlStartsWith(pThis->nCodePage, pThis->pCur, pThis->pEnd, szPattern) == 0) return 0;
    pThis->pToken = pThis->pCur;
    u32 n = 0;
    while (szPattern[n] != 0) ++n;
    pThis->pCur += n * pThis->nCharWidth;
    return kGmlTrue;
}

// Name and value are left as pointers into the text and last until the next successful call. On
// failure these fields keep the earlier attribute, though the cursor may have moved.
u32 GmlParseAttr(GmlParser* pThis)
{
    const u16 cp = pThis->nCodePage;
    const u32 w = pThis->nCharWidth;
    GmlSkipSpace(pThis);
    const u8* pName = pThis->pCur;
    const u8* p = pName;
    for (;;) {
        if (p >= pThis->pEnd) {
            pThis->pCur = p;
            return 0;
        }
        const u32 c = unitAt(cp, p);
        if (isSpace(c) || c == '=') break;
        p += charLen(cp, p, pThis->pEnd);
    }
    pThis->pCur = p;
    const u8* pNameEnd = p;
    if (GmlMatch(pThis, "=") == 0 || GmlMatch(pThis, "\"") == 0) return 0;
    const u8* pValue = pThis->pCur;
    for (p = pValue;; p += charLen(cp, p, pThis->pEnd)) {
        if (p >= pThis->pEnd) return 0;
        if (unitAt(cp, p) == '"') break;
    }
    pThis->pAttrName = pName;
    pThis->nAttrNameLen = static_cast<u32>(pNameEnd - pName);
    pThis->pAttrValue = pValue;
    pThis->nAttrValueLen = static_cast<u32>(p - pValue);
    pThis->pCur = p + w;
    return kGmlTrue;
}

// A known tag is consumed up to the end of its name; attributes and the closing bracket are left
// to the handler. A text line is handed over as the range from pToken to pCur.
GmlTagType GmlGetTagType(GmlParser* pThis)
{
    struct Tag {
        const char* szText;
        GmlTagType nType;
    };
    // Longer tags that share a beginning come first.
    static const Tag kTags[] = {
        {"<word", GmlTag_Word},           {"<instant", GmlTag_Instant},         {"<listref", GmlTag_Listref},
        {"<list", GmlTag_List},           {"<sentence", GmlTag_Sentence},       {"<scene", GmlTag_Scene},
        {"</instant", GmlTag_EndInstant}, {"</list", GmlTag_EndList},           {"</sentence", GmlTag_EndSentence},
        {"</scene", GmlTag_EndScene},     {"<ESRGrammar", GmlTag_ESRGrammar},   {"</ESRGrammar", GmlTag_EndESRGrammar},
        {"{", GmlTag_SimpleSentence},
    };
    GmlSkipSpace(pThis);
    if (pThis->pCur >= pThis->pEnd) return GmlTag_TextEnd;
    for (const Tag& t : kTags)
        if (GmlMatch(pThis, t.szText) != 0) return t.nType;
    const u16 cp = pThis->nCodePage;
    const u32 w = pThis->nCharWidth;
    pThis->pToken = pThis->pCur;
    const u8* p = pThis->pCur;
    while (p < pThis->pEnd && unitAt(cp, p) != '\n') p += charLen(cp, p, pThis->pEnd);
    if (p >= pThis->pEnd) {
        pThis->pCur = pThis->pEnd;
        return GmlTag_None;
    }
    // Trailing blanks and the carriage return of a CR LF end are cut off. The newline stays in
    // front of the cursor, so the next GmlSkipSpace counts it.
    while (p > pThis->pToken) {
        const u32 c = unitAt(cp, p - w);
        if (c != '\r' && c != ' ' && c != '\t') break;
        p -= w;
    }
    pThis->pCur = p;
    return p == pThis->pToken ? GmlTag_None : GmlTag_TextLine;
}

// The text end for the current code page: the first 16-bit zero unit in
// UTF-16, else the first zero byte.
static void findEnd(GmlParser* pThis)
{
    const u8* p = pThis->pText;
    if (isUtf16(pThis->nCodePage))
        while (p[0] != 0 || p[1] != 0) p += 2;
    else
        while (*p != 0) ++p;
    pThis->pEnd = p;
}

// Tells the page from the first bytes and moves pText past a byte-order mark. Page 0 means
// one-byte units are assumed until the declaration names the page.
u32 GmlInitEncoding(GmlParser* pThis)
{
    const u8* p = pThis->pText;
    pThis->nCodePage = 0;
    pThis->nCharWidth = 1;
    if (p[0] == 0xEF) {
        if (p[1] == 0xBB && p[2] != 0xBF) return vqErr_SyntaxError;
        if (p[1] == 0xBB) {
            pThis->nCodePage = 65001;
            pThis->pText = p + 3;
        }
    } else if (p[0] == 0xFE && p[1] == 0xFF) {
        pThis->nCodePage = 1201;
        pThis->pText = p + 2;
    } else if (p[0] == 0xFF && p[1] == 0xFE) {
        pThis->nCodePage = 1200;
        pThis->pText = p + 2;
    } else if (p[0] != 0 && p[1] == 0 && (p[0] == '<' || isSpace(p[0]))) {
        // A text's first byte being zero means an empty text: no byte after
        // it may be read. UTF-16BE therefore needs its byte-order mark.
        pThis->nCodePage = 1200;
    }
    if (isUtf16(pThis->nCodePage)) pThis->nCharWidth = 2;
    pThis->pCur = pThis->pToken = pThis->pText;
    findEnd(pThis);
    return vqErr_Success;
}

// Settles the page from the attribute read last, upper-casing a copy of its value. With page 0,
// utf-8 is accepted and gives 65001; plain UTF-16 matches no entry of the table, so it is refused
// even with a byte-order mark.
u32 GmlCheckEncoding(GmlParser* pThis)
{
    struct Name {
        const char* szText;
        u16 nCodePage;
    };
    static const Name kNames[] = {{"GBK", 936},    {"GB2312", 936},     {"GB18030", 936},   {"BIG5", 950},
                                  {"UTF-8", 65001}, {"UTF-16LE", 1200}, {"UTF-16BE", 1201}};
    const u16 cp = pThis->nCodePage;
    u16 nDeclared = 0;
    if (pThis->nAttrValueLen <= kGmlMaxEncodingBytes &&
        GmlStartsWith(cp, pThis->pAttrName, pThis->pAttrName + pThis->nAttrNameLen, "encoding") != 0) {
        u8 aValue[kGmlMaxEncodingBytes];
        vqMemCopy(aValue, pThis->pAttrValue, pThis->nAttrValueLen);
        GmlToUpper(cp, aValue, pThis->nAttrValueLen);
        for (const Name& n : kNames)
            if (GmlStartsWith(cp, aValue, aValue + pThis->nAttrValueLen, n.szText) != 0) {
                nDeclared = n.nCodePage;
                break;
            }
    }
    // GBK and Big5 only for a text not recognised otherwise; UTF-8 for one
    // not recognised or recognised as UTF-8; UTF-16 only for a text that
    // was recognised as that UTF-16, since its units decide where it ends.
    bool bOk = false;
    if (nDeclared == 936 || nDeclared == 950) bOk = cp == 0;
    else if (nDeclared == 65001) bOk = cp == 0 || cp == 65001;
    else if (nDeclared != 0) bOk = cp == nDeclared;
    if (!bOk) {
        vqLog(sysOf(pThis), "GmlCheckEncoding: encoding error in line %u!\n", pThis->nLine);
        vqPrintError(sysOf(pThis), "Encoding error in line %u!", pThis->nLine);
        return 0;
    }
    // nCharWidth needs no change: an accepted UTF-16 name is the page already set, and the other
    // pages have width 1.
    pThis->nCodePage = nDeclared;
    return kGmlTrue;
}

// Demands version, then encoding, then the closing mark. Version may hold anything but an empty
// value; a further attribute is refused because the closing mark must follow encoding directly.
u32 GmlParseDecl(GmlParser* pThis)
{
    UserSystemState* pSys = sysOf(pThis);
    const u32 rc = GmlInitEncoding(pThis);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GmlParseDecl: GmlInitEncoding failure!\r\n");
        return rc;
    }
    if (pThis->pCur >= pThis->pEnd || GmlMatch(pThis, "<?xml") == 0) {
        vqLog(pSys, "GmlParseDecl: the begin of text is not \"<?xml\"!\r\n");
        vqPrintError(pSys, "The begin of text is not \"<?xml\"!");
        return vqErr_SyntaxError;
    }
    const u16 cp = pThis->nCodePage;
    if (GmlParseAttr(pThis) == 0) {
        vqLog(pSys, "GmlParseDecl: error in line %u !\r\n", pThis->nLine);
        vqPrintError(pSys, "There is no xx=\"xx\" in line %u !", pThis->nLine);
        return vqErr_SyntaxError;
    }
    if (GmlStartsWith(cp, pThis->pAttrName, pThis->pAttrName + pThis->nAttrNameLen, "version") == 0) {
        vqLog(pSys, "GmlParseDecl: no version=\"...\" in line %u!\n", pThis->nLine);
        vqPrintError(pSys, "No version=\"...\" in line %u!", pThis->nLine);
        return vqErr_SyntaxError;
    }
    if (pThis->nAttrValueLen == 0) {
        vqLog(pSys, "GmlParseDecl: version=\"\" in line %u is wrong!\n", pThis->nLine);
        vqPrintError(pSys, "version=\"\" in line %u is wrong!", pThis->nLine);
        return vqErr_SyntaxError;
    }
    if (GmlParseAttr(pThis) == 0) {
        vqLog(pSys, "GmlParseDecl: no encoding=\"...\" in line %u!\n", pThis->nLine);
        vqPrintError(pSys, "No encoding=\"...\" in line %u!", pThis->nLine);
        return vqErr_SyntaxError;
    }
    if (GmlCheckEncoding(pThis) == 0) {
        vqLog(pSys, "GmlParseDecl: encoding doesn't accord with text actual encoding!\r\n");
        vqPrintError(pSys, "Encoding doesn't accord with text actual encoding!");
        return vqErr_SyntaxError;
    }
    findEnd(pThis);
    if (GmlMatch(pThis, "?>") == 0) {
        vqLog(pSys, "GmlParseDecl: can't find \"?>\" in line %u!\r\n", pThis->nLine);
        vqPrintError(pSys, "Can't find \"?>\" in line %u!", pThis->nLine);
        return vqErr_SyntaxError;
    }
    pThis->pToken = pThis->pCur;
    return vqErr_Success;
}
