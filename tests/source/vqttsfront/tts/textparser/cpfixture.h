#pragma once
// Fixtures for the code-page tests: builders of the table resources,
// written from their layouts (little-endian), and a reader that runs a text
// through an instance's parser and lists the runs as "class:hex" words.

#include "../frontendhost.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/textparser/kounicodetable.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace cpfixture {

inline void PutU16(std::vector<u8>& v, u32 x)
{
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}
inline void PutU32(std::vector<u8>& v, u32 x)
{
    PutU16(v, x & 0xFFFF);
    PutU16(v, x >> 16);
}

// Unicode-to-GBK table of type 1: u32 0, u32 1, u32 first, u32 count, then
// {lead, trail} per code.
inline std::vector<u8> RangeTable(u32 nFirst, const std::vector<u16>& gbk)
{
    std::vector<u8> v;
    PutU32(v, 0);
    PutU32(v, 1);
    PutU32(v, nFirst);
    PutU32(v, static_cast<u32>(gbk.size()));
    for (u16 g : gbk) {
        v.push_back(static_cast<u8>(g >> 8));
        v.push_back(static_cast<u8>(g));
    }
    return v;
}

// Type 2: u32 0, u32 2, u32 first, u32 count, u32 n, then {u16 code -
// first, lead, trail} sorted.
inline std::vector<u8> PairTable(u32 nFirst, const std::vector<std::pair<u32, u16>>& pairs)
{
    std::vector<u8> v;
    PutU32(v, 0);
    PutU32(v, 2);
    PutU32(v, nFirst);
    PutU32(v, static_cast<u32>(pairs.size()));
    PutU32(v, static_cast<u32>(pairs.size()));
    for (const auto& [code, g] : pairs) {
        PutU16(v, code - nFirst);
        v.push_back(static_cast<u8>(g >> 8));
        v.push_back(static_cast<u8>(g));
    }
    return v;
}

// GbkCodeTable / Big5Table: u16 per (lead - 0x81) x 191 + (trail - 0x40).
inline std::vector<u8> CodeTable(const std::vector<std::pair<u16, u16>>& codes)
{
    std::vector<u16> values(126 * 191, 0);
    for (const auto& [code, u] : codes) values[((code >> 8) - 0x81) * 191 + ((code & 0xFF) - 0x40)] = u;
    std::vector<u8> v;
    for (u16 x : values) PutU16(v, x);
    return v;
}

// Gb18030Table: u32 n, n starts, n deltas.
inline std::vector<u8> Gb18030(const std::vector<u32>& starts, const std::vector<u32>& deltas)
{
    std::vector<u8> v;
    PutU32(v, static_cast<u32>(starts.size()));
    for (u32 x : starts) PutU32(v, x);
    for (u32 x : deltas) PutU32(v, x);
    return v;
}

inline std::string Hex(const u8* p, u32 n)
{
    std::string s;
    char a[3];
    for (u32 i = 0; i < n; i++) {
        std::snprintf(a, sizeof a, "%02x", p[i]);
        s += a;
    }
    return s;
}

// Selects nCodePage, stores the text and rewinds the parser.
inline void Start(FrontEndHost& fe, u16 nCodePage, const std::vector<u8>& text)
{
    EXPECT_EQ(TtsSetParam(fe.p, TtsParam_InputText, reinterpret_cast<uintptr_t>(text.data())), 0u);
    EXPECT_EQ(TtsSetParam(fe.p, TtsParam_InputTextLength, text.size()), 0u);
    EXPECT_EQ(TtsSetParam(fe.p, TtsParam_CodePage, nCodePage), 0u);
    MixedTextParser_Reset(fe.p->pHolder, fe.p->pParser);
}

// The runs that follow, "class:hex" separated by spaces, until nothing
// more is written.
inline std::string Runs(FrontEndHost& fe, u32 nRoom = 64)
{
    std::string s;
    u8 buf[256];
    for (int guard = 0; guard < 1000; guard++) {
        u32 n = nRoom;
        const TtsCharClass c = MixedTextParser_GetChar(fe.p->pHolder, fe.p->pParser, buf, &n);
        if (n == 0) {
            EXPECT_EQ(c, TtsChar_None);
            break;
        }
        if (!s.empty()) s += ' ';
        s += std::to_string(static_cast<int>(c)) + ":" + Hex(buf, n);
    }
    return s;
}

inline std::string ReadAll(FrontEndHost& fe, u16 nCodePage, const std::vector<u8>& text, u32 nRoom = 64)
{
    Start(fe, nCodePage, text);
    return Runs(fe, nRoom);
}

// UTF-16 bytes of the units, little- or big-endian.
inline std::vector<u8> Utf16(const std::vector<u16>& units, bool bBigEndian = false)
{
    std::vector<u8> v;
    for (u16 u : units) {
        if (bBigEndian) {
            v.push_back(static_cast<u8>(u >> 8));
            v.push_back(static_cast<u8>(u));
        } else {
            PutU16(v, u);
        }
    }
    return v;
}

// Seeded random texts through every code page: every run must be of one
// class with the bytes that class writes, within its room, and the
// position never passes the text.
inline void CheckRandomRuns(FrontEndHost& fe)
{
    u32 nState = 12345;
    auto next = [&nState]() {
        nState = nState * 1103515245u + 12345u;
        return static_cast<u8>(nState >> 16);
    };
    for (u16 nCodePage : {437, 936, 950, 1200, 1201, 23456, 65001}) {
        SCOPED_TRACE(nCodePage);
        for (int t = 0; t < 40; t++) {
            std::vector<u8> text(1 + next() % 200);
            for (u8& b : text) b = next();
            Start(fe, nCodePage, text);
            u8 buf[16];
            for (int guard = 0;; guard++) {
                ASSERT_LT(guard, 1000);
                const u32 nRoom = 2 + next() % 14;
                u32 n = nRoom;
                const TtsCharClass c = MixedTextParser_GetChar(fe.p->pHolder, fe.p->pParser, buf, &n);
                ASSERT_LE(MixedTextParser_Tell(fe.p->pHolder, fe.p->pParser), text.size());
                if (n == 0) break;
                ASSERT_LE(n, nRoom);
                switch (c) {
                case TtsChar_Digit:
                    for (u32 i = 0; i < n; i++) ASSERT_TRUE(buf[i] >= '0' && buf[i] <= '9');
                    break;
                case TtsChar_Hanzi:
                case TtsChar_Symbol: ASSERT_EQ(n % 2, 0u); break;
                case TtsChar_Letter:
                case TtsChar_Phonetic: break;
                default: FAIL() << "class " << static_cast<int>(c);
                }
                if (c == TtsChar_Symbol) {
                    ASSERT_EQ(n, 2u);
                }
            }
        }
    }
}

}  // namespace cpfixture
