/*
 * Builds one grammar after another, each from its command text to a finished block in its
 * LexiconDesc. BuildGrammars runs the loop: it reads a file, lets the build record point at the
 * origin of its commands, calls BuildGrammar, writes the threshold log and packs lexicon and
 * records together. BuildGrammar runs the builder twice over the same input, once for the size and
 * once for the content. The decision tree in the build record is needed for each grammar, so it is
 * released only after the last one.
 */
#include "resforge/grammarstage.h"

#include "common/vqbyteorder.h"
#include "platform/builtinres.h"
#include "platform/dirs.h"
#include "platform/fsname.h"
#include "resforge/buildengine.h"
#include "resforge/cmdfile.h"
#include "resforge/console.h"
#include "resforge/stages.h"
#include "resforge/textio.h"
#include "resforge/vqesrgrammar/grmm0build.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"
#include "resforge/widelog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr u16 kCodePageUtf16 = 1200;
constexpr u16 kCmdSeparator[] = {'\r', '\n', 0};

// ~Thresh.log: each command's ID, threshold, text and prior score, in
// UTF-16LE with a byte-order mark.
bool writeThreshLog(const char* szLogDir, const u16* pText, const CmdDesc* pDesc, u16 nCmdNum)
{
    // An empty log directory means the current one. The log is opened by its bare name, so the
    // guard must stay in scope until the log is closed.
    platform::DirGuard inLog(szLogDir[0] ? szLogDir : ".");
    WideLog log;
    if (!inLog.ok() || !log.Open("~Thresh.log")) return false;
    const u16* p = pText;
    // Text and records run in step: command i of the text belongs to pDesc[i]. For "AB\r\nC\r\n"
    // the first pass stops at the CR after B and skips 2 characters to reach C. If the text ends
    // early, p stays on the terminator and the remaining records are logged with an empty Cmd.
    for (u16 i = 0; i < nCmdNum; i++) {
        const u16* pEnd = p;
        while (*pEnd != 0 && *pEnd != '\r') pEnd++;
        log.Printf("ID=%3d\tfThresh=%d\tCmd=", pDesc[i].nID, pDesc[i].fThresh);
        log.Write(ToU16String(p, static_cast<size_t>(pEnd - p)));
        log.Printf("\tnPriorScore=%d\t", pDesc[i].nPriorScore);
        // A command of another type gets no CmdType column.
        switch (pDesc[i].nCmdType) {
        case CmdType_Tag: log.Printf("CmdType=%s\t", "TagCmd\t"); break;
        case CmdType_Garbage: log.Printf("CmdType=%s\t", "GarbageCmd\t"); break;
        case CmdType_Sil: log.Printf("CmdType=%s\t", "SilCmd\t"); break;
        default: break;
        }
        log.Printf("\r\n");
        p = *pEnd == '\r' ? pEnd + 2 : pEnd;
    }
    return log.Close();
}

// With several grammars each keeps its logs under its own name.
void renameLogs(const char* szLogDir, u32 nID)
{
    platform::DirGuard inLog(szLogDir[0] ? szLogDir : ".");
    if (!inLog.ok()) return;
    // The next grammar writes its logs under the same plain names, so they must be moved away
    // first: ~Thresh.log of grammar 3 becomes ~Thresh_GrmID3.log.
    for (const char* szName : {"CmdByPhone", "SplitterCmd", "IngoreCmd", "Thresh"}) {
        char from[64], to[64];
        snprintf(from, sizeof from, "~%s.log", szName);
        snprintf(to, sizeof to, "~%s_GrmID%d.log", szName, static_cast<int>(nID));
        (void)rename(from, to); // a log that is missing is simply not renamed
    }
}

// What the lexicon builder left on a failed command, after the stage's line.
void printNote(const BuildRecord& build)
{
    if (build.pCmdOrigin && !build.pCmdOrigin->szNote.empty()) ConPrintf("%s", build.pCmdOrigin->szNote.c_str());
}

// Points the build record at the origin of the commands of one file for as
// long as its grammar is built.
class OriginScope {
public:
    // Keeps the previous pointer so that the destructor can put it back; the record must not go on
    // pointing at an origin that has gone out of scope.
    OriginScope(BuildRecord* pBuild, CmdOrigin* pOrigin) : m_pBuild(pBuild), m_pSaved(pBuild->pCmdOrigin)
    {
        pBuild->pCmdOrigin = pOrigin;
    }
    ~OriginScope() { m_pBuild->pCmdOrigin = m_pSaved; }
    // A copy would restore the saved pointer a second time, at a moment of its own.
    OriginScope(const OriginScope&) = delete;
    OriginScope& operator=(const OriginScope&) = delete;

private:
    BuildRecord* m_pBuild;
    CmdOrigin* m_pSaved;
};

} // namespace

void* ReadResTextCallback(void* pUser, void* pDst, u32 nOffset, u32 nSize)
{
    // Does no range check of its own; it relies on the size given in the pack's configuration.
    memcpy(pDst, static_cast<const u8*>(pUser) + nOffset, nSize);
    return pDst;
}

i32 BuildGrammar(const BuildRecord& build, void** ppBlock, u32* pnSize, const u16* pText, u32 nWordModelNum,
                 const void* pWordModelSet)
{
    *ppBlock = nullptr;
    *pnSize = 0;
    const platform::BuiltinResource* pRes = platform::FindBuiltinResource("RES_TEXT", kResTextId);
    if (!pRes) {
        ConPrintf("Error:the program's data resource RES_TEXT %d is missing!\r\n", kResTextId);
        return 0;
    }
    // The pack is given the resource's real size, so every read is checked.
    vqResPackConfig config{};
    // The cast only fits the type of pUser: the callback reads through it and does not write.
    config.pUser = const_cast<u8*>(pRes->pData);
    config.lpfnRead = ReadResTextCallback;
    config.nSize = static_cast<u32>(pRes->nSize);

    // A work buffer lent by the build record is used as it is and must hold kGrmM0WorkBytes. In
    // that case owned stays null, so only a buffer allocated here is freed on return.
    std::unique_ptr<void, FreeDeleter> owned(build.pGrammarWork ? nullptr : malloc(kGrmM0WorkBytes));
    void* const pWork = build.pGrammarWork ? build.pGrammarWork : owned.get();
    if (!pWork) {
        ConPrintf("Error:malloc %d size failed!\r\n", static_cast<int>(kGrmM0WorkBytes));
        return 0;
    }
    // The build engine unless the record names another (tests).
    const GrmM0EngineOps* pOps = build.pEngineOps ? build.pEngineOps : &g_tBuildEngineOps;
    u32 nSize = 0;
    // Drops the note of an earlier grammar, which printNote would otherwise show for a failure of
    // this one.
    if (build.pCmdOrigin) build.pCmdOrigin->szNote.clear();
    // Sizing pass: with a null output the expected result is kGrmM0SizeComputed, not kGrmM0Ok, and
    // nSize receives the bytes to allocate.
    GrmM0Result rc = GrmM0Build(nullptr, &nSize, pWork, kGrmM0WorkBytes, pText, nWordModelNum, pWordModelSet,
                                kCmdSeparator, kCodePageUtf16, &config, 1, build.pDTree, build.pFixModel, &build, pOps);
    if (rc != kGrmM0SizeComputed) {
        ConPrintf("BuildGrammar: calculate nGrammarSize failed!\r\n");
        printNote(build);
        return 0;
    }
    std::unique_ptr<void, FreeDeleter> block(calloc(1, nSize));
    if (!block) {
        ConPrintf("Error:malloc %d size failed!\r\n", static_cast<int>(nSize));
        return 0;
    }
    // Filling pass: the arguments after the output must match those of the sizing pass, or the
    // block allocated from nSize may not fit the grammar.
    rc = GrmM0Build(static_cast<u8*>(block.get()), &nSize, pWork, kGrmM0WorkBytes, pText, nWordModelNum,
                    pWordModelSet, kCmdSeparator, kCodePageUtf16, &config, 1, build.pDTree, build.pFixModel, &build,
                    pOps);
    if (rc != kGrmM0Ok) {
        ConPrintf("BuildGrammar: build grammar failed!\r\n");
        printNote(build);
        return 0;
    }
    *ppBlock = block.release();
    *pnSize = nSize;
    return -1;
}

// Returns -1 on success and 0 on failure. After a failure, descriptors filled by earlier rounds
// keep their blocks, and the decision tree stays in the build record.
i32 BuildGrammars(BuildRecord* pBuild, LexiconDesc* pLexiconDesc, FileDesc* pFileDesc, u32 nFileNum)
{
    if (!pBuild || !pLexiconDesc || !pFileDesc) return 0;
    for (u32 i = 0; i < nFileNum; i++) pFileDesc[i].bWordModel = pBuild->bWordModel;

    for (u32 i = 0; i < nFileNum; i++) {
        LexiconDesc& d = pLexiconDesc[i];
        u16* pText = nullptr;
        CmdDesc* pRecords = nullptr;
        u16 nCmdNum = 0;
        CmdOrigin origin;
        if (!ReadCmdFile(pFileDesc[i].szFile, &pText, &pRecords, pFileDesc[i].fThresh, &nCmdNum, &d.pCmdWord,
                         &origin.lines)) {
            return 0;
        }
        origin.szFile = platform::ConsoleName(pFileDesc[i].szFile);
        // Declared after origin, so it is destroyed first, on the early returns too, and the
        // record never points at a dead origin.
        OriginScope scope(pBuild, &origin);
        // Text and records are needed only within this round; the block below gets its own copy of
        // the records.
        std::unique_ptr<u16, FreeDeleter> text(pText);
        std::unique_ptr<CmdDesc, FreeDeleter> records(pRecords);

        void* pLex = nullptr;
        u32 nLexSize = 0;
        if (!BuildGrammar(*pBuild, &pLex, &nLexSize, pText, 0, nullptr)) {
            return 0;
        }
        std::unique_ptr<void, FreeDeleter> lex(pLex);
        if (!writeThreshLog(pBuild->szLogDir, pText, pRecords, nCmdNum)) {
            ConPrintf("Error:build ~Thresh.log failed!\r\n");
            return 0;
        }
        // Must follow writeThreshLog, which has just closed the ~Thresh.log to be renamed.
        if (nFileNum > 1) renameLogs(pBuild->szLogDir, static_cast<u32>(pFileDesc[i].nID));

        // The block: the lexicon (with its alignment room), then the CmdDesc
        // records, each four little-endian 16-bit fields.
        const u32 nBlock = nLexSize + static_cast<u32>(sizeof(CmdDesc)) * nCmdNum;
        auto* pBlock = static_cast<u8*>(calloc(1, nBlock));
        if (!pBlock) {
            ConPrintf("Error:malloc %d size failed!\r\n", static_cast<int>(nBlock));
            return 0;
        }
        memcpy(pBlock, lex.get(), nLexSize);
        u8* pOut = pBlock + nLexSize;
        // Writing field by field fixes the byte order whatever the host's. The casts keep the bits
        // of negative values: a threshold of -2 is stored as FE FF.
        for (u16 k = 0; k < nCmdNum; k++, pOut += sizeof(CmdDesc)) {
            vqWrU16Le(pOut + 0, pRecords[k].nID);
            vqWrU16Le(pOut + 2, static_cast<u16>(pRecords[k].fThresh));
            vqWrU16Le(pOut + 4, pRecords[k].nCmdType);
            vqWrU16Le(pOut + 6, static_cast<u16>(pRecords[k].nPriorScore));
        }
        // ConvertGrammarStructure finds the records through this header field. With a lexicon of
        // 1000 bytes and 3 commands of 8 bytes, the block has 1024 bytes and the field holds 1000.
        vqWrU32Le(pBlock + kLexHdrCmdDescAt, nLexSize);
        d.nID = static_cast<u32>(pFileDesc[i].nID);
        d.nDataSize = nBlock;
        // Points into pBlock, not at a block of its own: it must not be freed, and it has to be
        // set anew whenever pData is replaced.
        d.pCmdDesc = reinterpret_cast<CmdDesc*>(pBlock + nLexSize);
        d.nCmdNum = nCmdNum;
        // The descriptor now owns the block, which must stay a malloc-family one because the
        // conversion step releases it with free().
        d.pData = pBlock;
        d.nMinSpeechLenMS = static_cast<u32>(pFileDesc[i].nMinSpeechLenMS);
        d.nMaxSpeechLenMS = static_cast<u32>(pFileDesc[i].nMaxSpeechLenMS);
    }
    // No later step walks the decision tree.
    free(pBuild->pDTree);
    // Cleared so that a later free() of this field does nothing instead of freeing the tree twice.
    pBuild->pDTree = nullptr;
    pBuild->nDTreeSize = 0;
    return -1;
}
