// esrtrain's training over audio: one to three recordings cut from the
// input (8 kHz samples, 16-bit little-endian, at most 0.5 s each, which
// keeps the target above 100 inputs a second under the sanitizers), each
// labelled with units the input picks from "lo", "mid", "hi" and "hiss",
// trained alone or beside the first sample recording's speech (so that a
// model can be made whatever the input holds) with options the input picks
// (states per unit, iterations, mixtures, variance floor, model type), then
// quantised into the files the recogniser reads. A model is made, or
// training is refused with a reason.

#include "support/fuzzesrmodel.h"
#include "tools/esrtrain/esrtrain.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxItemSamples = 4000;
const char* const kUnits[] = {"lo", "mid", "hi", "hiss"};

// The first sample recording cut down to its speech (the samples louder
// than kLoud) with kMargin samples of its silence either side: the front
// end still finds its speech (80 vectors where the whole recording gives
// 133), in 40% of the samples, on every input that trains beside it.
constexpr i16 kLoud = 1000;
constexpr size_t kMargin = 800;  // 0.1 s

const esrtrain::TrainItem& companion()
{
    static const esrtrain::TrainItem item = [] {
        esrtrain::TrainItem it = FuzzEsrSampleItems()[0];
        const std::vector<i16>& s = it.samples;
        const auto loud = [](i16 v) { return v > kLoud || v < -kLoud; };
        const auto first = std::find_if(s.begin(), s.end(), loud);
        const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
        if (first == s.end()) return it;
        const size_t nFrom = static_cast<size_t>(first - s.begin()) - std::min<size_t>(kMargin, first - s.begin());
        const size_t nTo = std::min(s.size(), static_cast<size_t>(last - s.begin()) + kMargin);
        it.samples.assign(s.begin() + static_cast<std::ptrdiff_t>(nFrom), s.begin() + static_cast<std::ptrdiff_t>(nTo));
        // It is there so that a model can be made whatever the input
        // holds: a cut that the trainer refuses would leave most inputs
        // refused.
        esrtrain::Model model;
        esrtrain::TrainReport report;
        std::string why;
        if (!esrtrain::TrainModel({it}, esrtrain::TrainOptions{}, &model, &report, &why)) {
            std::fprintf(stderr, "fuzz: the cut sample recording does not train: %s\n", why.c_str());
            std::abort();
        }
        return it;
    }();
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 4) return 0;
    esrtrain::TrainOptions o;
    o.defaultStates = 1 + pData[0] % 4;
    o.iterations = 1 + (pData[0] >> 2) % 3;
    o.mixtures = 1 + (pData[0] >> 4) % 3;
    o.varianceFloor = (pData[0] >> 6) * 0.05;
    o.nModelType = 1 + pData[1] % 3;
    if (pData[1] & 0x10) o.unitStates["hiss"] = 1 + (pData[1] >> 5);
    const size_t nItems = 1 + pData[2] % 3;
    const size_t nUnitBytes = 1;  // one byte per item: its units
    if (nSize < 3 + nItems * nUnitBytes) return 0;
    const u8* pAudio = pData + 3 + nItems;
    const size_t nAudio = nSize - 3 - nItems;

    std::vector<esrtrain::TrainItem> items;
    if (pData[1] & 0x08) items.push_back(companion());
    for (size_t k = 0; k < nItems; ++k) {
        esrtrain::TrainItem item;
        item.name = "input" + std::to_string(k);
        // two bits per unit, one to three units
        const u8 nLabel = pData[3 + k];
        const u32 nUnits = 1 + (nLabel >> 6) % 3;
        for (u32 u = 0; u < nUnits; ++u) item.units.push_back(kUnits[(nLabel >> (2 * u)) & 3]);
        const size_t nFrom = nAudio / nItems * k / 2 * 2;
        const size_t nCount = std::min(nAudio / nItems / 2, kMaxItemSamples);
        for (size_t i = 0; i < nCount; ++i)
            item.samples.push_back(static_cast<i16>(pAudio[nFrom + 2 * i] | pAudio[nFrom + 2 * i + 1] << 8));
        items.push_back(std::move(item));
    }
    esrtrain::Model model;
    esrtrain::TrainReport report;
    std::string why;
    if (!esrtrain::TrainModel(items, o, &model, &report, &why)) {
        if (why.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (report.nFiles + report.skipped.size() != items.size()) __builtin_trap();  // every file used or skipped
    (void)esrtrain::ModelPayload(model);
    (void)esrtrain::MHTabPayload(model);
    (void)esrtrain::CmnPayload(model);
    return 0;
}
