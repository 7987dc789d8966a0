#pragma once
// Hand-written code-page tables in a "grm.vrf" container for the tests of
// the decoders and of the lexicon builder's text conversion. Their values
// are arbitrary markers, so a test sees exactly which entry a sequence
// reached: GB 81 40 -> U+1000, 82 FE -> U+1001; Big5 81 40 -> U+2000,
// 82 FE -> U+2001, 81 41 (no main entry) -> U+20000 through the
// supplement; GB four-byte index 0.. -> U+0080.., 100.. unmapped,
// 200.. -> U+10000...

#include "buildengine.h"
#include "common/vqres.h"
#include "vqesrkernel/esrcodepage.h"

#include <vector>

inline void PutU16(std::vector<u8>& v, size_t at, u16 x)
{
    if (v.size() < at + 2) v.resize(at + 2);
    v[at] = static_cast<u8>(x);
    v[at + 1] = static_cast<u8>(x >> 8);
}
inline void AddU32(std::vector<u8>& v, u32 x)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
}
inline void AddU16(std::vector<u8>& v, u16 x)
{
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}

// Two-byte table over the lead bytes 0x81 and 0x82 only (2 x 191 entries):
// every other lead reads past the table and must come out unmapped.
inline std::vector<u8> TwoByteTable(u16 nMark)
{
    std::vector<u8> t(2 * 191 * 2, 0);
    PutU16(t, 2 * ((0x81 - 0x81) * 191 + (0x40 - 0x40)), nMark);      // 81 40
    PutU16(t, 2 * ((0x82 - 0x81) * 191 + (0xFE - 0x40)), nMark + 1);  // 82 FE
    return t;
}

// Four-byte table: ranges starting at 0 (delta 0x80) and 100 (delta 0: unmapped)
// and 200 (delta 0x10000 - 200, so index 200 is U+10000).
inline std::vector<u8> FourByteTable()
{
    std::vector<u8> t;
    AddU32(t, 3);
    for (u32 s : {0u, 100u, 200u}) AddU32(t, s);
    for (u32 d : {0x80u, 0u, 0x10000u - 200u}) AddU32(t, d);
    return t;
}

// Big5 supplement: key 81 41 (whose main entry is 0) maps to U+20000.
inline std::vector<u8> Big5Supplement()
{
    std::vector<u8> t;
    AddU32(t, 1);
    AddU32(t, 0x20000);
    AddU16(t, 0x81 | 0x41 << 8);
    return t;
}

inline std::vector<u8> GrmVrfWith(const std::vector<kores::Entry>& entries)
{
    return kores::WrapDataFile(kores::WriteContainer(entries, kores::Layout::Engine), false, true);
}

inline std::vector<u8> FullGrmVrf()
{
    return GrmVrfWith({{kGbkCodeTableId, TwoByteTable(0x1000), "gb2"},
                       {kGb18030TableId, FourByteTable(), "gb4"},
                       {kBig5TableId, TwoByteTable(0x2000), "big5"},
                       {kBig5FallbackTableId, Big5Supplement(), "big5 supplement"}});
}

// An engine object with "grm.vrf" open as a resource group.
struct CodePageEnv {
    explicit CodePageEnv(const std::vector<u8>& grmVrf) : e(false)
    {
        e.host.PutFile("grm.vrf", grmVrf);
        static const u16 kGrmVrfName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
        const u16* names[] = {kGrmVrfName};
        EXPECT_EQ(vqResGroup_Create(EsrSys(e.pObj), names, 1, &pGroup), 0u);
    }
    ~CodePageEnv()
    {
        for (EsrCodePage* p : made) EsrCodePageDestroy(e.pObj, p);
        vqResGroup_Destroy(pGroup);
    }
    EsrCodePage* Make(u16 nCodePage)
    {
        EsrCodePage* p = EsrCodePageCreate(e.pObj, nCodePage, pGroup);
        if (p != nullptr) made.push_back(p);
        return p;
    }
    BuildEngine e;
    vqResGroup* pGroup = nullptr;
    std::vector<EsrCodePage*> made;
};


// An engine object with "grm.vrf" open as a resource group.
