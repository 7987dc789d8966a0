#pragma once
// The engine's built-in grammar resources, written by engineres for one
// model from the description data/zeto/zetores.txt (built into the program
// as "zetores.txt"):
//   "vqNumb.vrf"  the number grammar ZetoNumb: a GrmGrammar (see
//                 vqesrkernel/grmgrm.h) of M nodes, start 0, inner nodes 1
//                 to M - 2 of kind 2 with empty names, each holding at byte
//                 52 the checksum of its lexicon, final M - 1. Its lexicons
//                 (unnamed GrmLexicons) follow the nodes; nodes 0, 1, ..
//                 hold their byte offsets from the grammar's start in the
//                 syntax-ID field, in order, the list ending at the first 0.
//   "vqFM.vrf",   one unnamed GrmLexicon each, stamped with the checksums
//   "vqAM.vrf"    the grammar engine matches them by (kZetoFMCrc, kZetoAMCrc).
// All are engine data files of type 1 with their payload checksum, model
// type and 8000 in every header. The words' states come from the engine's
// own text-to-state path (front end, then the state tree), so the files fit
// the model whose "vqStateTree.vrf" is beside them.

#include "common/vqtypes.h"

#include <string>
#include <string_view>
#include <vector>

struct ZetoWord {
    u32 nId;
    std::u16string text;
};

// An inner node of the number grammar; links are node numbers, 0 for none.
struct ZetoNode {
    u32 nLexicon;  // index into ZetoSpec::numbLexicons
    bool bEnd;     // a number ends here
    u32 nNext, nAlt;
};

struct ZetoBand {
    std::string szFile;
    u32 nCrc;
    u32 nFirst, nLast, nStep;
    u32 nScale;  // 1: the ID read as a number; 10: the ID in tenths
};

struct ZetoSpec {
    std::u16string aDigit[10];
    std::u16string szTen, szHundred, szThousand, szPoint;
    std::vector<std::string> numbLabels;                // the lexicons' labels
    std::vector<std::vector<ZetoWord>> numbLexicons;    // their words
    std::vector<ZetoNode> numbNodes;                    // inner nodes 1 to M - 2
    std::vector<ZetoBand> bands;
};

inline constexpr u32 kZetoNumbMaxNodes = 256;

// Reads the description text (UTF-8). Every line is checked: known keyword,
// numbers in range, links inside the grammar and never to node 1 (a splice
// cannot map them), no cycle, every reading and at most 7 lexicons, each
// used; readings and every band word made of them are at most 128
// characters, a lexicon word's length. Returns false with *pError naming the line otherwise.
bool ParseZetoSpec(std::string_view text, ZetoSpec* pSpec, std::string* pError);

// The Mandarin reading of n (0 to 9999) in the description's syllables:
// 10 to 19 without a leading "一", one "零" for each run of inner zeros,
// none at the end (1080 "一千零八十", 1602 "一千六百零二").
std::u16string ReadNumber(const ZetoSpec& spec, u32 n);

// The words of a band lexicon, in ID order.
std::vector<ZetoWord> BandWords(const ZetoSpec& spec, const ZetoBand& band);

// The checksum of a number lexicon: CalcCheckSum over each word's UTF-16
// bytes and then its 4-byte ID, little-endian, in order.
u32 WordsChecksum(const std::vector<ZetoWord>& words);

// Lays out the number grammar for nModelType: header, M zero words, the
// nodes of spec.numbNodes between a start and a final node, then the
// lexicon blobs (each a whole unnamed lexicon, its checksum at byte 56)
// in the order of spec.numbLexicons.
std::vector<u8> LayNumbGrammar(const ZetoSpec& spec, const std::vector<std::vector<u8>>& blobs, u32 nModelType);

// Builds the three resources with the engine over the state tree in
// szDir and writes them there as data files (each complete or not at all).
// Only model type 1 has them: other types write nothing and return true.
// Returns false with *pError set when a word has no pronunciation, the
// engine fails (its log lines follow in *pError) or a file cannot be
// written. *pWritten receives the paths written.
bool WriteZetoResources(const ZetoSpec& spec, const std::string& szDir, u32 nModelType,
                        std::vector<std::string>* pWritten, std::string* pError);

// The description built into the program.
std::string_view BuiltinZetoSpecText();
