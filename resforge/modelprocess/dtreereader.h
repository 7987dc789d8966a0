#pragma once
// Reader of TREE.final, the state-tying decision trees of the model set in
// HTK's text form, into DTInfo: the phone questions as bitmaps over the
// model's phones, the tree nodes in the six-byte DTreeNode form, and per
// phone where its trees start and how many there are. Writes the root and
// question names as C source into the LOG directory. Looks names up in the
// tables that the model logs build (ppMonoHMMName, ppStateName of
// ModelNames) and adds the root and question names to them.
//
// Accepted form: question lines "QS 'NAME' { "pat","pat",... }" (left-context
// names L_, CEL_, CNL_, ENL_ with patterns "phone-*"; right-context names R_,
// CER_, CNR_, ENR_ with patterns "*+phone"), then per tree a root line
// "phone[k]" followed either by a line holding only a quoted state name (a single
// leaf) or by "{", node lines "num 'QUESTION' no yes" (num 0, -1, -2, ...;
// a child is a quoted state or -k for node -k of the same tree) and "}".
// The trees of one phone come one after another in state order.

#include "resforge/globals.h"
#include "resforge/modelprocess/modellog.h"

#include <array>
#include <vector>

inline constexpr u32 kQuesBitmapBytes = 23;        // one bit per phone: phones 0..183
inline constexpr u32 kQuesNameBytes = 50;          // question names and node tokens: 49 characters
inline constexpr u32 kRootNameBytes = 250;         // root names
inline constexpr u32 kMaxTreeNodes = 32767;        // node indexes are negated into i16 children
inline constexpr u16 kQuesLeftBit = 0x8000;        // question field: ask about the left neighbour

// One tree node, 6 bytes in the vqDTree image.
struct DTreeNode {
    u16 nQues;   // 0 for a leaf; else question index + 1, with kQuesLeftBit for a left-context question
    i16 nNo;     // "no" child: >= 0 a state index, -n continue at node n
    i16 nYes;    // "yes" child, same coding; a leaf holds its state in both
};

struct DTInfo {
    std::vector<DTreeNode> nodes;     // roots 0..R-1 in file order, then the other nodes in file order
    std::vector<u8> quesBitmap;       // kQuesBitmapBytes per question: bit p%8 of byte p/8 for phone p
    std::vector<std::array<char, kQuesNameBytes>> quesNames; // question names, zero-terminated
    u32 nNodeNum = 0;                 // nodes.size()
    u32 nQuesNum = 0;                 // question count
    std::vector<u16> rootStart;       // per phone: node of its first tree (0 without trees)
    std::vector<u16> stateCount;      // per phone: its number of trees (emitting states)
    std::vector<u16> fuzzyPhone;      // per phone: its fuzzy partner; empty unless BuildFuzzyPhoneTable ran
};

// Reads szPath (In) into *pInfo (Out, replaced) with the phone and state
// names of *pNames (In/Out: the root and question names are added), writes
// RootName.log and QuesName.log into the LOG directory szLogDir, and builds
// the per-phone tables. Returns -1; returns 0 after a
// message naming the file, the line and the offending name for a file that
// cannot be read or does not fit the model.
i32 ReadDecisionTree(const char* szPath, DTInfo* pInfo, const char* szLogDir, ModelNames* pNames);

// The parsing step of ReadDecisionTree: nodes, bitmaps, and the root and
// question names of *pNames (In/Out).
i32 ParseTreeFile(const char* szPath, DTInfo* pInfo, ModelNames* pNames);

// Fills one entry per phone (Out, names.nMonoHMMNum each): the node of the
// phone's first tree and its number of trees, from the root names of names
// (a root belongs to a phone when its name is the phone's name followed by
// "["). A phone without trees gets 0 and 0. Returns -1; returns 0 after a message when a
// phone's trees are not consecutive or not in increasing state order, or a
// root names no phone.
i32 BuildRootTables(const ModelNames& names, u16* pRootStart, u16* pStateCount);

// Writes the root names as C source into szName in the LOG directory
// szLogDir. Returns -1, or 0 after "Error: Can not Build [%s]".
i32 WriteRootNameLog(const char* szLogDir, const char* szName, char** ppRootName, u32 nCount);

// Writes the question names ppQuesName (pInfo->nQuesNum of them) as C
// source into szName in the LOG directory szLogDir. Returns -1; 0 without questions or when the file cannot be written.
i32 WriteQuesNameLog(const char* szLogDir, const char* szName, const DTInfo* pInfo, char** ppQuesName);

// Index of the first of nCount names in ppTable equal to szName (byte
// comparison), -1 when there is none.
i16 FindStringIndex(const char* szName, char** ppTable, i16 nCount);
