#pragma once
// NormaliserRig: a special-mark normaliser over a scripted parser and a
// recording synthesizer. The parser classifies a GBK test text the way the
// code pages do (ASCII digits and letters one byte each, other ASCII
// punctuation as its full-width symbol, a space as the full-width space, a
// line feed as DC87, full-width digits and letters as their ASCII bytes,
// hanzi class 6, other pairs symbols; with bPhonetic letters are class 8),
// one run of a class per call and every symbol alone. The synthesizer
// records each segment. The rule program is served in "grm.vrf" as the
// engine reads it.

#include "common/vqerrorcode.h"
#include "common/vqres.h"
#include "support/rescontainer.h"
#include "support/testhost.h"
#include "tools/kores/koreswriter.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/kooutputdirect.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"
#include "vqttsfront/tts/textparser/kospclmarktts.h"
#include "vqttsfront/tts/textparser/kospclmarktts_matchrule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RigSegment {
    u8 nType;
    std::string text;
    bool operator==(const RigSegment&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RigSegment& s)
{
    os << "{" << int(s.nType) << ", \"";
    for (unsigned char c : s.text) {
        if (c >= 0x20 && c < 0x7F) os << c;
        else os << "\\x" << std::hex << std::uppercase << int(c) << std::dec;
    }
    return os << "\"}";
}

// The recording synthesizer: a MixedSynth whose operations append to a list.
struct RigSynth {
    MixedSynth tSynth{};  // first: the normaliser holds its address
    std::vector<RigSegment> segments;
    std::vector<int> readings;  // the reading language it had at each segment, -1 none
    int nBegins = 0;
    int nEnds = 0;
    u32 nEndResult = 0x5A5A;
};

// The scripted parser.
struct RigParser {
    MixedTextParser tParser{};  // first: the normaliser holds its address
    std::string text;           // GBK
    size_t nPos = 0;
    bool bPhonetic = false;
    std::vector<u16> codePages;  // every code page set
    int nResets = 0;
};

namespace rig {

inline RigSynth* synthOf(MixedSynth* p) { return reinterpret_cast<RigSynth*>(p); }
inline RigParser* parserOf(MixedTextParser* p) { return reinterpret_cast<RigParser*>(p); }

inline void synthDestroy(TtsHeapHolder*, MixedSynth*) {}
inline void synthBegin(TtsHeapHolder*, MixedSynth* p) { synthOf(p)->nBegins++; }
inline u32 synthEnd(TtsHeapHolder*, MixedSynth* p)
{
    synthOf(p)->nEnds++;
    return synthOf(p)->nEndResult;
}
inline void synthProcess(TtsHeapHolder*, MixedSynth* p, u8 nType, const u8* pText, u32 n)
{
    synthOf(p)->segments.push_back({nType, std::string(reinterpret_cast<const char*>(pText), n)});
    synthOf(p)->readings.push_back(p->pLanguage != nullptr ? p->pLanguage->nReadLanguage : -1);
}
inline const MixedSynthOps kSynthOps = {synthDestroy, synthBegin, synthEnd, synthProcess};

// Class and GBK bytes of the character at pos; *pnUsed its text bytes.
inline u8 classify(const RigParser& r, size_t pos, std::string* pOut, size_t* pnUsed)
{
    u8 c = static_cast<u8>(r.text[pos]);
    *pnUsed = 1;
    if (c < 0x80) {
        if (c >= '0' && c <= '9') { *pOut = std::string(1, char(c)); return 3; }
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') { *pOut = std::string(1, char(c)); return r.bPhonetic ? 8 : 5; }
        if (c == ' ' || c == '\t') { *pOut = "\xA1\xA1"; return 2; }
        if (c == '\n') { *pOut = "\xDC\x87"; return 2; }
        *pOut = std::string{char(0xA3), char(c | 0x80)};
        return 2;
    }
    if (pos + 1 >= r.text.size()) return 0;
    *pnUsed = 2;
    u8 t = static_cast<u8>(r.text[pos + 1]);
    if (c == 0xA3 && t >= 0xB0 && t <= 0xB9) { *pOut = std::string(1, char(t & 0x7F)); return 3; }
    if (c == 0xA3 && ((t >= 0xC1 && t <= 0xDA) || (t >= 0xE1 && t <= 0xFA))) {
        *pOut = std::string(1, char(t & 0x7F));
        return r.bPhonetic ? 8 : 5;
    }
    *pOut = r.text.substr(pos, 2);
    return (c >= 0xB0 && c <= 0xF7 && t >= 0xA1) ? 6 : 2;
}

inline void parserDestroy(TtsHeapHolder*, MixedTextParser*) {}
inline u16 parserGetCodePage(TtsHeapHolder*, MixedTextParser* p)
{
    return parserOf(p)->codePages.empty() ? 936 : parserOf(p)->codePages.back();
}
inline u32 parserSetCodePage(TtsHeapHolder*, MixedTextParser* p, u16 n)
{
    parserOf(p)->codePages.push_back(n);
    return 0;
}
inline void parserReset(TtsHeapHolder*, MixedTextParser* p)
{
    parserOf(p)->nPos = 0;
    parserOf(p)->nResets++;
}
inline u32 parserTell(TtsHeapHolder*, MixedTextParser* p) { return static_cast<u32>(parserOf(p)->nPos); }
inline void parserSeek(TtsHeapHolder*, MixedTextParser* p, u32 n) { parserOf(p)->nPos = n; }
inline TtsCharClass parserGetChar(TtsHeapHolder*, MixedTextParser* p, u8* pDst, u32* pnRoom)
{
    RigParser& r = *parserOf(p);
    EXPECT_GE(*pnRoom, 2u);
    u32 nWritten = 0;
    u8 nRun = 0;
    while (r.nPos < r.text.size()) {
        std::string bytes;
        size_t nUsed = 0;
        u8 nClass = classify(r, r.nPos, &bytes, &nUsed);
        if (nClass == 0) { r.nPos += nUsed; continue; }
        if (nWritten > 0 && nClass != nRun) break;
        if (nWritten + bytes.size() > *pnRoom) break;
        std::copy(bytes.begin(), bytes.end(), pDst + nWritten);
        nWritten += static_cast<u32>(bytes.size());
        nRun = nClass;
        r.nPos += nUsed;
        if (nClass == 2) break;
    }
    *pnRoom = nWritten;
    return static_cast<TtsCharClass>(nWritten == 0 ? 0 : nRun);
}
inline const MixedTextParserOps kParserOps = {parserDestroy, parserGetCodePage, parserSetCodePage, parserReset,
                                              parserTell,    parserSeek,        parserGetChar};

} // namespace rig

struct NormaliserRig {
    // A rig over the rule program bytes (served as SpecialMarkRules), or
    // over an image without it when bWithProgram is false.
    explicit NormaliserRig(const std::vector<u8>& program, bool bWithProgram = true)
    {
        std::vector<kores::Entry> entries;
        if (bWithProgram) entries.push_back({SpecialMarkRulesId, program, "rules"});
        else entries.push_back({MakeResId(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}), {1, 2, 3}, "other"});
        host.PutFile("grm.vrf", kores::WrapDataFile(kores::WriteContainer(entries, kores::Layout::Engine), false, true));
        EXPECT_EQ(host.Start(&pSys), 0u);
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        EXPECT_EQ(vqResGroup_Create(pSys, names, 1, &pGroup), 0u);
        EXPECT_EQ(TtsHeapHolder_Create(&pHolder, work.data(), static_cast<u32>(work.size())), 0u);
        synth.tSynth.pOps = &rig::kSynthOps;
        parser.tParser.pOps = &rig::kParserOps;
        nCreate = SpecialMarkNormaliser_Create(pHolder, pGroup, &parser.tParser, &synth.tSynth, &pObservers,
                                               &outputDirect, &pNorm);
        if (pNorm != nullptr) {
            Broadcast(kTtsNameLanguage, reinterpret_cast<uintptr_t>(&language));
            Broadcast(kTtsNameTextMark, 1);
            Broadcast(kTtsNameState, 1);
        }
    }

    ~NormaliserRig()
    {
        SpecialMarkNormaliser_Destroy(pHolder, pNorm);
        if (pHolder != nullptr) {
            EXPECT_EQ(TtsHeapHolder_Destroy(pHolder), 0u);
        }
        vqResGroup_Destroy(pGroup);
        if (pSys != nullptr) (void)host.Stop(pSys);
    }

    void Broadcast(const char* szName, uintptr_t nValue) { TtsParam_Broadcast(pHolder, &pObservers, szName, nValue); }

    void SetReading(u8 nLanguage) { language.nReadLanguage = nLanguage; }

    // Runs the normaliser over text (GBK) and returns the segments.
    std::vector<RigSegment> Run(const std::string& text)
    {
        parser.text = text;
        synth.segments.clear();
        synth.readings.clear();
        nRunResult = SpecialMarkNormaliser_Run(pHolder, pNorm);
        return synth.segments;
    }

    // Sets the window to the given tokens (class, text) directly.
    void SetTokens(const std::vector<std::pair<u8, std::string>>& tokens)
    {
        TokenManager_Reset(pNorm);
        TokenManager& t = pNorm->tTokens;
        for (const auto& [nClass, text] : tokens) {
            u32 s = t.nFirst + t.nCount;
            t.aClass[s] = nClass;
            t.aOffset[s] = t.nLive;
            t.aLength[s] = static_cast<u16>(text.size());
            std::copy(text.begin(), text.end(), t.aBuffer + t.nLive);
            t.nLive = static_cast<u16>(t.nLive + text.size());
            t.nCount++;
        }
    }

    TestHost host;
    UserSystemState* pSys = nullptr;
    vqResGroup* pGroup = nullptr;
    std::vector<u8> work = std::vector<u8>(64 * 1024);
    TtsHeapHolder* pHolder = nullptr;
    vqParamObserver* pObservers = nullptr;
    OutputDirect outputDirect{};
    LanguageDescriptor language{0, 1, 1};
    RigSynth synth;
    RigParser parser;
    SpecialMarkNormaliser* pNorm = nullptr;
    u32 nCreate = 0;
    u32 nRunResult = 0;
};
