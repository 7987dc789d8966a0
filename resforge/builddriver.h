#pragma once
// The build driver: runs the steps of a build in their fixed order and
// stops at the first that fails. It owns the build's record (buildrecord.h)
// and hands it to each step. Every step returns -1 for success and 0 for
// failure and prints its own messages; the driver adds a line for each of
// the five pipeline stages and the start and end times.

#include "resforge/cmdfile.h"
#include "resforge/configfile.h"
#include "resforge/buildrecord.h"

// One per command-word file; filled by the grammar stage.
struct LexiconDesc {
    u32 nID;              // grammar identifier (the FileDesc ID)
    u32 nDataSize;        // size in bytes of pData
    CmdDesc* pCmdDesc;    // the CmdDesc records inside pData
    u16 nCmdNum;          // command count
    u16 nNodeNum;         // node count of the grammar's network, set by the conversion
    u16* pCmdWord;        // one zeroed u16 per command, not used further
    u8* pData;            // lexicon block then CmdDesc records; the network after conversion
    u32 nMinSpeechLenMS;
    u32 nMaxSpeechLenMS;
};

// Runs a whole build with the given arguments in a record of its own.
// Returns the process exit status: 0 after a build that succeeded or after
// printing the usage, 1 when a step failed.
int ResforgeMain(int argc, char** argv);

// Runs the build of ResforgeMain in *pBuild (In/Out): a new record, whose
// key wait and clock the caller may have replaced. Returns as ResforgeMain.
int ResforgeBuild(int argc, char** argv, BuildRecord* pBuild);

// Allocates nFileNum zeroed LexiconDesc records into *ppLexiconDesc (Out) and
// sets the build's constants in *pBuild (the resource file name and
// fVarCoefb, which the model stage needs). Returns -1; returns 0 after a
// message when there is no command-word file or no memory.
i32 InitBuild(BuildRecord* pBuild, LexiconDesc** ppLexiconDesc, u32 nFileNum);

// Prints the largest grammar's node count and RAM need, then frees every
// grammar block, both descriptor arrays and the pruned model (each may be null).
void ReportAndFree(u32 nFileNum, LexiconDesc* pLexiconDesc, FileDesc* pFileDesc, u8* pNewModel);

// Frees the grammar blocks and the LexiconDesc array without a report (the
// clean-up of a build that stopped).
void FreeLexiconDesc(u32 nFileNum, LexiconDesc* pLexiconDesc);
