// The text front end's table readers: a "grm.vrf" holding one table made of
// the input (the first byte picks which: a Unicode-to-GBK table, the GBK,
// GB18030, Big5 or Big5-fallback table) beside small sound ones, served to
// TtsCreate through the host, either mapped or read. A made instance reads
// a text holding characters of every table through each code page.

#include "support/fuzzhost.h"
#include "tools/kores/koreswriter.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"
#include "vqttsfront/tts/textparser/kounicodetable.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

void PutU16(std::vector<u8>& v, u32 x)
{
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}
void PutU32(std::vector<u8>& v, u32 x)
{
    PutU16(v, x & 0xFFFF);
    PutU16(v, x >> 16);
}

// Unicode to GBK, type 2: one pair, U+6253 to B4F2.
std::vector<u8> UniToGbk()
{
    std::vector<u8> v;
    for (u32 x : {0u, 2u, 0x80u, 1u, 1u}) PutU32(v, x);
    PutU16(v, 0x6253 - 0x80);
    v.push_back(0xB4);
    v.push_back(0xF2);
    return v;
}

// A GBK or Big5 code table holding one code.
std::vector<u8> CodeTable(u16 nCode, u16 nUnicode)
{
    std::vector<u16> values(126 * 191, 0);
    values[((nCode >> 8) - 0x81) * 191 + ((nCode & 0xFF) - 0x40)] = nUnicode;
    std::vector<u8> v;
    for (u16 x : values) PutU16(v, x);
    return v;
}

// GB18030: one range starting at 0 with delta 0x80.
std::vector<u8> Gb18030()
{
    std::vector<u8> v;
    for (u32 x : {1u, 0u, 0x80u}) PutU32(v, x);
    return v;
}

// The same text as each code page writes it: a Hanzi, a four-byte GB18030
// code, a Big5 pair, letters and digits.
const std::vector<std::pair<u16, std::vector<u8>>>& Texts()
{
    static const std::vector<std::pair<u16, std::vector<u8>>> texts = {
        {936, {0xB4, 0xF2, 0x81, 0x30, 0x81, 0x30, 0x81, 0x40, 'a', '1', '2', 0xFE, 0xFE}},
        {950, {0xA4, 0x40, 0xA1, 0x40, 0x81, 0x40, 'b', '9', 0xF9, 0xFE}},
        {1200, {0x53, 0x62, 0x00, 0x4E, 0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}},
        {1201, {0x62, 0x53, 0x4E, 0x00, 0x00, 0x41}},
        {65001, {0xE6, 0x89, 0x93, 0xE4, 0xB8, 0x80, 'x', '7', 0xF0, 0x9F, 0x98, 0x80}},
        {23456, {0xB4, 0xF2, 0x81, 0x30, 0x81, 0x30, 'z'}},
        {437, {'H', 'i', ' ', '4', '2', 0xE9}},
    };
    return texts;
}

volatile u32 g_nSink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1 || nSize > 200000) return 0;
    const u8 nPick = pData[0];
    std::vector<u8> table(pData + 1, pData + nSize);
    if (table.empty()) table.push_back(0); // a container entry holds at least one byte

    static const std::vector<kores::Entry> kSound = {{UniToGbkTables[0], UniToGbk(), "unitogbk"},
                                                     {GbkCodeTable, CodeTable(0xB4F2, 0x6253), "gbk"},
                                                     {Gb18030Table, Gb18030(), "gb18030"},
                                                     {Big5Table, CodeTable(0xA440, 0x4E00), "big5"},
                                                     {Big5FallbackTable, CodeTable(0xF9FE, 0x2593), "big5fallback"}};
    std::vector<kores::Entry> entries = kSound;
    entries[(nPick & 0x7F) % entries.size()].data = std::move(table);
    std::vector<u8> image;
    try {
        image = kores::WrapDataFile(kores::WriteContainer(entries, kores::Layout::Engine), false, true);
    } catch (const std::runtime_error&) {
        return 0;
    }

    FuzzHost host(nPick & 0x80);
    host.PutFile("grm.vrf", std::move(image));
    UserSystemState* pSys = host.Start();
    if (pSys == nullptr) __builtin_trap(); // the host alone always starts
    static std::vector<u8> work(kTtsEngineWorkBufferBytes); // TtsCreate takes it as it is
    static const u16 kName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
    const u16* names[] = {kName};
    TtsInstance* p = nullptr;
    if (TtsCreate(&p, pSys, work.data(), kTtsEngineWorkBufferBytes, names, 1) == 0) {
        u32 nSum = 0;
        for (const auto& [nCodePage, text] : Texts()) {
            (void)TtsSetParam(p, TtsParam_InputText, reinterpret_cast<uintptr_t>(text.data()));
            (void)TtsSetParam(p, TtsParam_InputTextLength, text.size());
            (void)TtsSetParam(p, TtsParam_CodePage, nCodePage);
            MixedTextParser_Reset(p->pHolder, p->pParser);
            u8 buf[16];
            for (size_t guard = 0; guard <= text.size(); guard++) {
                u32 n = sizeof buf;
                (void)MixedTextParser_GetChar(p->pHolder, p->pParser, buf, &n);
                if (n > sizeof buf) __builtin_trap();
                if (n == 0) break;
                for (u32 i = 0; i < n; i++) nSum += buf[i];
            }
            (void)TtsRunText(p, text.data(), static_cast<i32>(text.size()));
        }
        g_nSink = nSum;
        if (TtsDestroy(p) != 0) __builtin_trap();
    }
    host.Stop(pSys);
    return 0;
}
