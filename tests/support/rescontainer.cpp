/*
 * Builds in-memory fixtures for resource tests; the container comes from two passes over one entry
 * list, so directory order and data order must stay the same.
 */
#include "support/rescontainer.h"

#include "support/bytebuilder.h"

vqResID MakeResId(u32 nData1, u16 nData2, u16 nData3, std::array<u8, 8> data4)
{
    vqResID id{};
    id.nData1 = nData1;
    id.nData2 = nData2;
    id.nData3 = nData3;
    for (size_t i = 0; i < 8; i++) id.aData4[i] = data4[i];
    return id;
}

std::vector<u8> BuildToolContainer(const std::vector<TestEntry>& entries)
{
    ByteBuilder b;
    b.Text("KoResV4").U8(0).Zeros(4).U32Le(static_cast<u32>(entries.size()));
    // Data starts after the 16-byte header and 24 bytes per entry: with two entries the first
    // offset is 64, and 10 bytes of data there put the second at 74.
    u32 nOffset = static_cast<u32>(16 + 24 * entries.size());
    for (const TestEntry& e : entries) {
        b.U32Le(e.id.nData1).U16Le(e.id.nData2).U16Le(e.id.nData3).Bytes(e.id.aData4);
        b.U32Le(nOffset).U32Le(static_cast<u32>(e.data.size()));
        nOffset += static_cast<u32>(e.data.size());
    }
    for (const TestEntry& e : entries) b.Bytes(e.data);
    return b.Data();
}

std::vector<u8> PatternBytes(size_t n, u8 nSeed)
{
    std::vector<u8> bytes(n);
    for (size_t i = 0; i < n; i++) bytes[i] = static_cast<u8>(i % 251 + nSeed);
    return bytes;
}
