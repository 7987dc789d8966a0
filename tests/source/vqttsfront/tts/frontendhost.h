#pragma once
// FrontEndHost: a text front-end instance created the way the engine
// creates one, over the platform layer's test host: an engine context
// started on a TestHost, "grm.vrf" written by the container tool
// (engine layout inside a "Corvane File" header) and served as a file, and
// the engine's 337,920-byte work buffer. The destructor destroys what is
// still alive, so the test host can check that everything came back.

#include "common/vqtypes.h"
#include "common/vquseroswrapper.h"
#include "support/rescontainer.h"
#include "support/rulesfixture.h"
#include "support/testhost.h"
#include "tools/kores/koreswriter.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"

#include <gtest/gtest.h>

#include <vector>

struct FrontEndHost {
    // An identifier no part of the front end asks for.
    static vqResID OtherId() { return MakeResId(0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}); }

    // "grm.vrf" holding the entries and, unless they hold a rule program
    // of their own, the smallest one an instance accepts.
    static std::vector<u8> Image(const std::vector<kores::Entry>& entries)
    {
        std::vector<kores::Entry> all = entries;
        bool bRules = false;
        const vqResID rules = RulesFixtureId();
        for (const kores::Entry& e : entries) bRules = bRules || vqGuidEqual(&e.id, &rules) != 0;
        if (!bRules) all.push_back({RulesFixtureId(), RulesFixtureProgram(), "rules"});
        return kores::WrapDataFile(kores::WriteContainer(all, kores::Layout::Engine), false, true);
    }

    // A nested container: the data of a speaker's sub-pack.
    static std::vector<u8> SubPack()
    {
        return kores::WriteContainer({{OtherId(), {1, 2, 3, 4}, "inner"}}, kores::Layout::Engine);
    }

    FrontEndHost() : FrontEndHost(std::vector<kores::Entry>{{OtherId(), {9, 8, 7, 6}, "other"}}) {}

    explicit FrontEndHost(const std::vector<kores::Entry>& entries) : FrontEndHost(Image(entries), true) {}

    // Over the given bytes of "grm.vrf" (the whole file, header included).
    FrontEndHost(const std::vector<u8>& image, bool)
    {
        host.PutFile("grm.vrf", image);
        EXPECT_EQ(host.Start(&pSys), 0u);
        nBaseBlocks = host.BlocksOutstanding();
        if (pSys != nullptr) nBaseAllocs = pSys->nAllocCount;
    }

    // True when the engine context holds no more than it did before any
    // instance: no host block and no arena allocation left behind.
    bool NothingHeld() const
    {
        return host.BlocksOutstanding() == nBaseBlocks && pSys != nullptr && pSys->nAllocCount == nBaseAllocs &&
               host.OpenHandles() == 0;
    }

    ~FrontEndHost()
    {
        if (p != nullptr) {
            EXPECT_EQ(TtsDestroy(p), 0u);
        }
        if (pSys != nullptr) (void)host.Stop(pSys);
    }

    // TtsCreateWithFrontEnds over the whole work buffer.
    u32 CreateWith(const TtsFrontEnds& frontEnds)
    {
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        return TtsCreateWithFrontEnds(&p, pSys, work.data(), kTtsEngineWorkBufferBytes, names, 1, &frontEnds);
    }

    // TtsCreate over the first nSize bytes of the work buffer with the
    // given resource file.
    u32 Create(u32 nSize = kTtsEngineWorkBufferBytes, const char* szName = "grm.vrf")
    {
        const U16Name name(szName);
        const u16* names[] = {name.Get()};
        return TtsCreate(&p, pSys, work.data(), nSize, names, 1);
    }

    // Free bytes of a heap right after its holder was made over the whole
    // work buffer (which is aligned): the buffer less the heap record and
    // the holder.
    static u32 FreeAfterHolder(u32 nSize)
    {
        auto up = [](u64 n) { return static_cast<u32>((n + kTtsHeapAlign - 1) / kTtsHeapAlign * kTtsHeapAlign); };
        return nSize / kTtsHeapAlign * kTtsHeapAlign - up(sizeof(TtsHeap)) - up(sizeof(TtsHeapHolder));
    }

    TestHost host;
    UserSystemState* pSys = nullptr;
    std::vector<u8> work = std::vector<u8>(kTtsEngineWorkBufferBytes);
    TtsInstance* p = nullptr;
    size_t nBaseBlocks = 0;  // the host's blocks before any instance (the engine context's)
    u32 nBaseAllocs = 0;     // the engine context's own allocations before any instance
};
