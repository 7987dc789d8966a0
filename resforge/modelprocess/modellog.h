#pragma once
// Model logs and name tables. After the model is read and converted, the
// model stage writes the state and phone names as C source (StateName.log,
// MonoHMMName.log, UTF-16LE), the packed Gaussians (GaussInfo.log) and a
// summary (ModelInfo.Log) into the LOG directory. The two name logs also
// build the name tables that the tree reader and the lexicon builder look
// names up in, and find the garbage phone.

#include "resforge/globals.h"

#include <vector>

struct FixedHMMSet;
struct ProductRes;

// Backing of a table of fixed-size, zero-terminated names: the bytes and one
// pointer per name into them. The pointers stay valid while the store lives
// and is not filled again.
struct NameStore {
    std::vector<char> bytes;  // nBytes per name
    std::vector<char*> ptrs;  // one per name
};

// Points pStore (Out, replaced) at nCount zeroed slots of nBytes each and
// returns the pointer table.
char** NameStoreReset(NameStore* pStore, size_t nCount, size_t nBytes);

// The model's name tables, which the name logs and the tree reader build
// and the tree reader and the lexicon builder look names up in. The tables
// point into the record's own stores, so the record is not copied.
struct ModelNames {
    ModelNames() = default;
    ModelNames(const ModelNames&) = delete;
    ModelNames& operator=(const ModelNames&) = delete;

    char** ppStateName = nullptr;       // every state name, kModelNameBytes each, in state order
    u32 nStateNameNum = 0;              // the state count less one for each of the last two states named
                                        // "~sil" or "~~Newfiller" (any case): the states tree leaves may name
    char** ppMonoHMMName = nullptr;     // every phone name, kModelNameBytes each, in phone order
    u32 nMonoHMMNum = 0;                // entries of ppMonoHMMName and ppMonoHMMNameCopy
    char** ppMonoHMMNameCopy = nullptr; // a copy of ppMonoHMMName, read by the fuzzy-phone table
    u32 nGarbagePhoneId = 0;            // index of the phone named exactly "garbage", 0 when there is none
    char** rgRootName = nullptr;        // the tree root names, kRootNameBytes each, in file order
    u32 nRootNum = 0;                   // entries of rgRootName
    char** ppQuesName = nullptr;        // the question names, kQuesNameBytes each, in question order

    NameStore stateNames, monoNames, monoNameCopies, rootNames, quesNames; // the stores behind the tables
};

// Builds ppStateName and nStateNameNum of *pNames (Out) from *pFixed (In),
// then writes szName ("StateName.log") in the LOG directory szLogDir. A log
// that cannot be written is reported ("Can't build %s!") and the tables stay
// built.
void WriteStateNameLog(const char* szLogDir, const char* szName, const FixedHMMSet* pFixed, ModelNames* pNames);

// Builds ppMonoHMMName, nMonoHMMNum, the copy ppMonoHMMNameCopy and
// nGarbagePhoneId of *pNames (Out) from *pFixed (In), then writes szName
// ("MonoHMMName.log") in the LOG directory szLogDir. The garbage phone is
// found whether or not the log can be written.
void WriteMonoHMMNameLog(const char* szLogDir, const char* szName, const FixedHMMSet* pFixed, ModelNames* pNames);

// Writes "GaussInfo.log" (narrow text) in szLogDir from the pool of *pRes
// (In). Nothing is reported when it cannot be written.
void WriteGaussInfoLog(const char* szLogDir, const ProductRes* pRes);

// Writes "ModelInfo.Log" (UTF-16LE) in szLogDir from *pFixed (In); reports
// a file that cannot be created.
void WriteModelInfoLog(const char* szLogDir, const FixedHMMSet* pFixed);

// The directory the model logs go to: szLogDir (In), or the current
// directory when it is null or empty.
const char* ModelLogDir(const char* szLogDir);
