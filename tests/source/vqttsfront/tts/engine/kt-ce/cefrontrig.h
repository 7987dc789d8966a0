#pragma once
// CeFrontRig: a Chinese front end over hand-laid resources, with the
// segment state and sentence of a session, a front-end heap and the
// instance's 128 word records, as the session hands them over.

#include "cedatahost.h"

#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <memory>
#include <string>

struct CeFrontRig {
    explicit CeFrontRig(const std::vector<kores::Entry>& entries) : data(entries)
    {
        EXPECT_EQ(TtsHeapHolder_Create(&pHolder, heap.data(), static_cast<u32>(heap.size())), 0u);
        CeFrontEnd_Create(pHolder, &front, data.pGroup, nullptr);
        CeFrontEnd_Reset(&work->seg, &work->sentence);
        Bind();
    }
    ~CeFrontRig()
    {
        CeFrontEnd_Destroy(pHolder, &front);
        EXPECT_EQ(TtsHeap_TempFree(pHolder->pHeap), nFreeAtStart) << "a temporary block was not given back";
        (void)TtsHeapHolder_Destroy(pHolder);
    }
    void Bind()
    {
        work->seg.pWords = words;
        work->seg.pnWordCount = &nWords;
        work->seg.pnWordStatus = &nStatus;
        nFreeAtStart = TtsHeap_TempFree(pHolder->pHeap);
    }
    u32 Append(u8 nKind, const std::vector<u8>& text)
    {
        return CeFrontEnd_Append(pHolder, &front, &work->seg, nKind, text.data(), static_cast<u32>(text.size()));
    }
    // Appends Chinese text and processes it as a run.
    void Read(const std::vector<u8>& text)
    {
        EXPECT_EQ(Append(kCeKindChinese, text), text.size());
        CeFrontEnd_Flush(pHolder, &front, &work->seg);
    }
    // The records as "i f|i f ..." with alternatives as written (no separators yet).
    std::string Records() const
    {
        std::string out;
        for (u32 w = 0; w < nWords; w++) {
            if (w != 0) out += " | ";
            for (u32 i = 0; i < words[w].nLength; i++) out.append(i ? " " : "").append(std::to_string(words[w].aIds[i]));
        }
        return out;
    }
    // The phone pair and tone id of pending syllable s in the segment state.
    std::string Syllable(u32 s) const
    {
        const CeSegment& g = work->seg;
        const u8* p = g.pPhones + g.pRecords[s].nPhonePos;
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " t" + std::to_string(g.pRecords[s].nTone);
    }

    struct Work {
        CeSentence sentence;
        CeSegment seg;
    };
    CeDataHost data;
    std::vector<u8> heap = std::vector<u8>(64 * 1024);
    TtsHeapHolder* pHolder = nullptr;
    u32 nFreeAtStart = 0;
    CeFrontEnd front = {};
    std::unique_ptr<Work> work = std::make_unique<Work>();
    TtsWordRecord words[128] = {};
    u8 nWords = 0;
    u32 nStatus = 0;
};
