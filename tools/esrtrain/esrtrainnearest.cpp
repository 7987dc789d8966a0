// The nearest codeword under the search's weighted distance: the inner
// loop of the codebook's k-means and of the masks, over every training
// frame. A file of its own, so that the fuzz build can leave its sums
// untraced (tools/CMakeLists.txt).

#include "tools/esrtrain/esrtrain.h"

#include <limits>

namespace esrtrain {

namespace {

// Dimension i's term of the search's weighted distance (choosing the
// nearest codeword), which sums them over every dimension.
u64 weightedTerm(const std::array<u16, kDim>& w, const Frame& x, const Frame& m, u32 i)
{
    const i16 q = static_cast<i16>((static_cast<i64>(w[i]) * (static_cast<i32>(x[i]) - m[i])) >> 16);
    return static_cast<u64>(static_cast<i32>(q) * q);
}

} // namespace

u32 NearestEntry(const Model& m, const Frame& x)
{
    // Every term of the distance is a square, so its partial sums only
    // grow: once one reaches the best so far, the codeword cannot win (a
    // tie keeps the earlier one) and the rest of its sum is skipped. The
    // choice is the one the full sums make. The sum is checked every four
    // terms, which saves most of what checking every term would, with a
    // quarter of the comparisons.
    static_assert(kDim % 4 == 0, "the distance is summed four terms at a time");
    u64 best = std::numeric_limits<u64>::max();
    u32 nBest = 0;
    for (u32 c = 0; c < kCodebook; ++c) {
        const Frame& mean = m.cbMeans[c];
        u64 d = 0;
        for (u32 i = 0; i < kDim && d < best; i += 4)
            d += weightedTerm(m.weights, x, mean, i) + weightedTerm(m.weights, x, mean, i + 1) +
                 weightedTerm(m.weights, x, mean, i + 2) + weightedTerm(m.weights, x, mean, i + 3);
        if (d < best) {
            best = d;
            nBest = c;
        }
    }
    return nBest;
}

} // namespace esrtrain
