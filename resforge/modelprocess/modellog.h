#pragma once
// Model logs and name tables. After the model is read and converted, the
// model stage writes the state and phone names as C source (StateName.log,
// MonoHMMName.log, UTF-16LE), the packed Gaussians (GaussInfo.log) and a
// summary (ModelInfo.Log) into the LOG directory. The two name logs also
// build the name tables that the tree reader and the lexicon builder look
// names up in, and find the garbage phone.

#include "resforge/globals.h"

struct FixedHMMSet;
struct ProductRes;

// Built by WriteStateNameLog: every state name, 250 bytes each, in state order.
extern char** g_ppStateName;
// The state count less one for each of the last two states named "~sil" or
// "~~Newfiller" (without regard to case): the states tree leaves may name.
extern u32 g_nStateNameNum;
// Built by WriteMonoHMMNameLog: every phone name, 250 bytes each, in phone order.
extern char** g_ppMonoHMMName;
extern u32 g_nMonoHMMNum;
// Index of the phone named exactly "garbage", 0 when there is none.
extern u32 g_nGarbagePhoneId;

// Builds g_ppStateName and g_nStateNameNum from *pFixed (In), then writes
// szName ("StateName.log") in the LOG directory szLogDir. A log that cannot
// be written is reported ("Can't build %s!") and the tables stay built.
void WriteStateNameLog(const char* szLogDir, const char* szName, const FixedHMMSet* pFixed);

// Builds g_ppMonoHMMName, g_nMonoHMMNum, the copy g_ppMonoHMMNameCopy and
// g_nGarbagePhoneId from *pFixed (In), then writes szName ("MonoHMMName.log")
// in the LOG directory szLogDir. The garbage phone is found whether or not
// the log can be written.
void WriteMonoHMMNameLog(const char* szLogDir, const char* szName, const FixedHMMSet* pFixed);

// Writes "GaussInfo.log" (narrow text) in szLogDir from the pool of *pRes
// (In). Nothing is reported when it cannot be written.
void WriteGaussInfoLog(const char* szLogDir, const ProductRes* pRes);

// Writes "ModelInfo.Log" (UTF-16LE) in szLogDir from *pFixed (In); reports
// a file that cannot be created.
void WriteModelInfoLog(const char* szLogDir, const FixedHMMSet* pFixed);

// The directory the model logs go to: szLogDir (In), or the current
// directory when it is null or empty.
const char* ModelLogDir(const char* szLogDir);
