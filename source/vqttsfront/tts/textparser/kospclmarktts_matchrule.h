#pragma once
// The special-mark rule program and its actions. The program
// (SpecialMarkRules, a resource of the front end's image) is a forest of
// test trees over the tokens of the normaliser's window; the matcher walks
// it depth first in place and keeps the action list of the first node that
// reaches the highest score; each action then sends one segment to the
// mixed synthesizer.
//
// Program layout (u16 values in the resource's byte order):
//   0  u16 version (2)   2  u16 unused   4  u8 rule count N   5  N nodes
// Node: byte 0 = (token index + 1) << 4 | test; byte 1 = mode << 4 | flags
// (8 children, 4 operand, 2 result); byte 2 unused; then, by flag, u8 child
// count + u16 first child, u16 operand, u8 score + u16 action list.
// Text operand: u8 length, bytes. Action list: u8 length (at most 30),
// action bytes (high nibble the action, low nibble its argument).

#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"

struct SpecialMarkNormaliser;

// {81221AFA-A316-40F4-826C-F2AEC87FE800}
inline constexpr vqResID SpecialMarkRulesId = {
    0x81221AFA, 0xA316, 0x40F4, {0x82, 0x6C, 0xF2, 0xAE, 0xC8, 0x7F, 0xE8, 0x00}};

inline constexpr u16 kRuleVersion = 2;
inline constexpr u32 kRuleHeaderBytes = 5;
inline constexpr u32 kRuleCountAt = 4;
inline constexpr u32 kRuleNodeBytes = 3;          // without its optional groups
inline constexpr u8 kRuleFlagChildren = 8;
inline constexpr u8 kRuleFlagOperand = 4;
inline constexpr u8 kRuleFlagResult = 2;
inline constexpr u32 kRuleMaxDepth = 32;          // deepest nesting the load check accepts
inline constexpr u32 kRuleActionCount = 13;       // actions 0 to 12
inline constexpr u32 kRuleUpperCaseBytes = 32;    // longest token test 10 upper-cases

// --- Load check ---

// Checks the nBytes of program at p (In; u16 values little-endian when
// bLittleEndian is nonzero) once, so that matching and running never leave
// it: version 2; every node, child group, operand and action list inside
// the program; no node reached twice (which also rules out cycles); nesting
// at most kRuleMaxDepth; action lists of at most 30 bytes whose actions are
// 0 to 12 and whose inline bytes stay inside the list. pVisited (Out) is
// scratch of (nBytes + 7) / 8 bytes. Returns 0 or vqErr_InvResource.
[[nodiscard]] u32 SpecialMarkRules_Check(const u8* p, u32 nBytes, u32 bLittleEndian, u8* pVisited);

// --- Matching ---

// Indexes the top-level nodes of the normaliser's program (checked whole by
// SpecialMarkRules_Check): where each starts and the token classes its own
// test may pass, so that a match steps over the nodes that fail at once.
void SpecialMarkRules_IndexRoots(SpecialMarkNormaliser* pNorm);

// Clears the best score, consumed count and action offset, then matches the
// top-level nodes against the normaliser's window.
void SpecialMarkRules_Match(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);

// Tests the node at nOffset with the deepest token index so far and, when
// it matches, its children. Returns the node's size.
[[nodiscard]] u16 SpecialMarkRules_MatchNode(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u16 nOffset,
                                             u8 nDeepest);

// -1 when token i is a unit abbreviation of UnitTable (its reading is then
// stored in the normaliser), else 0.
[[nodiscard]] i32 SpecialMarkRules_FindUnit(SpecialMarkNormaliser* pNorm, u32 i);

// Text comparison by mode: 1 token inside operand, 2 operand inside token,
// 3 equal, 7 token contains one of the "`"-separated items, 8 not equal,
// 15 contains none of them; empty items match nothing. Other modes: 0.
[[nodiscard]] i32 SpecialMarkRules_CompareText(u8 nMode, const u8* pToken, u32 nToken, const u8* pOperand,
                                               u32 nOperand);

// Number comparison by mode: 4 <, 5 >, 6 =, 8 !=; 1 true, 0 false.
[[nodiscard]] i32 SpecialMarkRules_CompareNumber(u8 nMode, u16 nValue, u16 nOperand);

// --- Actions ---

// Runs one action at pAction (In) with nLeft bytes of its list from there
// on, sending its segment; returns the bytes it occupies (at least 1).
// Actions whose token is not in the window, or whose text would be empty,
// send nothing.
using RuleAction = u32 (*)(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pAction, u32 nLeft);
extern const RuleAction RuleActionTable[kRuleActionCount];

// Runs the n action bytes at pList (In) in order.
void SpecialMarkRules_RunActions(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const u8* pList, u32 n);
