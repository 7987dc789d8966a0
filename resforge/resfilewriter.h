#pragma once
// Resource file writer, the last stage of a build: vqResource.vrf holds a
// header (GrmMdlHdr) with the kernel parameters and a table of the grammars,
// the grammar blocks in device form (resforge/grmconvert.h) and the pruned
// acoustic model (resforge/prunemodel.h). On request the first command-word
// file's text goes in front of it (resforge/cmdtext.h) and the same bytes
// are written as C source (resforge/carray.h). The file is read back and its
// checksum checked before it replaces an older one.

#include "resforge/builddriver.h"

// GrmMdlHdr, little-endian, 96 + 20 x n bytes for n grammars:
//   offset size field
//        0    4 header size: 96 + 20 x n
//        4    4 version 1016
//        8    4 checksum sum (CalcCheckSum16 over everything after the header)
//       12    4 checksum count: 16-bit words summed
//       16    4 magic 0x20131230
//       20    4 offset of the model block from the header's start, in 16-bit words
//       24    4 size of the model block in bytes
//       28   64 KernelParams: 32 x i16
//       92    4 grammar count n
//       96 20xn GrmMdlEntry per grammar, in configuration order
// GrmMdlEntry:
//   offset size field
//        0    4 grammar ID
//        4    4 MaxSpeechLenMS / 10
//        8    4 MinSpeechLenMS / 10 + 40
//       12    4 offset of the grammar block from the header's start, in 16-bit words
//       16    4 size of the grammar block in 16-bit words
inline constexpr u32 kMdlHdrSizeAt = 0, kMdlHdrVersionAt = 4, kMdlHdrSumAt = 8, kMdlHdrCountAt = 12;
inline constexpr u32 kMdlHdrMagicAt = 16, kMdlHdrModelAt = 20, kMdlHdrModelSizeAt = 24, kMdlHdrKernelParamsAt = 28;
inline constexpr u32 kMdlHdrGrmNumAt = 92, kMdlHdrEntriesAt = 96;
inline constexpr u32 kMdlKernelParamNum = 32;
static_assert(kMdlHdrKernelParamsAt + 2 * kMdlKernelParamNum == kMdlHdrGrmNumAt);
static_assert(kMdlHdrGrmNumAt + 4 == kMdlHdrEntriesAt);
inline constexpr u32 kMdlEntryIdAt = 0, kMdlEntryMaxAt = 4, kMdlEntryMinAt = 8, kMdlEntryOffsetAt = 12;
inline constexpr u32 kMdlEntrySizeAt = 16, kMdlEntryBytes = 20;
static_assert(kMdlEntrySizeAt + 4 == kMdlEntryBytes);
inline constexpr u32 kGrmMdlVersion = 1016;
inline constexpr u32 kGrmMdlMagic = 0x20131230;
inline constexpr u32 kMdlBlockAlign = 4;   // every block is followed by zeros up to a multiple of 4 of its size

// vqResource.vrf, in order:
//   1. with -MscMini 1 on the first configuration line: the decimal length L
//      of the command text, a line feed, the L bytes of the text;
//   2. the GrmMdlHdr (its offsets count from here, so the text shifts nothing);
//   3. each grammar block, padded;
//   4. the model image in its stored form, padded: its four block offsets
//      halved to 16-bit words and its own checksum computed again.
inline constexpr u32 kCmdTextLengthScanBytes = 16;   // the line feed after L lies within these

// The bytes of a GrmMdlHdr of nFileNum grammars.
constexpr u32 GrmMdlHdrBytes(u32 nFileNum) { return kMdlHdrEntriesAt + kMdlEntryBytes * nFileNum; }

// Writes build.szResFileName in build.szOutputDir (the current directory
// when it is empty), with the kernel parameters build.pKernelParams, from the nFileNum converted grammars of pLexiconDesc (In), the
// pruned model pNewModel (In, nNewModelSize bytes, not changed) and the
// first FileDesc's MscMini, CCode and command-word file (pFileDesc may be
// null: neither). With CCode 1 also writes g_pGrmResBuf.c there. Returns -1
// once the file has been read back with a matching checksum and both files
// are in place. Returns 0 after a message otherwise: no grammar or model, a
// damaged block, no kernel parameters, an unreadable or empty command text,
// a file that cannot be written, or a read-back that does not match. Both files are written under temporary names; the C
// file is made from the checked resource file (its first line names the
// resource's cksum). Then the older C file and the older vqTagModel.vrf
// are removed, the resource file is put in place, and after it the
// voice-tag model that the model stage wrote (build.pTagModelOut) and the
// C file: a process killed between two of these steps leaves no file
// beside a resource it was not made with. After a failure before that an
// older vqResource.vrf, g_pGrmResBuf.c and vqTagModel.vrf keep their
// content. build.fnOutputStep is called after each step.
i32 WriteResourceFileToBin(const BuildRecord& build, LexiconDesc* pLexiconDesc, u32 nFileNum, u8* pNewModel,
                           u32 nNewModelSize, FileDesc* pFileDesc);

// Reads a written resource file szPath (In) back: finds the header (behind
// the command text when bMscMini), and runs CalcCheckSum16 over the words
// the header counts, which must be everything after it. Returns -1 when the
// sum matches the header's; 0 after a message naming szShownName (In) for a
// file that cannot be read, a missing or bad command text length, a file
// shorter or longer than its header says, or a sum that does not match.
i32 CheckResourceFile(const char* szPath, const char* szShownName, bool bMscMini);
