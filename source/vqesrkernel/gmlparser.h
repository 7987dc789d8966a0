#pragma once
// The GML parser: turns one grammar text in the engine's XML-like grammar
// language into a GML tree (vqesrkernel/gmltree.h) for the grammar engine.
// It parses the text twice with the same code: a measuring pass that
// validates and adds up the bytes the tree needs, then, after one
// allocation of exactly that size (pGmlParBuf), a building pass that
// validates again and builds the tree in it.
//
// The text is never converted: every operation reads the raw bytes in place
// and takes the code page as an argument. Code pages: 1200 (UTF-16LE) and
// 1201 (UTF-16BE) have 2-byte units and end at a 16-bit zero; 65001
// (UTF-8) is read byte by byte; 936, 950 and 0 (not yet known) take a byte
// of 0x80 or above and the byte after it as one character. 8-bit texts end
// at a zero byte. A UTF-16 text is recognised from its byte-order mark or,
// without one, from a zero second byte after "<" or white space; a text
// whose first byte is zero is empty.
//
// The lexical layer (gmllex.cpp): encoding, declaration, scanner and the
// character operations. The element handlers (gmlparser.cpp). Syntax errors
// return vqErr_SyntaxError with a log line and, for most, a host message
// that carry the line number.

#include "common/vqtypes.h"
#include "vqesrkernel/gmltree.h"

#include <type_traits>

struct EsrObj;

inline constexpr u32 kGmlTrue = 0xFFFFFFFFu;
inline constexpr u32 kGmlNodeBytes = sizeof(GmlNode);                       // 56
inline constexpr u32 kGmlListrefBytes = sizeof(GmlNode) + sizeof(GmlLink);  // 64
inline constexpr u32 kGmlItemBytes = sizeof(GmlCmdDesc);                    // 20, plus the text rounded up to 4
inline constexpr u32 kGmlMaxCmdBytes = 128;       // a word text in an 8-bit page
inline constexpr u32 kGmlMaxCmdBytesUtf16 = 256;  // and in UTF-16 (128 units)
inline constexpr u32 kGmlMaxEncodingBytes = 16;

// Kinds of what comes next (GmlGetTagType).
enum GmlTagType : u32 {
    GmlTag_ESRGrammar = 0,
    GmlTag_Scene = 1,
    GmlTag_List = 2,
    GmlTag_Sentence = 3,
    GmlTag_TextLine = 4,
    GmlTag_Instant = 5,
    GmlTag_Listref = 6,
    GmlTag_Word = 7,
    GmlTag_EndESRGrammar = 8,
    GmlTag_EndScene = 9,
    GmlTag_EndList = 10,
    GmlTag_EndSentence = 11,
    GmlTag_EndInstant = 12,
    GmlTag_SimpleSentence = 13,
    GmlTag_TextEnd = 14,   // only white space is left
    GmlTag_None = 255,     // the text ends inside a line, or the line is empty
};

struct GmlParser {
    EsrObj* pEsrObj;           // memory, log lines and host messages
    u8* pGmlParBuf;            // the tree's buffer (null while measuring)
    u32 nFill;                 // bytes of it used
    u32 nBufBytes;             // its size
    const u8* pText;           // text start (after a byte-order mark)
    const u8* pEnd;            // the terminating zero
    const u8* pCur;            // cursor
    const u8* pToken;          // where the last token or text line began
    const u8* pAttrName;       // the last attribute read: its name
    u32 nAttrNameLen;          // in bytes
    const u8* pAttrValue;      // and its value
    u32 nAttrValueLen;         // in bytes
    u16 nCodePage;             // 0 until known, then 936, 950, 65001, 1200 or 1201
    u8 nCharWidth;             // 1, or 2 for UTF-16
    u8 nDepth;                 // element nesting: 0 outside the root
    u32 nRoot;                 // the root node, or kGmlNone
    u32 nCurrent;              // the node inserted last, or kGmlNone
    u32 nFirstLink;            // chain of list references
    u32 nLastLink;
    u32 nLinkNum;
    u32 bMeasure;              // nonzero in the measuring pass
    u32 nMeasured;             // bytes the tree needs
    u32 nCheckSum;             // running CalcCheckSum state of an instant: sum
    u32 nCheckCount;           // and count
    u32 nLine;                 // line number, from 1
    u8 bRootOpened;            // "<ESRGrammar" was met
    u8 bRootClosed;            // "</ESRGrammar>" was met
    u32 nRootNames;            // scenes and lists counted by the measuring pass
    u32* pNameTable;           // building pass: index of the root's children by name (engine heap)
    u32 nNameSlots;            // its slots, a power of two
    u32 nSentences;            // sentences and simple sentences counted by the measuring pass
    u32* pIdTable;             // building pass: index of the sentences by scene and identifier (engine heap)
    u32 nIdSlots;              // its slots, a power of two
};
static_assert(std::is_trivially_copyable_v<GmlParser>);

// ---- Character operations on raw text (true is kGmlTrue, false 0).

// Whether the character at p is the ASCII character c; *pnLen (Out) gets
// the length of the character there.
[[nodiscard]] u32 GmlIsChar(u16 nCodePage, const u8* p, char c, u8* pnLen);
// Whether the text from p (before pEnd) begins with the ASCII pattern.
[[nodiscard]] u32 GmlStartsWith(u16 nCodePage, const u8* p, const u8* pEnd, const char* szPattern);
// The first character c within nLen bytes from p, double-byte characters
// stepped over whole; null when there is none.
[[nodiscard]] const u8* GmlFindChar(u16 nCodePage, const u8* p, u32 nLen, char c);
// Every character an ASCII letter or digit (true for nLen 0).
[[nodiscard]] u32 GmlIsAlnum(u16 nCodePage, const u8* p, u32 nLen);
// nLen not 0 and every character an ASCII digit.
[[nodiscard]] u32 GmlIsDigits(u16 nCodePage, const u8* p, u32 nLen);
// The decimal number in nLen bytes at p into *pnValue (Out): false and 0
// for more than 10 digits or a value of 2^32 or more.
[[nodiscard]] u32 GmlStrToUint(u16 nCodePage, const u8* p, u32 nLen, u32* pnValue);
// Checks a word text of *pnLen (In/Out) bytes: false when it is empty or
// holds one of < > " ` \ [ ] { }; otherwise true, with the length cut to
// 128 bytes (256 in UTF-16) at a character boundary.
[[nodiscard]] u32 GmlCheckCmd(u16 nCodePage, const u8* p, u32* pnLen);
// Turns a to z into A to Z in place.
void GmlToUpper(u16 nCodePage, u8* p, u32 nLen);
// Copies an ASCII name of nLen bytes into 16-bit characters (Out, room for
// nLen / width units).
void GmlCopyName(u16* pOut, const u8* p, u32 nLen, u16 nCodePage);
// Characters in nLen bytes (units in UTF-16, characters in 8-bit pages).
[[nodiscard]] u32 GmlCharCount(u16 nCodePage, const u8* p, u32 nLen);

// ---- Scanner.

void GmlSkipSpace(GmlParser* pThis);
[[nodiscard]] u32 GmlMatch(GmlParser* pThis, const char* szPattern);
[[nodiscard]] u32 GmlParseAttr(GmlParser* pThis);
[[nodiscard]] GmlTagType GmlGetTagType(GmlParser* pThis);
// Finds the encoding from the first bytes and the text's end. 0 or 12.
[[nodiscard]] u32 GmlInitEncoding(GmlParser* pThis);
// The declaration "<?xml version=... encoding=...?>". 0 or 12.
[[nodiscard]] u32 GmlParseDecl(GmlParser* pThis);
[[nodiscard]] u32 GmlCheckEncoding(GmlParser* pThis);

// ---- Parser.

// Parses the zero-ended text szText (In) into a tree in pGmlParBuf. On failure
// the buffer is freed again. Results: 0; vqErr_InvCall for a null parser or
// text; vqErr_SyntaxError for a syntax error; vqErr_OutOfMemory without
// memory.
[[nodiscard]] u32 GrmParserGml(GmlParser* pThis, const u8* szText, EsrObj* pEsrObj);
// Sets the parser up over pBuffer (null while measuring) of nSize bytes.
// vqErr_InvArg for a null parser.
[[nodiscard]] u32 GmlParserInit(GmlParser* pThis, u8* pBuffer, u32 nSize, EsrObj* pEsrObj);
// Frees pGmlParBuf. vqErr_InvArg for a null parser.
[[nodiscard]] u32 GmlParserFree(GmlParser* pThis);
[[nodiscard]] u32 GmlParseTextMeasure(const u8* szText, GmlParser* pThis, u32* pnSize);
[[nodiscard]] u32 GmlParseText(const u8* szText, GmlParser* pThis, u32 bMeasure);

// Unnamed lexicons a root child needs: 0 for a list; for a scene its text
// slots and instants, plus 7 when a reference names "ZetoNumb", 1 for
// "ZetoFM", 1 for "ZetoAM", and 1 for the silence. vqErr_InvArg for a null
// node.
[[nodiscard]] u32 GrmGeLexNumNoName(const u8* pBase, const GmlNode* pNode, u32* pnCount);
// Items on the chain from nFirstItem and their text bytes. vqErr_InvArg for a
// null output.
[[nodiscard]] u32 GmlGetCmdsSizeNum(const u8* pBase, u32 nFirstItem, u32* pnCount, u32* pnBytes);
