#pragma once
// The grammar stage: every command-word file of the configuration becomes
// one grammar block. Its commands are read into command text and CmdDesc
// records, the lexicon builder makes the prefix tree of their states, the
// thresholds go to ~Thresh.log, and the block (the lexicon followed by the
// CmdDesc records) is stored in the grammar's LexiconDesc.

#include "resforge/builddriver.h"

inline constexpr int kResTextId = 119; // the program's data resource, type "RES_TEXT"

// Builds the lexicon of one grammar from pText (In: commands, each followed
// by CR LF) over the program's data resource. On success hands out the
// malloc'd lexicon (*ppBlock, owned by the caller) and its size with the
// builder's 4 bytes of alignment room (*pnSize) and returns -1; otherwise
// prints the message and returns 0. The model image, the decision tree, the
// modes and the engine come from build.
i32 BuildGrammar(const BuildRecord& build, void** ppBlock, u32* pnSize, const u16* pText, u32 nWordModelNum,
                 const void* pWordModelSet);

// The data resource's read callback: copies nSize bytes from pUser + nOffset.
void* ReadResTextCallback(void* pUser, void* pDst, u32 nOffset, u32 nSize);
