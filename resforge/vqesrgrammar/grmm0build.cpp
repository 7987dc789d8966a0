#include "resforge/vqesrgrammar/grmm0build.h"

#include "common/vqbyteorder.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/fsname.h"
#include "resforge/console.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/textio.h"
#include "resforge/vqcommon/vqheap.h"
#include "resforge/vqcommon/vqres.h"
#include "resforge/vqcommon/vqresgroup.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"
#include "resforge/vqesrgrammar/grmm0phonename.h"
#include "resforge/vqesrgrammar/grmm0reader.h"
#include "resforge/vqesrgrammar/grmm0statelst.h"
#include "resforge/widelog.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The front end's phones are mapped into the model's only when the build
// has neither a dictionary nor a whole-word model.
u32 isDefaultMode(const BuildRecord& build) { return build.szDictFile[0] == 0 && build.bWordModel == 0; }

// The builder's record, zero-filled from the tool heap at the start of a pass.
struct Builder {
    GrmM0Reader reader;       // command text reader
    GrmM0Lex lex;             // lexicon tree
    u8* pAllocPos;            // sub-allocator: next free byte of the block
    u8* pAllocEnd;            // sub-allocator: end of the block
    vqRes* pIdStream;         // stream over the identifier block's entry
    vqResStreamGroup* pGroup; // stream group over the packs
    vqResPack* pPacks;        // one pack per configuration
    u32 nPackNum;
    u16* pDictCmd;            // dictionary-mode command buffer, 255 characters
    u16* pCmd;                // default-mode command buffer, 255 characters
    i32 nCmdLen;              // characters of the current command
    u8* pIds;                 // phone-id buffer, 255 bytes
    u16 nIdNum;
    u16* pStates;             // state buffer, 1,275 states
    u16 nStateNum;
    u16 nCmdIndex;            // index of the next word, counted over non-empty commands
    const u8* pTable1;        // the identifier block's two tables (kept, not read)
    const u8* pTable2;
    vqHeapHolder* pHolder;    // the tool heap over the work area
    const BuildRecord* pBuild;   // modes, LOG directory, state names and silence state of the build
    const GrmM0EngineOps* pOps;  // the engine that turns command text into phones
};

// " (<file> line <n>)" for command nCmd (from 0) of the grammar being built,
// or "" when the build record does not say where its commands come from.
std::string cmdWhere(const Builder* b, i32 nCmd)
{
    const CmdOrigin* pOrigin = b->pBuild->pCmdOrigin;
    if (!pOrigin || nCmd < 0 || static_cast<size_t>(nCmd) >= pOrigin->lines.size()) return {};
    return AnsiFormat(" (%s line %d)", pOrigin->szFile.c_str(), pOrigin->lines[static_cast<size_t>(nCmd)]);
}

// The line that follows a message of the text mode about command nCmd
// (from 0): where the command is, as "  command 2 (cmd.txt line 3)"; nothing
// when the build does not know.
void printCmdWhere(const Builder* b, i32 nCmd)
{
    const std::string szWhere = cmdWhere(b, nCmd);
    if (!szWhere.empty()) ConPrintf("  command %d%s\r\n", nCmd + 1, szWhere.c_str());
}

// Leaves the reason of a failure that has no message of its own for the
// grammar stage, which prints it after its failure line.
void noteFailure(const Builder* b, const std::string& szNote)
{
    if (b->pBuild->pCmdOrigin) b->pBuild->pCmdOrigin->szNote = szNote;
}

// A command the text reader refused for its length.
void noteTooLong(const Builder* b, i32 nCmd)
{
    noteFailure(b, AnsiFormat("Error:command %d%s is longer than %d characters, the most a command may have!\r\n",
                              nCmd + 1, cmdWhere(b, nCmd).c_str(), kGrmM0CmdMaxChars));
}

// The lexicon refused a command (nCmd from 0) or, with nCmd -1, the tree of
// all of them.
void noteLexFull(const Builder* b, i32 nCmd)
{
    const std::string szAt =
        nCmd < 0 ? std::string("the lexicon tree") : AnsiFormat("command %d%s", nCmd + 1, cmdWhere(b, nCmd).c_str());
    noteFailure(b, AnsiFormat("Error:the grammar is full at %s: a grammar holds at most %u commands and %u nodes, "
                              "a command at most %u tied states!\r\n",
                              szAt.c_str(), kGrmM0LexMaxWords, kGrmM0LexMaxNodes, kGrmM0LexMaxFrames));
}

// A command of the text mode that got no tied state: the model has none of
// the phones the text front end gave it, or no trees for them (a model made
// for dictionary or whole-word builds). The first such command is named.
void noteNoStates(const Builder* b, i32 nCmd, const std::string& szCmd)
{
    if (b->pBuild->pCmdOrigin && !b->pBuild->pCmdOrigin->szNote.empty()) return;
    noteFailure(b, AnsiFormat("Error:command %d%s [%s] has no tied state: the model lacks the phones or the decision "
                              "trees its text needs (its phones are in ~CmdByPhone.log); build with a model that has "
                              "them, or with -Dictionary or -bWordModel\r\n",
                              nCmd + 1, cmdWhere(b, nCmd).c_str(), szCmd.c_str()));
}

// Takes n bytes (rounded up to 4) from the block; null when they do not fit.
u8* take(Builder* b, u32 n)
{
    const u32 r = (n + 3u) & ~3u;
    if (r < n || static_cast<size_t>(b->pAllocEnd - b->pAllocPos) < r) return nullptr;
    u8* p = b->pAllocPos;
    b->pAllocPos += r;
    return p;
}

bool equalsNoCase(const u16* pText, i32 nLen, const char* szAscii)
{
    const i32 n = static_cast<i32>(strlen(szAscii));
    if (nLen != n) return false;
    for (i32 i = 0; i < n; i++) {
        u16 c = pText[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<u16>(c - 'A' + 'a');
        if (c != static_cast<u8>(szAscii[i])) return false;
    }
    return true;
}

// True when the zero-terminated szWord holds exactly the n units at p. A
// mismatch stops the walk first, so szWord is never read past its end.
bool sameWord(const u16* szWord, const u16* p, size_t n)
{
    size_t i = 0;
    while (i < n && szWord[i] == p[i]) i++;
    return i == n && szWord[n] == 0;
}

std::string ansi(const u16* p, size_t n) { return platform::Utf16ToAnsi(ToU16String(p, n)); }

// The three per-pass logs, opened inside the LOG directory. The two with a
// byte-order mark are written all in UTF-16LE; ~IngoreCmd.log is text in
// the system code page.
struct PassLogs {
    WideLog splitter;
    WideLog ignore;
    WideLog byPhone;

    void open(const char* szLogDir)
    {
        platform::DirGuard inLog(szLogDir[0] ? szLogDir : ".");
        (void)splitter.Open("~SplitterCmd.log");
        (void)ignore.Open("~IngoreCmd.log", false);
        (void)byPhone.Open("~CmdByPhone.log");
    }
    // A log that could not be written is left out; the build goes on.
    void close()
    {
        (void)splitter.Close();
        (void)ignore.Close();
        (void)byPhone.Close();
    }
};

void logStateNames(WideLog* pLog, const BuildRecord& build, const u16* pStates, u16 n, const char* szFormat)
{
    for (u16 i = 0; i < n; i++) {
        const char* szName = pStates[i] < build.nModelStateNum ? build.ppModelStateName[pStates[i]] : "?";
        pLog->Printf(szFormat, szName);
    }
}

// The engine object and its state-list session of one pass.
struct PassEngine {
    const GrmM0EngineOps* pOps = nullptr;
    void* pEngine = nullptr;
    bool bSession = false;

    // Creates the object and opens the session; false when either fails.
    bool open(const GrmM0EngineOps* pEngineOps, const char* szInputDir)
    {
        pOps = pEngineOps;
        if (!pOps) return false;
        pEngine = pOps->lpfnCreate(szInputDir);
        if (!pEngine) return false;
        if (pOps->lpfnBeginStateLst(pEngine) != 0) return false;
        bSession = true;
        return true;
    }
    // Closes the session; its result.
    u32 end()
    {
        if (!bSession) return 0;
        bSession = false;
        return pOps->lpfnEndStateLst(pEngine);
    }
    // The build's engine objects are ended with their pass, so memory does
    // not grow with the number of command-word files.
    ~PassEngine()
    {
        (void)end();
        if (pEngine) pOps->lpfnDestroy(pEngine);
    }
};

GrmM0Result init(Builder* b, u8* pBlock, const vqResPackConfig* pConfigs, u32 nConfigNum)
{
    b->pAllocPos = pBlock;
    b->pAllocEnd = pBlock + kGrmM0BlockBytes;
    b->pDictCmd = reinterpret_cast<u16*>(take(b, kGrmM0CmdBufferChars * 2));
    b->pCmd = reinterpret_cast<u16*>(take(b, kGrmM0CmdBufferChars * 2));
    b->pIds = take(b, kGrmM0PhoneBufferBytes);
    b->pStates = reinterpret_cast<u16*>(take(b, kGrmM0StateBufferStates * 2));
    if (!b->pDictCmd || !b->pCmd || !b->pIds || !b->pStates) return kGrmM0OutOfMemory;
    GrmM0Result rc = GrmM0ReaderInit(&b->reader);
    if (rc != 0) return rc;
    u8* pUnused = take(b, kGrmM0UnusedBytes);
    u8* pLexArea = take(b, kGrmM0LexAreaBytes);
    if (!pUnused || !pLexArea) return kGrmM0OutOfMemory;

    b->pPacks = static_cast<vqResPack*>(vqHeap_Alloc(b->pHolder->pHeap, nConfigNum * sizeof(vqResPack)));
    if (!b->pPacks) return kGrmM0OutOfMemory;
    b->nPackNum = nConfigNum;
    for (u32 i = 0; i < nConfigNum; i++) vqResPack_Init(&b->pPacks[i], &pConfigs[i]);
    b->pGroup = vqResStreamGroup_Open(b->pHolder, b->pPacks, nConfigNum);
    if (!b->pGroup) return kGrmM0BadPack;
    vqResID id;
    memcpy(&id, kGrmM0IdBlockGuid, sizeof id);
    b->pIdStream = vqResStreamGroup_Find(b->pHolder, b->pGroup, &id);
    if (!b->pIdStream) return kGrmM0InvArg;

    // The block starts with its own size and holds two tables at the offsets
    // of its third and fourth words; it must hold at least those four words.
    const u32 nBlock = vqRes_ReadU32(b->pIdStream);
    if (vqRes_Status(b->pIdStream) != 0 || nBlock < 16) return kGrmM0InvArg;
    u8* pIdBlock = take(b, nBlock);
    if (!pIdBlock) return kGrmM0OutOfMemory;
    vqWrU32Le(pIdBlock, nBlock);
    vqRes_ReadBytes(b->pIdStream, pIdBlock + 4, nBlock - 4);
    if (vqRes_Status(b->pIdStream) != 0) return kGrmM0InvArg;
    const u32 nTable1 = vqRdU32Le(pIdBlock + 8), nTable2 = vqRdU32Le(pIdBlock + 12);
    if (nTable1 > nBlock || nTable2 > nBlock) return kGrmM0InvArg;
    b->pTable1 = pIdBlock + nTable1;
    b->pTable2 = pIdBlock + nTable2;
    return GrmM0LexInit(&b->lex, pLexArea, kGrmM0LexAreaBytes, pIdBlock);
}

void uninit(Builder* b)
{
    if (b->pIdStream) vqRes_Destroy(b->pHolder, b->pIdStream);
    if (b->pGroup) vqResStreamGroup_Close(b->pHolder, b->pGroup);
    if (b->pPacks) vqHeap_Free(b->pHolder->pHeap, b->pPacks, b->nPackNum * sizeof(vqResPack));
    b->pIdStream = nullptr;
    b->pGroup = nullptr;
    b->pPacks = nullptr;
}

// Writes the finished lexicon (both modes' last step).
GrmM0Result finish(Builder* b, u8* pOut, u32* pnSize, u32 nWordNum)
{
    u32 nLex = 0;
    GrmM0Result rc = GrmM0LexGetSize(&b->lex, &nLex);
    if (rc == kGrmM0LexFull) noteLexFull(b, -1);
    if (rc != 0) return rc;
    if (!pOut) {
        *pnSize = nLex;
        return kGrmM0SizeComputed;
    }
    u8* pAligned = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(pOut) + 3) & ~uintptr_t{3});
    const u32 nRoom = *pnSize - static_cast<u32>(pAligned - pOut);
    if (nLex > nRoom) return kGrmM0OutOfMemory;
    *pnSize = nLex;
    memset(pAligned, 0, nLex);
    rc = GrmM0LexWrite(&b->lex, pAligned, nLex);
    if (rc != 0) return rc;
    vqWrU32Le(pAligned + kLexHdrWordNumAt, nWordNum);
    return kGrmM0Ok;
}

GrmM0Result buildByTts(Builder* b, u8* pOut, u32* pnSize, const u8* pDTree, const u16* pText, const u16* pSep,
                       u16 nCodePage)
{
    PassEngine engine;
    if (!engine.open(b->pOps, b->pBuild->szInputDir)) return kGrmM0CmdFailed;
    GrmM0Result rc = GrmM0ReaderOpen(&b->reader, pText, pSep, nCodePage);
    if (rc != 0) return rc;
    PassLogs logs;
    logs.open(b->pBuild->szLogDir);

    u16 text[kGrmM0TextMaxChars];
    u32 nFailed = 0;
    for (;;) {
        rc = GrmM0ReaderNext(&b->reader, b->pCmd, &b->nCmdLen);
        if (rc == kGrmM0EndOfText) break;
        if (rc == kGrmM0CmdTooLong) noteTooLong(b, b->nCmdIndex);
        if (rc != 0) return rc;
        const u16* pCmd = b->pCmd;
        const i32 nLen = b->nCmdLen;
        logs.splitter.Printf("ID =%3d,\t\t", b->nCmdIndex);
        logs.splitter.Write(ToU16String(pCmd, static_cast<size_t>(nLen)) + u"\r\n");
        if (nLen == 0) continue;

        if (b->nPackNum > 0) b->pPacks[0].bLocked = 0;
        if (nLen >= kGrmM0CmdLimitChars) {
            noteFailure(b, AnsiFormat("Error:command %d%s has %d characters; the front end reads at most %d!\r\n",
                                      b->nCmdIndex + 1, cmdWhere(b, b->nCmdIndex).c_str(), nLen,
                                      kGrmM0CmdLimitChars - 1));
            return kGrmM0CmdFailed;
        }
        const i32 nTextLen = nLen > kGrmM0TextMaxChars ? kGrmM0TextMaxChars : nLen;
        memcpy(text, pCmd, static_cast<size_t>(nTextLen) * 2);
        const std::string szCmd = ansi(pCmd, static_cast<size_t>(nLen));

        bool bSil = false;
        b->nIdNum = 0;
        if (b->pBuild->bWordModel != 0) {
            u16 bFound = 0;
            if (GrmM0LookupWordModel(*b->pBuild, text, static_cast<u32>(nTextLen) * 2, b->pIds, &bFound) != 0) {
                noteFailure(b, AnsiFormat("Error:whole-word model: command %d [%s]%s has no model of that name "
                                          "in MODELS.final!\r\n",
                                          b->nCmdIndex + 1, szCmd.c_str(), cmdWhere(b, b->nCmdIndex).c_str()));
                return kGrmM0CmdFailed;
            }
            b->nIdNum = 1;
        } else if (equalsNoCase(pCmd, nLen, "garbage")) {
            b->pIds[0] = static_cast<u8>(b->pBuild->nGarbagePhoneId);
            b->nIdNum = 1;
        } else if (equalsNoCase(pCmd, nLen, "sil")) {
            bSil = true;
        } else {
            i16 nIds = static_cast<i16>(kGrmM0PhoneBufferBytes);
            u32 bMore = 0;
            // A command the front end cannot pronounce fails the pass, naming
            // the command, so no stale phone ids are ever built.
            if (engine.pOps->lpfnGetStateLstFromText(engine.pEngine, text, static_cast<i16>(nTextLen * 2), 0xFFFFFFFF,
                                                     b->pIds, &nIds, &bMore) != 0) {
                ConPrintf("Error:调用TTS获取发音序列失败.第%d条命令词[%s]\r\n", b->nCmdIndex + 1, szCmd.c_str());
                printCmdWhere(b, b->nCmdIndex);
                return kGrmM0CmdFailed;
            }
            b->nIdNum = static_cast<u16>(nIds);
        }

        logs.byPhone.Write(ToU16String(pCmd, static_cast<size_t>(nLen)));
        logs.byPhone.Printf("    [ID=%d]\r\n", b->nCmdIndex);
        logs.byPhone.Printf("\tTTSPhoneList: ");
        if (b->pBuild->bWordModel != 0) {
            logs.byPhone.Printf("整词建模:\t%s\r\n", szCmd.c_str());
        } else if (bSil) {
            logs.byPhone.Printf("sil  \r\n");
        } else if (b->nIdNum == 1 && b->pIds[0] == b->pBuild->nGarbagePhoneId && equalsNoCase(pCmd, nLen, "garbage")) {
            logs.byPhone.Printf("garbage  \r\n");
        } else {
            for (u16 i = 0; i < b->nIdNum; i++)
                if (b->pIds[i] != kTtsPhoneEndOfWord && b->pIds[i] < kGrmM0PhoneNameNum)
                    logs.byPhone.Printf("%s  ", g_szEsrPhoneName[b->pIds[i]].data());
            logs.byPhone.Printf("\r\n");
        }

        if (!bSil && b->nIdNum == 0) {
            ConPrintf("Error:调用TTS获取发音序列失败.第%d条命令词[%s]\r\n", b->nCmdIndex + 1, szCmd.c_str());
            printCmdWhere(b, b->nCmdIndex);
            nFailed++;
            b->nCmdIndex++;
            continue;
        }
        if (bSil) {
            b->pStates[0] = b->pBuild->nSilStateId;
            b->nStateNum = 1;
        } else {
            u16 nStates = kGrmM0StateBufferStates;
            u8 bZero = 0;
            rc = GrmM0GetStateLst(pDTree, b->pIds, b->nIdNum, b->pStates, &nStates, &bZero, 0, isDefaultMode(*b->pBuild),
                                  b->pBuild->nGarbagePhoneId);
            if (rc != 0) return rc;
            b->nStateNum = nStates;
            if (nStates == 0) {
                nFailed++;
                noteNoStates(b, b->nCmdIndex, szCmd);
            }
            if (pOut && bZero) {
                ConPrintf("Error:获取[%s]部分发音失败,请确认模型是否支持!!\r\n", szCmd.c_str());
                printCmdWhere(b, b->nCmdIndex);
                logs.ignore.PrintfAnsi("Error:获取[%s]部分发音失败,请确认模型是否支持!\r\n", szCmd.c_str());
                return kGrmM0CmdFailed;
            }
        }
        logs.byPhone.Printf("\tAfterDTree,StateList:   ");
        logStateNames(&logs.byPhone, *b->pBuild, b->pStates, b->nStateNum, "%13s  ");
        logs.byPhone.Printf("\r\n\r\n");
        if (b->nStateNum > 0) {
            rc = GrmM0LexAddOne(&b->lex, b->pStates, b->nStateNum, b->nCmdIndex);
            if (rc == kGrmM0LexFull) noteLexFull(b, b->nCmdIndex);
            if (rc != 0) return rc;
        }
        b->nCmdIndex++;
    }
    logs.close();
    if (engine.end() != 0 || nFailed > 0) return kGrmM0CmdFailed;
    return finish(b, pOut, pnSize, static_cast<u32>(b->nCmdIndex) - nFailed);
}

GrmM0Result buildByDict(Builder* b, u8* pOut, u32* pnSize, const u8* pDTree, const u16* pText, const u16* pSep,
                        u16 nCodePage)
{
    if (!pOut) ConPrintf("!!!!!!查词典方式获取发音序列!!!!!!\n");
    PassEngine engine;
    if (!engine.open(b->pOps, b->pBuild->szInputDir)) return kGrmM0CmdFailed;
    if (!pOut) ConPrintf("Parser dict:%s\r\n", platform::ConsoleName(b->pBuild->szDictFile).c_str());
    GrmM0Dict dict;
    if (!GrmM0LoadDict(b->pBuild->szDictFile, *b->pBuild, &dict)) return kGrmM0CmdFailed;
    GrmM0Result rc = GrmM0ReaderOpen(&b->reader, pText, pSep, nCodePage);
    if (rc != 0) return rc;
    PassLogs logs;
    logs.open(b->pBuild->szLogDir);

    u32 nMissing = 0;
    u32 nCmdNumber = 0; // non-empty commands, from 1
    for (;;) {
        rc = GrmM0ReaderNext(&b->reader, b->pDictCmd, &b->nCmdLen);
        if (rc == kGrmM0EndOfText) break;
        if (rc == kGrmM0CmdTooLong) noteTooLong(b, static_cast<i32>(nCmdNumber));
        if (rc != 0) return rc;
        const i32 nLen = b->nCmdLen;
        const u16* pCmd = b->pDictCmd;
        logs.splitter.Printf("ID =%3d,\t\t", b->nCmdIndex);
        logs.splitter.Write(ToU16String(pCmd, static_cast<size_t>(nLen)) + u"\r\n");
        if (nLen == 0) continue;
        nCmdNumber++;
        logs.byPhone.Write(ToU16String(pCmd, static_cast<size_t>(nLen)));

        // Split at blanks; look every word up, or take the garbage unit.
        b->nIdNum = 0;
        u32 nWordPos = 0;
        bool bOverflow = false;
        for (i32 i = 0; i < nLen;) {
            while (i < nLen && pCmd[i] == ' ') i++;
            const i32 start = i;
            while (i < nLen && pCmd[i] != ' ') i++;
            if (i == start) continue;
            nWordPos++;
            const std::u16string word = ToU16String(pCmd + start, static_cast<size_t>(i - start));
            if (word.find(u"garbage") != std::u16string::npos) {
                b->pIds[0] = static_cast<u8>(b->pBuild->nGarbagePhoneId);
                b->nIdNum = 1;
                continue;
            }
            const GrmM0DictEntry* pEntry = nullptr;
            for (const GrmM0DictEntry& e : dict.entries)
                if (sameWord(e.szWord, pCmd + start, static_cast<size_t>(i - start))) {
                    pEntry = &e;
                    break;
                }
            if (!pEntry) {
                if (pOut) return kGrmM0CmdFailed;
                ConPrintf("Error:在大辞典里找不到第%d条命令词的第%d个字\r\n", static_cast<int>(nCmdNumber),
                          static_cast<int>(nWordPos));
                ConPrintf("  the word [%s] of command [%s]%s is not in the dictionary %s\r\n",
                          ansi(pCmd + start, static_cast<size_t>(i - start)).c_str(),
                          ansi(pCmd, static_cast<size_t>(nLen)).c_str(),
                          cmdWhere(b, static_cast<i32>(nCmdNumber) - 1).c_str(),
                          platform::ConsoleName(b->pBuild->szDictFile).c_str());
                nMissing++;
                continue;
            }
            for (u32 k = 0; k < pEntry->nPhoneNum; k++) {
                if (b->nIdNum >= kGrmM0PhoneBufferBytes) {
                    bOverflow = true;
                    break;
                }
                b->pIds[b->nIdNum++] = static_cast<u8>(pEntry->aPhone[k]);
            }
        }
        // A pronunciation longer than the phone buffer cannot be built: the
        // command fails rather than being cut.
        if (bOverflow) {
            ConPrintf("Error:第%d条命令词的发音超过%d个音素!\r\n", static_cast<int>(nCmdNumber),
                      static_cast<int>(kGrmM0PhoneBufferBytes));
            ConPrintf("  command [%s]%s: a command may have at most %d phones\r\n",
                      ansi(pCmd, static_cast<size_t>(nLen)).c_str(),
                      cmdWhere(b, static_cast<i32>(nCmdNumber) - 1).c_str(), static_cast<int>(kGrmM0PhoneBufferBytes));
            return kGrmM0CmdFailed;
        }

        u16 nStates = kGrmM0StateBufferStates;
        u8 bZero = 0;
        b->nStateNum = 0;
        if (b->nIdNum > 0) {
            rc = GrmM0GetStateLst(pDTree, b->pIds, b->nIdNum, b->pStates, &nStates, &bZero, 0, isDefaultMode(*b->pBuild),
                                  b->pBuild->nGarbagePhoneId);
            if (rc != 0) return rc;
            b->nStateNum = nStates;
        }
        logs.byPhone.Printf("\r\nPhoneLst:");
        for (u16 i = 0; i < b->nIdNum; i++)
            logs.byPhone.Printf("%s ", b->pIds[i] < b->pBuild->nMonoHMMNum ? b->pBuild->ppMonoHMMName[b->pIds[i]] : "?");
        logs.byPhone.Printf("\r\nStateLst:");
        logStateNames(&logs.byPhone, *b->pBuild, b->pStates, b->nStateNum, "%s ");
        logs.byPhone.Printf("\r\n\r\n");
        if (b->nStateNum == 0) {
            // A command without states would be left out of the lexicon and
            // every later command would take its record: refuse it instead.
            if (nMissing == 0) {
                ConPrintf("Error:第%d条命令词[%s]在模型里没有状态!\r\n", static_cast<int>(nCmdNumber),
                          ansi(pCmd, static_cast<size_t>(nLen)).c_str());
                return kGrmM0CmdFailed;
            }
            continue;
        }
        rc = GrmM0LexAddOne(&b->lex, b->pStates, b->nStateNum, b->nCmdIndex);
        if (rc == kGrmM0LexFull) noteLexFull(b, static_cast<i32>(nCmdNumber) - 1);
        if (rc != 0) return rc;
        b->nCmdIndex++;
    }
    if (!pOut && nMissing > 0) return kGrmM0DictMissing;
    logs.close();
    (void)engine.end();
    return finish(b, pOut, pnSize, b->nCmdIndex);
}

// After a line of the dictionary was refused: when the file is not UTF-16LE
// text, that is the likely cause, and the user is told which encodings a
// dictionary may have. 8-bit text (GBK, UTF-8) has no NUL byte in its first
// block, where UTF-16LE text of Latin phone names has many; a UTF-16BE file
// starts with FE FF.
void warnDictEncoding(std::string_view bytes, const char* szPath)
{
    const std::string_view head = bytes.substr(0, 4096);
    const bool bBigEndian = head.size() >= 2 && head[0] == '\xFE' && head[1] == '\xFF';
    const bool bLittleMark = head.size() >= 2 && head[0] == '\xFF' && head[1] == '\xFE';
    if (!bBigEndian && (bLittleMark || head.find('\0') != std::string_view::npos)) return;
    ConPrintf("  the dictionary %s is %s; a dictionary must be UTF-16LE text, with or without the byte-order "
              "mark FF FE\r\n",
              szPath, bBigEndian ? "UTF-16BE" : "8-bit text (GBK or UTF-8)");
}

} // namespace

i32 GrmM0FindModelPhone(const BuildRecord& build, const char* szName)
{
    for (u32 i = 0; i < build.nMonoHMMNum; i++)
        if (strcmp(build.ppMonoHMMName[i], szName) == 0) return static_cast<i32>(i);
    return -1;
}

GrmM0Result GrmM0LookupWordModel(const BuildRecord& build, const u16* pText, u32 nBytes, u8* pIndex, u16* pbFound)
{
    *pbFound = 0;
    const std::string name = ansi(pText, nBytes / 2);
    const i32 i = GrmM0FindModelPhone(build, name.c_str());
    if (i < 0 || i > 0xFF) return kGrmM0CmdFailed;
    *pIndex = static_cast<u8>(i);
    *pbFound = 1;
    return kGrmM0Ok;
}

i32 GrmM0LoadDict(const char* szPath, const BuildRecord& build, GrmM0Dict* pDict)
{
    pDict->entries.clear();
    TextLineReader reader(TextLineReader::Utf16Le);
    const std::string szShown = platform::ConsoleName(szPath);
    if (!reader.Open(szPath, kGrmM0DictMaxBytes, "a dictionary")) {
        ConPrintf("Warning:open dict file %s failed!\n", szShown.c_str());
        // The build cannot go on without it, whatever the line above says.
        ConPrintf("Error:the dictionary %s (-Dictionary) cannot be opened: %s\r\n", szShown.c_str(),
                  reader.OpenReason().c_str());
        return 0;
    }
    u16 line[1024];
    bool bFirst = true;
    i32 rc = -1;
    int nLine = 0;
    while (rc != 0 && reader.ReadLine(line, 1024) == 0) {
        nLine++;
        if (bFirst && line[0] == 0xFEFF) line[0] = ' ';
        TrimLineW(line);
        if (line[0] == 0) continue;
        bFirst = false;
        // The word runs to the first blank, or to the first tab when the line
        // has no blank.
        size_t n = 0;
        while (line[n] != 0) n++;
        size_t wordEnd = 0;
        while (wordEnd < n && line[wordEnd] != ' ') wordEnd++;
        if (wordEnd == n) {
            wordEnd = 0;
            while (wordEnd < n && line[wordEnd] != '\t') wordEnd++;
        }
        GrmM0DictEntry e{};
        if (wordEnd >= kGrmM0DictWordChars) {
            ConPrintf("Error:dictionary %s line %d: the word is longer than %d characters!\r\n", szShown.c_str(), nLine,
                      static_cast<int>(kGrmM0DictWordChars - 1));
            warnDictEncoding(reader.Bytes(), szShown.c_str());
            rc = 0;
            break;
        }
        memcpy(e.szWord, line, wordEnd * 2);
        for (size_t i = wordEnd; i < n;) {
            while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
            const size_t start = i;
            while (i < n && line[i] != ' ' && line[i] != '\t') i++;
            if (i == start) continue;
            std::string name = ansi(line + start, i - start);
            if (name.size() >= kGrmM0DictPhoneBytes) name.resize(kGrmM0DictPhoneBytes - 1);
            if (name == "sil") name = "~sil";
            const i32 p = GrmM0FindModelPhone(build, name.c_str());
            if (p < 0) {
                ConPrintf("Error:can't find phone \"%s\" in model file.\n", name.c_str());
                ConPrintf("  dictionary %s line %d, word [%s]\r\n", szShown.c_str(), nLine,
                          ansi(line, wordEnd).c_str());
                warnDictEncoding(reader.Bytes(), szShown.c_str());
                rc = 0;
                break;
            }
            if (e.nPhoneNum >= kGrmM0DictMaxPhones) {
                ConPrintf("overflow.\n");
                ConPrintf("Error:dictionary %s line %d: the word [%s] has more than %d phones!\r\n", szShown.c_str(),
                          nLine, ansi(line, wordEnd).c_str(), static_cast<int>(kGrmM0DictMaxPhones));
                rc = 0;
                break;
            }
            e.aPhone[e.nPhoneNum] = static_cast<u32>(p);
            memcpy(e.szPhone[e.nPhoneNum], name.c_str(), name.size() + 1);
            e.nPhoneNum++;
        }
        if (rc != 0) pDict->entries.push_back(e);
    }
    if (rc == 0) pDict->entries.clear();
    return rc;
}

GrmM0Result GrmM0Build(u8* pOut, u32* pnSize, void* pWork, u32 nWorkSize, const u16* pText, u32, const void*,
                       const u16* pSep, u16 nCodePage, const vqResPackConfig* pConfigs, u32 nConfigNum,
                       const u8* pDTree, const u8* pFixModel, const BuildRecord* pBuild,
                       const GrmM0EngineOps* pOps)
{
    if (!pText || !pWork || !pConfigs || !pDTree || !pFixModel || !pnSize || !pBuild || !pOps) return kGrmM0InvArg;
    if (nConfigNum != 1) return kGrmM0BadPack;
    if (nWorkSize < kGrmM0MinWorkBytes) return kGrmM0OutOfMemory;
    for (u32 i = 0; i < nConfigNum; i++)
        if (vqResPack_CheckConfig(&pConfigs[i]) == 0) return kGrmM0BadPack;

    vqHeapHolder* pHolder = nullptr;
    if (vqHeapHolder_Create(&pHolder, pWork, nWorkSize) != 0) return kGrmM0OutOfMemory;
    vqHeap* pHeap = pHolder->pHeap;
    auto* b = static_cast<Builder*>(vqHeap_Alloc(pHeap, sizeof(Builder)));
    u8* pBlock = b ? static_cast<u8*>(vqHeap_Alloc(pHeap, kGrmM0BlockBytes)) : nullptr;
    GrmM0Result rc = kGrmM0OutOfMemory;
    if (b && pBlock) {
        memset(b, 0, sizeof *b);
        b->pHolder = pHolder;
        b->pBuild = pBuild;
        b->pOps = pOps;
        rc = init(b, pBlock, pConfigs, nConfigNum);
        if (rc == 0)
            rc = pBuild->szDictFile[0] != 0 ? buildByDict(b, pOut, pnSize, pDTree, pText, pSep, nCodePage)
                                            : buildByTts(b, pOut, pnSize, pDTree, pText, pSep, nCodePage);
        uninit(b);
    }
    *pnSize += kGrmM0SizeRoom;
    if (pBlock) vqHeap_Free(pHeap, pBlock, kGrmM0BlockBytes);
    if (b) vqHeap_Free(pHeap, b, sizeof(Builder));
    vqHeapHolder_Destroy(pHolder);
    return rc;
}
