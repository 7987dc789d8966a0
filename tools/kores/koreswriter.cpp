/*
 * Builds container files in memory. WriteContainer works in two passes: the first fixes each
 * entry's offset and the total size, the second fills a buffer allocated once at that size.
 * WrapDataFile puts the data-file header in front of such a payload. Both store their numbers
 * through FieldWriter in one byte order, while magic and entry data are copied byte for byte.
 */
#include "tools/kores/koreswriter.h"

#include "common/vqbyteorder.h"
#include "common/vqchecksum.h"
#include "common/vqfileheader.h"
#include "common/vqkoreslayout.h"

#include <algorithm>
#include <stdexcept>

namespace kores {

// Puts values in one byte order at fixed offsets of a buffer.
class FieldWriter {
public:
    FieldWriter(std::vector<u8>& bytes, bool bBigEndian) : m_bytes(bytes), m_bBigEndian(bBigEndian) {}

    void U16(size_t at, u16 v)
    {
        if (m_bBigEndian) {
            vqWrU16Be(&m_bytes[at], v);
        } else {
            vqWrU16Le(&m_bytes[at], v);
        }
    }

    void U32(size_t at, u32 v)
    {
        if (m_bBigEndian) {
            vqWrU32Be(&m_bytes[at], v);
        } else {
            vqWrU32Le(&m_bytes[at], v);
        }
    }

private:
    // Held by reference: the buffer must outlive the writer and already have its full size, since
    // writes do not extend it.
    std::vector<u8>& m_bytes;
    bool m_bBigEndian;
};

static u64 alignUp(u64 n)
{
    // With an alignment of 4, 21 gives 24 / 4 * 4 = 24, and 24 gives 27 / 4 * 4 = 24.
    return (n + kEntryDataAlign - 1) / kEntryDataAlign * kEntryDataAlign;
}

std::vector<u8> WriteContainer(const std::vector<Entry>& entries, Layout layout)
{
    const bool bTool = layout == Layout::Tool;
    const u32 nCountAt = bTool ? kToolResCountAt : kEngineResCountAt;
    const u32 nEntriesAt = bTool ? kToolResEntriesAt : kEngineResEntriesAt;

    // Place every entry's data first, checking that the offsets fit.
    std::vector<u32> offsets;
    // Summed in 64 bits so that the limit test below can see a total past 32 bits.
    u64 nEnd = static_cast<u64>(nEntriesAt) + static_cast<u64>(entries.size()) * kResEntryBytes;
    for (const Entry& e : entries) {
        if (e.data.empty()) {
            throw std::runtime_error(e.source + ": empty; a stored size of 0 would read as the rest of the container");
        }
        nEnd = alignUp(nEnd);
        // If aligning passed 32 bits this cast cuts the value, but the data is not empty, so the
        // limit test below then throws.
        offsets.push_back(static_cast<u32>(nEnd));
        nEnd += e.data.size();
        if (nEnd > 0xFFFFFFFFu) throw std::runtime_error(e.source + ": the container would pass 4 GiB");
    }

    // The zero fill is also what the padding between entries consists of.
    std::vector<u8> bytes(nEnd, 0);
    for (u32 i = 0; i < kKoResMagicBytes; i++) bytes[kKoResMagicAt + i] = kKoResMagic[i];
    FieldWriter w(bytes, layout == Layout::EngineSwapped);
    w.U32(nCountAt, static_cast<u32>(entries.size()));
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        const size_t at = nEntriesAt + i * kResEntryBytes;
        w.U32(at + kResEntryData1At, e.id.nData1);
        w.U16(at + kResEntryData2At, e.id.nData2);
        w.U16(at + kResEntryData3At, e.id.nData3);
        for (u32 k = 0; k < kResEntryData4Bytes; k++) bytes[at + kResEntryData4At + k] = e.id.aData4[k];
        w.U32(at + kResEntryOffsetAt, offsets[i]);
        w.U32(at + kResEntrySizeAt, static_cast<u32>(e.data.size()));
        std::copy(e.data.begin(), e.data.end(), bytes.begin() + offsets[i]);
    }
    return bytes;
}

std::vector<u8> WrapDataFile(std::span<const u8> payload, bool bSwapped, bool bCheckSum)
{
    // Leaves room for the header, so the whole file and not just the payload stays within 32 bits.
    if (payload.size() > 0xFFFFFFFFu - kFileHeaderBytes) throw std::runtime_error("the data file would pass 4 GiB");
    const u32 nSize = static_cast<u32>(payload.size());
    u32 nSum = 0;
    if (bCheckSum) {
        u32 nCount = 0;
        CalcCheckSum(payload.data(), nSize, &nSum, &nCount);
    }

    std::vector<u8> bytes(kFileHeaderBytes + payload.size(), 0);
    for (u32 i = 0; i < kFileMagicBytes; i++) bytes[kFileMagicAt + i] = kFileMagic[i];
    // A big-endian file marks itself convertible: a little-endian reader
    // swaps it only when this byte is 0.
    bytes[kFileOrderAt] = bSwapped ? kFileOrderConvertible : kFileOrderNative;
    FieldWriter w(bytes, bSwapped);
    // Stored in the file's own byte order, which is how ReadContainer tells the two orders apart.
    w.U32(kFileMarkAt, kFileMark);
    w.U32(kFileSizeAt, nSize);
    // Without a checksum nSum is still 0, which the reader takes as nothing to compare.
    w.U32(kFileCheckSumAt, nSum);
    std::copy(payload.begin(), payload.end(), bytes.begin() + kFileHeaderBytes);
    return bytes;
}

} // namespace kores
