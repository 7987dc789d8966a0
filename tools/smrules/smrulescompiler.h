#pragma once
// The special-mark rule compiler: turns our readable rule source (UTF-8,
// named rules as indented trees of token tests, tests, modes and actions by
// name) into the binary rule program SpecialMarkRules (version 2) that the
// front end's normaliser matches in place.
//
// Source, one item per line; "#" starts a comment:
//
//   rule percent "50％"                      a rule and a text that fires it
//       t0 numeric                            a node: token index, test
//           t1 text is "％" => 30: say "百分之", join t0
//
// A node line is "t<k> <test> [<mode> <operand>] [=> <score>: <actions>]";
// a deeper indentation than the line above makes a child, at most
// kRuleMaxDepth levels deep (the front end refuses a deeper program). Tests: any,
// digits, symbol, letters, chinese, numeric, never, unit, text, prefix,
// upper, head [k], tail [k], length, value. Text modes: in, has, is,
// any-of, isnt, none-of (any-of and none-of take items separated by "`");
// number modes: <, >, =, !=. Actions: chinese tK, say "text", english tK,
// words "text", digits tK, number tK, amount tK, join tK..., symbol tK,
// symbol "x", unit, tail tK from N, cnumber tK.
//
// Layout written: header (u16 version 2, u16 0, u8 rule count), the
// top-level nodes back to back from offset 5, every sibling group back to
// back after them in breadth-first order, then the text operands and action
// lists, each stored once however many nodes use it.

#include "common/vqtypes.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace smrules {

// A source error: the message starts with "<file>:<line>: ".
struct CompileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One rule as the map file lists it: its name, the text that should fire
// it (GBK) and the action-list offsets of its scoring nodes.
struct RuleInfo {
    std::string name;
    std::string example;      // GBK bytes
    std::vector<u16> results; // action-list offsets of the rule's scoring nodes
};

struct Program {
    std::vector<u8> bytes;        // the SpecialMarkRules stream
    std::vector<RuleInfo> rules;  // in source order
};

// The largest rule source read. The program is at most 64 KiB (its offsets
// are 16-bit); its source, comments and all, stays far below 16 MiB.
inline constexpr u64 kMaxSourceBytes = u64{16} << 20;

// The bytes of the rule source at path. Throws CompileError naming the file
// when it cannot be read, is no regular file (a device such as /dev/zero,
// which would never end) or holds more than kMaxSourceBytes.
std::string ReadSource(const std::string& path);

// Compiles source (UTF-8 text) read from the file named fileName (used in
// messages). Throws CompileError for anything the format cannot hold or the
// normaliser would misread.
Program Compile(std::string_view source, const std::string& fileName);

// The map file: one line per rule, "<name> <example as GBK hex> <offsets,
// comma-separated, decimal>".
std::string FormatMap(const Program& program);

} // namespace smrules
