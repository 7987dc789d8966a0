/*
 * Turns the bytes of a container file into a checked Container. ReadContainer looks for the
 * data-file magic: without it the bytes go straight to readBare, with it the header is verified
 * and its byte order settles the one layout that is passed on. readBare runs readDirectory on the
 * candidate layouts, which returns a full directory or throws. Entries hold offsets rather than
 * pointers, and Container::Data later cuts them out of the container's own copy of the bytes,
 * relying on the range checks made while reading.
 */
#include "tools/kores/koresreader.h"

#include "common/vqbyteorder.h"
#include "common/vqchecksum.h"
#include "common/vqfileheader.h"
#include "common/vqkoreslayout.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace kores {

static std::string hex32(u32 v)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", v);
    return text;
}

static const char* layoutName(Layout layout)
{
    switch (layout) {
    case Layout::Tool: return "tool layout";
    case Layout::Engine: return "engine layout";
    case Layout::EngineSwapped: return "engine layout, big-endian";
    }
    return "";
}

// Gets values in one byte order.
struct FieldReader {
    std::span<const u8> bytes;
    bool bBigEndian;

    // Neither getter checks bounds: the caller must have compared at with the size of bytes first.
    u16 U16(size_t at) const { return bBigEndian ? vqRdU16Be(&bytes[at]) : vqRdU16Le(&bytes[at]); }
    u32 U32(size_t at) const { return bBigEndian ? vqRdU32Be(&bytes[at]) : vqRdU32Le(&bytes[at]); }
};

// The directory of bytes read in the layout, or the reason it does not fit.
static std::vector<EntryInfo> readDirectory(std::span<const u8> bytes, Layout layout)
{
    const bool bTool = layout == Layout::Tool;
    const u32 nCountAt = bTool ? kToolResCountAt : kEngineResCountAt;
    const u32 nEntriesAt = bTool ? kToolResEntriesAt : kEngineResEntriesAt;
    const std::string where = std::string(" (") + layoutName(layout) + ")";
    // The count sits in the four bytes just before the directory (12 and 16, or 16 and 20), so
    // this one test covers reading it.
    if (bytes.size() < nEntriesAt) {
        throw std::runtime_error(std::to_string(bytes.size()) + " bytes are too few for a container header" + where);
    }
    if (!std::equal(kKoResMagic, kKoResMagic + kKoResMagicBytes, bytes.begin())) {
        throw std::runtime_error("no \"KoResV4\" magic");
    }
    const FieldReader r{bytes, layout == Layout::EngineSwapped};
    const u32 nCount = r.U32(nCountAt);
    // Dividing the room that is left, instead of multiplying the count, keeps a huge count from
    // wrapping around and passing.
    if (nCount > (bytes.size() - nEntriesAt) / kResEntryBytes) {
        throw std::runtime_error("directory of " + std::to_string(nCount) + " entries passes the end of a " +
                                 std::to_string(bytes.size()) + "-byte container" + where);
    }
    std::vector<EntryInfo> entries;
    for (u32 i = 0; i < nCount; i++) {
        const size_t at = nEntriesAt + static_cast<size_t>(i) * kResEntryBytes;
        EntryInfo e{};
        e.id.nData1 = r.U32(at + kResEntryData1At);
        e.id.nData2 = r.U16(at + kResEntryData2At);
        e.id.nData3 = r.U16(at + kResEntryData3At);
        std::copy_n(&bytes[at + kResEntryData4At], kResEntryData4Bytes, e.id.aData4);
        e.nOffset = r.U32(at + kResEntryOffsetAt);
        e.nSize = r.U32(at + kResEntrySizeAt);
        // The offset is tested first so that the subtraction cannot wrap. In 100 bytes, offset 90
        // allows sizes up to 10; offset 100 passes only with size 0 and yields empty data.
        if (e.nOffset > bytes.size() || e.nSize > bytes.size() - e.nOffset) {
            throw std::runtime_error("entry " + std::to_string(i) + " (" + std::to_string(e.nSize) + " bytes at " +
                                     std::to_string(e.nOffset) + ") passes the end of a " +
                                     std::to_string(bytes.size()) + "-byte container" + where);
        }
        entries.push_back(e);
    }
    return entries;
}

// Tries every layout on a bare container; the one whose directory fits
// wins. Where several fit, the one that finds the most entries wins (an
// engine container read in the tool layout finds the zeros at bytes 12-15
// as an empty directory); a tie between non-empty directories is refused.
static Container readBare(std::span<const u8> image, std::optional<Layout> layout)
{
    Container c;
    c.bytes.assign(image.begin(), image.end());
    // A named layout is tried alone, so its own error reaches the caller.
    if (layout) {
        c.layout = *layout;
        c.entries = readDirectory(image, *layout);
        return c;
    }
    static const Layout kLayouts[] = {Layout::Tool, Layout::Engine, Layout::EngineSwapped};
    std::string firstError;
    bool bFound = false;
    bool bTied = false;
    for (Layout candidate : kLayouts) {
        try {
            std::vector<EntryInfo> entries = readDirectory(image, candidate);
            // Only a strictly larger directory replaces the best one, and it also clears an
            // earlier tie: counts of 2, 2 and 5 set the tie at the second and drop it at the
            // third.
            if (!bFound || entries.size() > c.entries.size()) {
                bTied = false;
                c.layout = candidate;
                c.entries = std::move(entries);
            } else if (entries.size() == c.entries.size() && !entries.empty()) {
                bTied = true;
            }
            bFound = true;
        } catch (const std::runtime_error& e) {
            // When all layouts fail, the reason reported is the tool layout's, as it is tried
            // first.
            if (firstError.empty()) firstError = e.what();
        }
    }
    if (!bFound) throw std::runtime_error(firstError);
    if (bTied) throw std::runtime_error("the container reads alike in more than one layout; give the layout");
    return c;
}

std::span<const u8> Container::Data(const EntryInfo& e) const
{
    // The subtraction relies on readDirectory having checked e against these bytes, so e must come
    // from this container. The span points into bytes and ends with it.
    const size_t nSize = e.nSize != 0 ? e.nSize : bytes.size() - e.nOffset;
    return std::span<const u8>(bytes).subspan(e.nOffset, nSize);
}

Container ReadContainer(std::span<const u8> image, std::optional<Layout> layout)
{
    const bool bDataFile = image.size() >= kFileMagicBytes &&
                           std::equal(kFileMagic, kFileMagic + kFileMagicBytes, image.begin());
    if (!bDataFile) return readBare(image, layout);

    if (image.size() < kFileHeaderBytes) {
        throw std::runtime_error(std::to_string(image.size()) + " bytes are too few for a data-file header");
    }
    bool bSwapped = false;
    if (vqRdU32Le(&image[kFileMarkAt]) != kFileMark) {
        // The other byte order is taken only from a file that marks itself
        // convertible (order byte 0).
        if (image[kFileOrderAt] != kFileOrderConvertible || vqRdU32Be(&image[kFileMarkAt]) != kFileMark) {
            throw std::runtime_error("byte-order mark of the data-file header is wrong");
        }
        bSwapped = true;
    }
    const FieldReader r{image, bSwapped};
    const u32 nSize = r.U32(kFileSizeAt);
    const size_t nHave = image.size() - kFileHeaderBytes;
    // The match must be exact: a file cut short and one with extra bytes at its end are both
    // refused.
    if (nSize != nHave) {
        throw std::runtime_error("the data-file header gives " + std::to_string(nSize) + " payload bytes, the file has " +
                                 std::to_string(nHave));
    }
    const std::span<const u8> payload = image.subspan(kFileHeaderBytes);
    const u32 nStoredSum = r.U32(kFileCheckSumAt);
    // WrapDataFile stores 0 when told to leave the checksum out, so 0 skips the comparison.
    if (nStoredSum != 0) {
        u32 nSum = 0, nCount = 0;
        CalcCheckSum(payload.data(), nSize, &nSum, &nCount);
        if (nSum != nStoredSum) {
            throw std::runtime_error("payload checksum is " + hex32(nSum) + ", the header stores " + hex32(nStoredSum));
        }
    }

    const Layout inner = bSwapped ? Layout::EngineSwapped : Layout::Engine;
    // A data file settles its own layout; a caller who names a different one, the tool layout
    // included, gets an error rather than a silent override.
    if (layout && *layout != inner) {
        throw std::runtime_error(std::string("the data file holds the ") + layoutName(inner) + ", not the " +
                                 layoutName(*layout));
    }
    // Entry offsets count from the container's first byte, so the directory is read from the
    // payload with the header cut off.
    Container c = readBare(payload, inner);
    c.bDataFile = true;
    c.nCheckSum = nStoredSum;
    return c;
}

} // namespace kores
