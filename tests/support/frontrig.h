#pragma once
// FrontRig: the speech front end over a TestHost the way the recogniser
// sets it up: an engine object (the light one; the rig adds what the
// recogniser's creation would: the open "vqModel.vrf" and the audio ring),
// then EsrFrontInit over it. Run() drives the front end one vector per
// call as the recogniser's glue does, feeding the audio through the ring in
// blocks of a given size or handing the whole buffer over in place, and
// confirms every end candidate as a search that agrees would.

#include "common/vqtypes.h"
#include "support/testhost.h"
#include "vqesrkernel/esrfront/esrfront.h"

#include <array>
#include <string>
#include <vector>

struct EsrObj;

// The part of "vqModel.vrf" the front end reads.
struct FrontModelHeader {
    std::array<i16, 16> scales{16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384,
                               16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
    // 1 nat of a static cepstrum is 512 units, of a delta 256.
    std::array<u8, 6> shifts{20, 21, 21, 22, 23, 23};
    bool bBigEndian = false;
};

// A whole "vqModel.vrf" of 112 payload bytes: tag 8000, model type 1, zeros,
// the scales at 74 and the shifts at 106.
std::vector<u8> ModelHeaderFile(const FrontModelHeader& header);

using FeatureVector = std::array<i16, 16>;

struct FrontEventRec {
    u32 nEvent;
    i32 nFramesAnalysed;  // when it was reported
    size_t nVectorsBefore;
    bool operator==(const FrontEventRec&) const = default;
};

struct FrontRunResult {
    std::vector<FeatureVector> vectors;
    std::vector<FrontEventRec> events;
    std::vector<std::string> speechLines;  // "Speech begin: ..." and "Speech end: ..."
    u32 nSearchResets = 0;
    std::vector<u32> EventIds() const;
    // The frame of the first log line beginning with szPrefix, or -1.
    int LineFrame(const std::string& szPrefix, size_t nth = 0) const;
};

// How Run() hands the audio over.
inline constexpr size_t kFeedInPlace = 0;  // the caller's buffer, read in place

class FrontRig {
public:
    explicit FrontRig(const FrontModelHeader& header = {}, bool bInit = true);
    ~FrontRig();
    FrontRig(const FrontRig&) = delete;
    FrontRig& operator=(const FrontRig&) = delete;

    // Runs the whole signal: through the ring in blocks of nBlock samples,
    // or in place for kFeedInPlace. Stops at 0x403, 0x40F, 0x411 or when
    // the front end fails (the result code is kept in rc).
    FrontRunResult Run(const std::vector<i16>& samples, size_t nBlock = kFeedInPlace);

    TestHost host;
    EsrObj* pObj = nullptr;
    EsrFront front{};
    u32 rcInit = 0;  // EsrFrontInit's result
    u32 rc = 0;      // the last step's result above 1, else 0
    u32 nResets = 0; // search resets the front end asked for in the last run
};
