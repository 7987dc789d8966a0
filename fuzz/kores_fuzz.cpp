// The container tool's reader: a data file or a bare container, with the
// layout found by trying each and with each layout named, and every
// entry's data reached.

#include "tools/kores/koresreader.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace {
volatile u32 g_nSink; // keeps the reads of the data from being optimised away
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::span<const u8> image(pData, nSize);
    const std::optional<kores::Layout> layouts[] = {std::nullopt, kores::Layout::Tool, kores::Layout::Engine,
                                                    kores::Layout::EngineSwapped};
    for (const std::optional<kores::Layout>& layout : layouts) {
        try {
            const kores::Container c = kores::ReadContainer(image, layout);
            u32 nSum = 0;
            for (const kores::EntryInfo& e : c.entries)
                for (u8 b : c.Data(e)) nSum += b;
            g_nSink = nSum;
        } catch (const std::runtime_error&) {
            // A refused container is the reader doing its job.
        }
    }
    return 0;
}
