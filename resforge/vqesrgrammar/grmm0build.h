#pragma once
// The command-word lexicon builder: turns the command text of one
// command-word file into a GrmM0Lexicon, the prefix tree of the commands'
// tied-state sequences. The grammar stage calls GrmM0Build twice per
// grammar, first without an output buffer to learn the size, then with a
// buffer of that size; each call does all the work again inside the
// caller's work area.
//
// Phones come from one of three sources: by default from the recogniser
// engine's state-list session, which drives the text front end; with
// -Dictionary from a pronunciation dictionary; with -bWordModel the whole
// command is one model unit. Phones become states through the decision
// tree (grmm0statelst.h). The engine object and its session are made in
// every mode and destroyed when the pass ends.

#include "resforge/buildrecord.h"
#include "resforge/vqcommon/vqrespack.h"
#include "resforge/vqesrgrammar/grmm0result.h"

#include <vector>

inline constexpr u32 kGrmM0MinWorkBytes = 102400;     // smallest work area accepted
inline constexpr u32 kGrmM0WorkBytes = 4096000;       // the work area the grammar stage passes
inline constexpr u32 kGrmM0BlockBytes = 3072000;      // the builder's block inside the work area
inline constexpr u32 kGrmM0UnusedBytes = 512000;      // taken from the block and never used
inline constexpr u32 kGrmM0CmdBufferChars = 255;      // each of the two command buffers
inline constexpr u32 kGrmM0PhoneBufferBytes = 255;    // the phone-id buffer
inline constexpr i32 kGrmM0CmdLimitChars = 200;       // a command of 200 characters or more fails
inline constexpr i32 kGrmM0TextMaxChars = 128;        // longer commands are analysed from their first 128
inline constexpr u32 kGrmM0SizeRoom = 4;              // added to every size handed out: room to align to 4

// The identifier block of the program's data resource, found by this id.
inline constexpr u8 kGrmM0IdBlockGuid[16] = {0x96, 0x37, 0x5B, 0xE5, 0x65, 0x31, 0xB7, 0x49,
                                             0x82, 0xDB, 0x4B, 0x30, 0x0A, 0x59, 0x3B, 0xD4};

// One dictionary line.
// The largest dictionary read. Its entries have no count limit; 1 GiB is far
// above any pronunciation dictionary (the CMU one is a few MB) and refuses a
// device such as /dev/zero or a wrong file before memory runs out.
inline constexpr u64 kGrmM0DictMaxBytes = u64{1} << 30;
inline constexpr u32 kGrmM0DictWordChars = 40;   // word characters, terminator included
inline constexpr u32 kGrmM0DictMaxPhones = 40;
inline constexpr u32 kGrmM0DictPhoneBytes = 20;  // phone name bytes, terminator included
struct GrmM0DictEntry {
    u16 szWord[kGrmM0DictWordChars];                      // the word, UTF-16, zero-terminated
    u32 nPhoneNum;                                        // phones that follow
    u32 aPhone[kGrmM0DictMaxPhones];                      // mono-HMM indexes
    char szPhone[kGrmM0DictMaxPhones][kGrmM0DictPhoneBytes]; // their names, system code page
};

struct GrmM0Dict {
    std::vector<GrmM0DictEntry> entries;
};

// The recogniser engine as the builder uses it. The caller hands it in: the
// grammar stage passes the build engine of resforge/buildengine.h, tests
// their own.
struct GrmM0EngineOps {
    // A new engine object for building that reads its data files of type 1
    // from szInputDir (empty: the current directory), or null when none can
    // be made.
    void* (*lpfnCreate)(const char* szInputDir);
    // Opens the state-list session; 0 on success.
    u32 (*lpfnBeginStateLst)(void* pEngine);
    // Phone ids of one command: UTF-16LE text of nTextBytes bytes; *pnIds In:
    // the buffer's capacity, Out: the id count; *pbMore Out: another
    // pronunciation follows. 0 on success.
    u32 (*lpfnGetStateLstFromText)(void* pEngine, const u16* pText, i16 nTextBytes, u32 bNewInput, u8* pIds,
                                   i16* pnIds, u32* pbMore);
    // Closes the session; 0 on success.
    u32 (*lpfnEndStateLst)(void* pEngine);
    // Ends the object and everything it holds.
    void (*lpfnDestroy)(void* pEngine);
};

// Builds the lexicon of pText (In: the commands, each followed by pSep, code
// page nCodePage; the grammar stage passes CR LF and 1200). Without an
// output (pOut null) it computes the size into *pnSize and returns 3; with
// one of *pnSize bytes (In) it writes the lexicon at pOut rounded up to a
// multiple of 4, stores its size in *pnSize (Out) and returns 0. Every size
// handed out is the lexicon's plus kGrmM0SizeRoom. pWork (nWorkSize bytes,
// at least kGrmM0MinWorkBytes) is the pass's only memory besides the engine
// and the dictionary. pConfigs must describe exactly one pack holding the
// program's data resource. *pBuild (In) gives the mode (dictionary or
// whole-word), the LOG directory of the pass logs, the state names and the
// silence state; pOps (In) is the engine of the default mode's phones.
// Other results: see grmm0result.h.
[[nodiscard]] GrmM0Result GrmM0Build(u8* pOut, u32* pnSize, void* pWork, u32 nWorkSize, const u16* pText,
                                     u32 nWordModelNum, const void* pWordModelSet, const u16* pSep, u16 nCodePage,
                                     const vqResPackConfig* pConfigs, u32 nConfigNum, const u8* pDTree,
                                     const u8* pFixModel, const BuildRecord* pBuild, const GrmM0EngineOps* pOps);

// Loads the UTF-16LE dictionary at szPath into *pDict (Out): per non-empty
// line a word, then its phone names, each of which must be one of the
// model's phones in build ("sil" stands for "~sil"). Returns -1, or 0
// after the message.
i32 GrmM0LoadDict(const char* szPath, const BuildRecord& build, GrmM0Dict* pDict);

// Index of the phone of build named exactly szName, or -1.
i32 GrmM0FindModelPhone(const BuildRecord& build, const char* szName);

// The whole-word unit of a command: the text (nBytes bytes of UTF-16LE), in
// the system code page, must equal a phone name of build. Returns 0 with its
// index in *pIndex and *pbFound set, or 10.
GrmM0Result GrmM0LookupWordModel(const BuildRecord& build, const u16* pText, u32 nBytes, u8* pIndex, u16* pbFound);
