#pragma once
// CeDataHost: an engine context on a TestHost with "grm.vrf" holding the
// given resources, and a resource group open over it, for the readers of
// the Chinese front end's data. The fixtures' bytes are written by hand in
// the tests; only the container around them comes from the container tool.

#include "common/vqres.h"
#include "common/vquseroswrapper.h"
#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "support/bytebuilder.h"
#include "support/rescontainer.h"
#include "support/testhost.h"
#include "tools/kores/koresreader.h"
#include "tools/kores/koreswriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

struct CeDataHost {
    explicit CeDataHost(const std::vector<kores::Entry>& entries)
    {
        host.PutFile("grm.vrf", kores::WrapDataFile(kores::WriteContainer(entries, kores::Layout::Engine), false, true));
        EXPECT_EQ(host.Start(&pSys), 0u);
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        EXPECT_EQ(vqResGroup_Create(pSys, names, 1, &pGroup), 0u);
    }
    ~CeDataHost()
    {
        if (pGroup != nullptr) vqResGroup_Destroy(pGroup);
        if (pSys != nullptr) (void)host.Stop(pSys);
    }
    CeDataHost(const CeDataHost&) = delete;
    CeDataHost& operator=(const CeDataHost&) = delete;

    TestHost host;
    UserSystemState* pSys = nullptr;
    vqResGroup* pGroup = nullptr;
};

// The bytes of resource id in the built-in image "grm.vrf" (empty when it
// is not there), for fixtures that use the generated data.
inline std::vector<u8> BuiltinResource(const vqResID& id)
{
    RegisterBuiltinData();
    const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
    if (pImage == nullptr) return {};
    const kores::Container c = kores::ReadContainer(std::span<const u8>(pImage->pData, pImage->nSize));
    for (const kores::EntryInfo& e : c.entries) {
        if (std::memcmp(&e.id, &id, sizeof(vqResID)) != 0) continue;
        const auto data = c.Data(e);
        return std::vector<u8>(data.begin(), data.end());
    }
    return {};
}

// GBK bytes of a two-byte character given as its code (0xD2F8 for 银).
inline std::vector<u8> Gbk(std::initializer_list<u16> chars)
{
    std::vector<u8> out;
    for (u16 c : chars) {
        out.push_back(static_cast<u8>(c >> 8));
        out.push_back(static_cast<u8>(c & 0xFF));
    }
    return out;
}

// --- Dictionaries laid out by hand ---

inline constexpr u32 kIndexEnd = 8 + 4 * 6768;  // 27,080: the records start here

// Slot of a character in the trail-major index.
inline u32 slotOf(u16 c) { return ((c & 0xFF) - 0xA1u) * 72 + ((c >> 8) - 0xB0u); }

// A dictionary: the index (every slot nDefault unless listed), the records'
// 16-bit words from offset 27,080, then table A (every string empty) and
// table B (entry 1 "x", every other string empty).
inline std::vector<u8> dictionary(const std::map<u16, u32>& entries, const std::vector<u16>& records,
                           u32 nDefault = 0x80000011)
{
    const u32 a = kIndexEnd + 2 * static_cast<u32>(records.size());
    const u32 b = a + 514;
    ByteBuilder out;
    out.U32Le(a).U32Le(b);
    std::vector<u32> index(6768, nDefault);
    for (const auto& [c, v] : entries) index[slotOf(c)] = v;
    for (u32 v : index) out.U32Le(v);
    for (u16 w : records) out.U16Le(w);
    for (int i = 0; i < 256; i++) out.U16Le(512);  // table A: all at the empty string
    out.U8(0).U8(0);                               // the string, and a pad byte
    for (int i = 0; i < 256; i++) out.U16Le(i == 1 ? 512 : 514);
    out.Text("x").U8(0).U8(0);                     // "x" at 512, "" at 514
    return out.Data();
}

// 银 D2F8, 行 D0D0, 单 B5A5:
//   银 @27080: 103C (cost 3C, R 1) 0300 (F0, N2 3) 16E2 (yin2)
//              2-char list: 2014 (cost 14, selections) D0D0 (行) 8800 (银 0, 行 1)
//   行 @27092: 2050 (cost 50, R 2) 0000 1612 (xing2) 0732 (hang2)
//   单 @27100: 205A (cost 5A, R 2) 0001 (label 1) 0069 (value 69 x 2 = 210) 03A1 (dan1) 1244 (shan4)
inline std::vector<u8> tiny()
{
    return dictionary({{0xD2F8, 27080}, {0xD0D0, 27092}, {0xB5A5, 27100}},
                      {0x103C, 0x0300, 0x16E2, 0x2014, 0xD0D0, 0x8800,  //
                       0x2050, 0x0000, 0x1612, 0x0732,                  //
                       0x205A, 0x0001, 0x0069, 0x03A1, 0x1244});
}


// --- A word lexicon laid out by hand ---

// 重庆 with the readings [chong2 qing4] and [zhong4 qing4], byte by byte.
inline const std::vector<u8> kChongqing = {
    0x14, 0, 0, 0, 0x2D, 0, 0, 0, 0x37, 0, 0, 0, 0x39, 0, 0, 0, 0x3D, 0, 0, 0,  // five offsets
    0x03, 0x00,                                                                // 3 spellings
    0x00, 0x00, 'c', 'h', 'o', 'n', 'g', 0,                                    // 0 chong
    0x01, 0x00, 'z', 'h', 'o', 'n', 'g', 0,                                    // 1 zhong
    0x02, 0x00, 'q', 'i', 'n', 'g', 0,                                         // 2 qing
    0x01, 0, 0, 0, 0x00, 0x00, 0x01, 0, 0, 0,                                  // 1 group: code 0, 1 entry
    0xD6, 0xD8,                                                                // 重
    0x00, 0, 0, 0,                                                             // its root at trie + 0
    0x81, 0xC7, 0xEC,                                                          // 1 character (庆), several readings
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                            // no child, no sibling
    0x01,                                                                      // 2 readings
    0x07, 0x00, 0x00, '2', 0x00, 0x02, 0x00, '4', 0x00,                        // word end; chong2 qing4
    0x06, 0x01, 0x00, '4', 0x00, 0x02, 0x00, '4', 0x00,                        // zhong4 qing4
};

// --- A name model laid out by hand: a surname and one given-name character ---
inline const std::vector<u8> kNameModel = {
    0x01, 0x00, 0x01, 0x00,  // version 1, 1 start arc
    0x71, 0x01, 0x08, 0x00,  // 'q' -> node @8 (1 arc)
    0x78, 0x01, 0x0C, 0x00,  // 'x' -> node @12 (1 arc)
    0x64, 0x80, 0x10, 0x00,  // 'd' -> node @16, final, 0 arcs
    0x64, 0x00, 0x14, 0x21,  // final: threshold 100, type 20, first word 1, 2 words
};
