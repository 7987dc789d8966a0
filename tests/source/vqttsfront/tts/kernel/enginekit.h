/*
 * Turns parameter broadcasts and pauses into one string, in the order they happen, so a test can
 * compare a whole run with a literal. Broadcasts arrive through an observer that carries the kit
 * as its user data. Pauses arrive through an output table whose functions get no such pointer, so
 * they find the kit through a static one, and one kit can be live at a time. The destructor checks
 * the heap's free bytes, so whatever a test creates in it must be destroyed before the kit.
 */
#pragma once
// Test kit for the engines and the synthesizer: a heap over a buffer, an
// output table and an observer that log what reaches them.

#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/kooutputdirect.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct EngineKit {
    std::vector<u8> buffer = std::vector<u8>(400000);
    TtsHeapHolder* pHolder = nullptr;
    vqParamObserver* pObservers = nullptr;
    OutputDirect* pOutputDirect = nullptr;
    TtsOutputSlot pOutput = &kLogOutput;
    std::string log;  // "name=value;" per broadcast, "silence N;" per pause
    // Read after the holder is made and before the observer and OutputDirect are, so it leaves out
    // the holder and counts both of those as bytes to give back.
    u32 nFreeAtStart = 0;

    static inline EngineKit* s_pCurrent = nullptr;

    static void logSilence(TtsHeapHolder*, TtsOutputSlot*, u32 nMs)
    {
        s_pCurrent->log += "silence " + std::to_string(nMs) + ";";
    }
    // Rates, events and PCM are swallowed, so they never show up in an expected log.
    static void noRate(TtsHeapHolder*, TtsOutputSlot*, u32) {}
    static void noEvent(TtsHeapHolder*, TtsOutputSlot*, u32, u32, u32) {}
    static void noPcm(TtsHeapHolder*, TtsOutputSlot*, const void*, u32) {}
    static inline const TtsOutputTable kLogOutput = {0, noRate, noEvent, noPcm, logSilence};

    static std::string NameOf(uintptr_t nId)
    {
        struct N {
            const char* p;
            const char* sz;
        };
        static const N names[] = {
            {kTtsNameLanguage, "language"},        {kTtsNameSpeaker, "speaker"},
            {kTtsNameVoiceChangeSpeaker, "voicechange"}, {kTtsNameTextRange, "range"},
            {kTtsNameNumberStrategy, "numbers"},   {kTtsNameChineseOneReading, "one"},
            {kTtsNameProsodyMark, "prosody"},      {kTtsNameStyle, "style"},
            {kTtsNameTaiwanRules, "taiwan"},       {kTtsNameSoundEffect, "effect"},
            {kTtsNameDisableL3, "nol3"},           {kTtsNameReadPunctuation, "punct"},
            {kTtsNameNameReading, "names"},        {kTtsNameVolume, "volume"},
            {kTtsNameSpeed, "speed"},              {kTtsNamePitch, "pitch"},
            {kTtsNameTimbre, "timbre"},            {kTtsNameOutputVoice, "output"},
        };
        for (const N& n : names) {
            // An unlisted name logs as "?" instead of vanishing, so an unexpected broadcast still
            // breaks a comparison.
            if (TtsParam_IsName(nId, n.p)) return n.sz;
        }
        return "?";
    }

    static void logParam(void*, void* pUser, uintptr_t nId, uintptr_t nValue)
    {
        EngineKit* k = static_cast<EngineKit*>(pUser);
        const std::string name = NameOf(nId);
        // Values that are pointers are shown as such; signed words as numbers.
        if (name == "language" || name == "speaker") {
            // An address can differ between runs, so no literal could match it.
            k->log += name + "=ptr;";
        } else {
            // The signed cast makes a pitch of -32765 print as such and not as a huge unsigned
            // number.
            k->log += name + "=" + std::to_string(static_cast<intptr_t>(nValue)) + ";";
        }
    }

    EngineKit()
    {
        s_pCurrent = this;
        EXPECT_EQ(TtsHeapHolder_Create(&pHolder, buffer.data(), static_cast<u32>(buffer.size())), 0u);
        nFreeAtStart = TtsHeap_FreeSize(pHolder->pHeap);
        vqParam_Init(&pObservers);
        EXPECT_EQ(vqParam_AddObserver(pHolder, &pObservers, logParam, this), 0u);
        pOutputDirect = OutputDirect_Create(pHolder, &pObservers);
    }

    ~EngineKit()
    {
        // Reverse order of creation: vqParam_RemoveObserver is not told which observer to remove,
        // so OutputDirect must take its own off the list first.
        OutputDirect_Destroy(pHolder, pOutputDirect);
        vqParam_RemoveObserver(pHolder, &pObservers);
        EXPECT_EQ(TtsHeap_FreeSize(pHolder->pHeap), nFreeAtStart);
        s_pCurrent = nullptr;
    }

    // A mark: the GBK brackets around the ASCII inside.
    static std::vector<u8> Mark(const std::string& inside)
    {
        std::vector<u8> v;
        // Four extra bytes for two two-byte brackets: "s9" becomes A3 DB 73 39 A3 DD.
        v.reserve(inside.size() + 4);
        v.push_back(0xA3);
        v.push_back(0xDB);
        for (char c : inside) v.push_back(static_cast<u8>(c));
        v.push_back(0xA3);
        v.push_back(0xDD);
        return v;
    }
};
