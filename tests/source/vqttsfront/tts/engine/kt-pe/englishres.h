#pragma once
// EnglishRes: what the English front end's readers need in a test: an
// engine context on a TestHost, "grm.vrf" holding the given resources
// (packed by the container tool) opened as a resource group, and a
// front-end heap over a work buffer. The destructor checks that the heap
// got every byte back and that the host holds nothing more.
//
// Pron16: the tests' own packing of pronunciations and word-list entries,
// written from the layout with shifts (never the data generator), so
// fixtures can be spelt as u16 arrays.

#include "common/vqres.h"
#include "support/testhost.h"
#include "tools/kores/koreswriter.h"
#include "vqttsfront/tts/kernel/vqheap.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

struct EnglishRes {
    explicit EnglishRes(const std::vector<kores::Entry>& entries, u32 nHeapBytes = 64 * 1024)
    {
        std::vector<kores::Entry> all = entries;
        if (all.empty()) all.push_back({vqResID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, {1}, "filler"});
        host.PutFile("grm.vrf", kores::WrapDataFile(kores::WriteContainer(all, kores::Layout::Engine), false, true));
        EXPECT_EQ(host.Start(&pSys), 0u);
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        EXPECT_EQ(vqResGroup_Create(pSys, names, 1, &pGroup), 0u);
        work.resize(nHeapBytes);
        EXPECT_EQ(TtsHeapHolder_Create(&pHolder, work.data(), nHeapBytes), 0u);
        nFree = TtsHeap_TempFree(pHolder->pHeap);
    }
    ~EnglishRes()
    {
        EXPECT_EQ(TtsHeap_TempFree(pHolder->pHeap), nFree) << "heap bytes not given back";
        EXPECT_EQ(TtsHeapHolder_Destroy(pHolder), 0u);
        vqResGroup_Destroy(pGroup);
        (void)host.Stop(pSys);
    }
    TestHost host;
    UserSystemState* pSys = nullptr;
    vqResGroup* pGroup = nullptr;
    std::vector<u8> work;
    TtsHeapHolder* pHolder = nullptr;
    u32 nFree = 0;
};

// Bytes of u16 values, little-endian.
inline std::vector<u8> U16Bytes(const std::vector<u16>& v)
{
    std::vector<u8> out;
    for (u16 x : v) {
        out.push_back(static_cast<u8>(x));
        out.push_back(static_cast<u8>(x >> 8));
    }
    return out;
}

namespace Pron16 {

inline u16 L(char c) { return static_cast<u16>(c - 'a'); }

// The letter u16s of a tail: a header with its length and first two
// letters, then three letters per u16.
inline std::vector<u16> Letters(const char* sz)
{
    std::vector<u16> v;
    u32 n = 0;
    while (sz[n] != 0) n++;
    auto at = [&](u32 i) -> u16 { return i < n ? L(sz[i]) : 0; };
    v.push_back(static_cast<u16>(n << 10 | at(0) << 5 | at(1)));
    for (u32 k = 0; k < n / 3; k++) v.push_back(static_cast<u16>(at(2 + 3 * k) << 10 | at(3 + 3 * k) << 5 | at(4 + 3 * k)));
    return v;
}

// A dictionary pronunciation (bException false) or an exception one: the
// head u16s, then the phone bits (id - 1, 6 bits each) 15 to a u16, every
// u16 with bit 15 set.
inline std::vector<u16> Pron(std::initializer_list<u8> phones, u32 nSet, u32 nStress, bool bException = false,
                             u32 nClass = 0, bool bLts = false)
{
    const u32 n = static_cast<u32>(phones.size());
    const u32 nP = nSet - 1;  // stored P
    u16 p0, p1 = static_cast<u16>(0x8000 | nClass << 7);
    bool bExtended;
    if (bException) {
        bExtended = nP >= 31;
        p0 = static_cast<u16>(0x8000 | (n - 1) << 11 | (bExtended ? 31 : nP) << 6 | nStress);
        if (bExtended) p1 |= static_cast<u16>(nP - 30);
    } else {
        bExtended = nP >= 15;
        p0 = static_cast<u16>(0x8000 | (bLts ? 0x4000 : 0) | (n - 1) << 10 | (bExtended ? 15 : nP) << 6 | nStress);
        if (bExtended) p1 |= static_cast<u16>(nP - 14);
    }
    std::vector<bool> bits;
    for (u8 ph : phones)
        for (int b = 5; b >= 0; b--) bits.push_back(((ph - 1) >> b & 1) != 0);
    size_t i = 0;
    if (!bExtended) {
        for (int b = 6; b >= 0; b--, i++)
            if (i < bits.size() && bits[i]) p1 |= static_cast<u16>(1 << b);
    }
    std::vector<u16> v{p0, p1};
    while (i < bits.size()) {
        u16 w = 0x8000;
        for (int b = 14; b >= 0; b--, i++)
            if (i < bits.size() && bits[i]) w |= static_cast<u16>(1 << b);
        v.push_back(w);
    }
    return v;
}

inline std::vector<u16> Entry(const char* tail, std::vector<u16> pron)
{
    std::vector<u16> v = Letters(tail);
    v.insert(v.end(), pron.begin(), pron.end());
    return v;
}

inline std::vector<u16> Cat(std::initializer_list<std::vector<u16>> parts)
{
    std::vector<u16> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

}  // namespace Pron16
