#pragma once
// InstanceRecord: a front-end instance record for the tests of the modules
// that work on one (text input, audio output), set up by hand in a heap:
// identifier, heap holder, the instance's own observer, memory input and
// audio output selected, run state 1, timbre unchanged. Instances made by
// TtsCreate are tested through the interface itself.

#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"
#include "vqttsfront/tts/kernel/vqtts_input0.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/kernel/vqtts_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

struct InstanceRecord {
    static constexpr u32 kBufferBytes = 64 * 1024;

    InstanceRecord()
    {
        EXPECT_EQ(TtsHeapHolder_Create(&pHolder, buffer.get(), kBufferBytes), 0u);
        p = static_cast<TtsInstance*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(TtsInstance)));
        EXPECT_NE(p, nullptr);
        std::memset(static_cast<void*>(p), 0, sizeof(TtsInstance));
        p->tGuid = TtsInstanceGuid;
        p->pHolder = pHolder;
        vqParam_Init(&p->pObservers);
        EXPECT_EQ(vqParam_AddObserver(pHolder, &p->pObservers, TtsOnParam, p), 0u);
        p->pInputTable = TtsInput_MemoryTable();
        p->pOutputTable = TtsOutput_Table();
        p->nRunState = 1;
        p->nTimbreRatio = 128;
        nStartTempFree = TtsHeap_TempFree(pHolder->pHeap);
    }

    std::unique_ptr<u8[]> buffer = std::make_unique<u8[]>(kBufferBytes);
    TtsHeapHolder* pHolder = nullptr;
    TtsInstance* p = nullptr;
    u32 nStartTempFree = 0;
};
