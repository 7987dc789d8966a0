#pragma once
// The voice-tag model vqTagModel.vrf: a small acoustic model for
// user-recorded command words that holds one representative state per
// cluster of acoustically similar states, plus the silence, filler and
// tag-filler states. StateCluster runs at the end of reading the model (with
// -bVoiceTagEnable): distances, StateDist.log, clustering, cluster log.
// GetTagModelResource runs later in the model stage and writes the file into
// the output directory.

#include "resforge/buildrecord.h"

#include <memory>

struct FloatHMMSet;
struct FixedHMMSet;
struct StateClusterResult;
struct QuantShift;

// vqTagModel.vrf, little-endian:
//   offset size content
//        0  116 the resource header (GrmMdlHdr, below) with one entry
//      116  116 FixModelHdr, magic 0x20130503, its four offsets in 16-bit words
//               from the start of that header
//      232    - the FixGauss pool: the cluster centres in cluster order, then
//               "~sil", "~~Newfiller" and the tag fillers in model order
//
// The resource header of the file, 116 bytes:
//   offset size field
//        0    4 header size: 116
//        4    4 version 1016
//        8    4 checksum sum: 0 (not computed for this file)
//       12    4 checksum count: 0
//       16    4 magic 0x20131230
//       20    4 offset of the model block in 16-bit words: 58 (byte 116)
//       24    4 model block size in bytes: the pool alone, without the
//               116-byte FixModelHdr (vqResource.vrf counts the whole block;
//               the device reads this file's size this way)
//       28   64 KernelParams, 32 x i16
//       92    4 grammar count: 1
//       96   20 the entry of a grammar of 4000 ms at most and 200 ms at least,
//               with no grammar block:
//       96    4   ID 0
//      100    4   MaxSpeechLenMS / 10 = 400
//      104    4   MinSpeechLenMS / 10 + 40 = 60
//      108    4   grammar offset in 16-bit words: 58
//      112    4   grammar size: 0
inline constexpr u32 kTagHdrSizeAt = 0, kTagHdrVersionAt = 4, kTagHdrSumAt = 8, kTagHdrCountAt = 12;
inline constexpr u32 kTagHdrMagicAt = 16, kTagHdrModelAt = 20, kTagHdrModelSizeAt = 24, kTagHdrKernelAt = 28;
inline constexpr u32 kTagHdrGrmNumAt = 92, kTagHdrEntryAt = 96;
inline constexpr u32 kTagEntryIdAt = 0, kTagEntryMaxAt = 4, kTagEntryMinAt = 8, kTagEntryOffsetAt = 12;
inline constexpr u32 kTagEntrySizeAt = 16, kTagEntryBytes = 20;
inline constexpr u32 kTagHdrBytes = 116;
static_assert(kTagHdrEntryAt + kTagEntryBytes == kTagHdrBytes);
static_assert(kTagHdrKernelAt + 64 == kTagHdrGrmNumAt);
static_assert(kTagEntrySizeAt + 4 == kTagEntryBytes);

inline constexpr u32 kTagHdrVersion = 1016;
inline constexpr u32 kTagHdrMagic = 0x20131230;
inline constexpr u32 kTagEntryMaxSpeech = 4000 / 10;      // 400
inline constexpr u32 kTagEntryMinSpeech = 200 / 10 + 40;  // 60
inline constexpr char kTagModelFileName[] = "vqTagModel.vrf";
inline constexpr char kStateDistLogName[] = "StateDist.log";

// Measures the distances of the states of *pFloat (In; the matrix is kept in
// it), writes StateDist.log into the LOG directory szLogDir, reads it back,
// clusters the states into nClusters groups and writes the cluster log; *ppOut (Out) receives the
// result. The clustering starts from the runtime generator's first state, as
// in a fresh process. Returns -1; 0 after the failing step's message ("Cluster
// failed\r\n" when the clustering fails), with *ppOut null.
i32 StateCluster(FloatHMMSet* pFloat, u32 nClusters, const char* szLogDir,
                 std::shared_ptr<StateClusterResult>* ppOut);

// Writes vqTagModel.vrf for build.szOutputDir (the current directory when
// it is empty) from the cluster result of *pFixed (In), the model's scales
// quant (In) and the kernel parameters build.pKernelParams, under a
// temporary name: build.pTagModelOut (Out) holds it, and the resource
// writer puts it in place with vqResource.vrf (its Commit() does it alone).
// Returns -1 when the file was written; 0 without a cluster result, and 0
// after a message when the model lacks a special state or the file cannot be
// created (nothing half-written is left).
i32 GetTagModelResource(const FixedHMMSet* pFixed, const QuantShift& quant, BuildRecord& build);
