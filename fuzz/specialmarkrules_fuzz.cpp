// The special-mark rule program as the front end loads it: the load check
// over the bytes, and for a program it accepts, the matcher and the winning
// actions over a window of one token of every class.

#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/textparser/kospclmarktts.h"
#include "vqttsfront/tts/textparser/kospclmarktts_matchrule.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void dropDestroy(TtsHeapHolder*, MixedSynth*) {}
void dropBegin(TtsHeapHolder*, MixedSynth*) {}
u32 dropEnd(TtsHeapHolder*, MixedSynth*) { return 0; }
void dropProcess(TtsHeapHolder*, MixedSynth*, u8, const u8* pText, u32 n)
{
    // Touch every byte, so a segment outside its buffer is caught.
    volatile u8 sum = 0;
    for (u32 i = 0; i < n; i++) sum = static_cast<u8>(sum + pText[i]);
}
const MixedSynthOps kDropOps = {dropDestroy, dropBegin, dropEnd, dropProcess};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 70000) return 0;
    std::vector<u8> program(pData, pData + nSize);
    std::vector<u8> visited((nSize + 7) / 8 + 1);
    if (SpecialMarkRules_Check(program.data(), static_cast<u32>(nSize), 0xFFFFFFFF, visited.data()) != 0) return 0;

    static MixedSynth synth{};
    synth.pOps = &kDropOps;
    static SpecialMarkNormaliser norm;
    std::memset(&norm, 0, sizeof norm);
    norm.pSynth = &synth;
    norm.pProgram = program.data();
    norm.nProgramBytes = static_cast<u32>(nSize);
    norm.bProgramLittleEndian = 0xFFFFFFFF;
    norm.nRuleCount = program[kRuleCountAt];
    SpecialMarkRules_IndexRoots(&norm);
    // Tokens: digits, a symbol, letters, hanzi, a decimal, the end.
    const struct { u8 nClass; const char* sz; } kTokens[] = {
        {kTokenDigits, "2008"}, {kTokenSymbol, "\xA3\xBA"}, {kTokenLetters, "km"},
        {kTokenChinese, "\xC4\xEA"}, {kTokenDecimal, "1.5"}, {kTokenEnd, ""}};
    for (size_t first = 0; first < 6; first++) {
        TokenManager_Reset(&norm);
        TokenManager& t = norm.tTokens;
        for (size_t i = first; i < 6; i++) {
            const u32 n = static_cast<u32>(std::strlen(kTokens[i].sz));
            t.aClass[t.nCount] = kTokens[i].nClass;
            t.aOffset[t.nCount] = t.nLive;
            t.aLength[t.nCount] = static_cast<u16>(n);
            std::memcpy(t.aBuffer + t.nLive, kTokens[i].sz, n);
            t.nLive = static_cast<u16>(t.nLive + n);
            t.nCount++;
        }
        SpecialMarkRules_Match(nullptr, &norm);
        if (norm.nActionOffset != 0) {
            u32 n = norm.pProgram[norm.nActionOffset];
            SpecialMarkRules_RunActions(nullptr, &norm, norm.pProgram + norm.nActionOffset + 1, n);
        }
    }
    return 0;
}
