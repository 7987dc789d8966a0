// The grammar engine's lexicon calls: a named word list built word by word,
// its checksum, the checks for a stored copy and for voice-tag changes, and
// the per-word procedure that the grammar build shares.

#include "vqesrkernel/grmengine.h"

#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vqstring.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrphonename.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmlexicon.h"

// Words are gathered between GrmBeginLexicon and GrmEndLexicon in one growing buffer of packed
// entries, with a running checksum over the name, texts and ids beside it. GrmEndLexicon first
// uses that checksum to look for a stored lexicon that still holds, and only without one turns the
// entries into state sequences and has GrmLexBuild store the result. bBusy marks the list as open,
// so the calls must come in the order begin, add, end. The per-word procedure takes states from a
// callback if one is set, else from the pronunciation generator and the decision tree, and works
// in buffers of the engine, one word at a time.
static constexpr u16 kStateTreeFile[] = {'v', 'q', 'S', 't', 'a', 't', 'e', 'T', 'r', 'e', 'e', '.', 'v', 'r', 'f', 0};
// The least the entry buffer grows by, in bytes, so that short words do not cost a reallocation
// each.
static constexpr u32 kWordDescStep = 2048;
static constexpr u32 kWordDescHeader = 8;  // u32 ID, u16 code page, u16 text bytes

static UserSystemState* sysOf(GrmEngine* pThis) { return EsrSys(pThis->pSysObj); }

// Counts the 16-bit units before the terminating zero. There is no upper limit, so the name must
// be terminated.
static u32 nameUnits(const u16* sz)
{
    u32 n = 0;
    while (sz[n] != 0) ++n;
    return n;
}

// Returns all ones for a usable name and 0 for a null, empty, overlong or ill-formed one. The
// range 0x41 to 0x7A takes in both cases of letters and also the six characters between 'Z' and
// 'a', the underscore among them.
u32 GrmCheckName(const u16* szName)
{
    if (szName == nullptr) return 0;
    u32 n = 0;
    for (; szName[n] != 0; ++n) {
        const u16 c = szName[n];
        // The length is tested before the character, so at most kGrmLexMaxNameChars + 1 units are
        // read even from a very long name.
        if (n >= kGrmLexMaxNameChars || !((c >= '0' && c <= '9') || (c >= 0x41 && c <= 0x7A))) return 0;
    }
    return n == 0 ? 0 : 0xFFFFFFFFu;
}

// Drops the gathered entries. The counters must go to zero together with the pointer: a capacity
// of 0 is what makes the next GrmAddLexiconItemW allocate a buffer before it writes.
static void resetWords(GrmEngine* pThis)
{
    vqFree(sysOf(pThis), pThis->m_pLexWordDesc);
    pThis->m_pLexWordDesc = nullptr;
    pThis->nWordDescUsed = pThis->nWordDescTextBytes = pThis->nWordDescItems = pThis->nWordDescCapacity = 0;
}

// Opens a new word list. All checks come before the first change to the engine, so a refused call
// leaves an open list and its checksum as they were.
u32 GrmBeginLexicon(GrmEngine* pThis, const u16* szName, u32 nValue)
{
    if (pThis == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = sysOf(pThis);
    if (szName == nullptr) {
        vqLog(pSys, "EsrBeginLexicon: lpName is vqNull!\r\n");
        return vqErr_InvArg;
    }
    if (pThis->bBusy != 0) {
        vqLog(pSys, "EsrBeginLexicon: This function is reentered!\r\n");
        return vqErr_InvCall;
    }
    const u32 n = nameUnits(szName);
    if (n == 0 || n > kGrmLexMaxNameChars) {
        vqLog(pSys, "EsrBeginLexicon: Name is blank string or more than %d char!\n", static_cast<int>(kGrmLexMaxNameChars));
        return vqErr_InvName;
    }
    if (GrmCheckName(szName) == 0) {
        vqLog(pSys, "EsrBeginLexicon: Name isn't valid!\r\n");
        return vqErr_InvName;
    }
    // From here on a further begin is refused; GrmEndLexicon clears the mark on its way out,
    // whether the build succeeded or not.
    pThis->bBusy = 0xFFFFFFFFu;
    // Kept for the build: GrmAddWordToLex hands it on as nValue, and the generator gets its low 16
    // bits.
    pThis->nPassThrough = nValue;
    pThis->nLexCheckSum = pThis->nLexCheckCount = 0;
    // The whole name field is cleared first because the loop below copies the n characters without
    // their terminator.
    vqMemZero(pThis->szLexName, sizeof(pThis->szLexName));
    for (u32 i = 0; i < n; ++i) pThis->szLexName[i] = szName[i];
    // The checksum starts with the name, so equal word lists under different names are fed to it
    // differently. GrmMakeLexCRC begins the same way.
    CalcCheckSum(reinterpret_cast<const u8*>(pThis->szLexName), 2 * n, &pThis->nLexCheckSum, &pThis->nLexCheckCount);
    resetWords(pThis);
    return vqErr_Success;
}

// Appends one word to the buffer; nothing is converted to states before GrmEndLexicon. Text beyond
// kGrmLexMaxTextUnits units is cut off with a log entry and the call still succeeds.
u32 GrmAddLexiconItemW(GrmEngine* pThis, const u16* pText, u32 nId)
{
    if (pThis == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = sysOf(pThis);
    if (pText == nullptr) {
        vqLog(pSys, "GrmAddLexiconItemW: lpContent is vqNull!\n");
        return vqErr_InvArg;
    }
    if (pThis->bBusy == 0 || pThis->bStateLstOpen != 0) {
        vqLog(pSys, "GrmAddLexiconItemW: This function should be call after EsrBeginLexicon!\r\n");
        return vqErr_InvCall;
    }
    pThis->nItemCodePage = 1200;
    // The count stops at one unit over the limit, which is enough to tell a text that fits from
    // one that is too long.
    u32 n = 0;
    while (n <= kGrmLexMaxTextUnits && pText[n] != 0) ++n;
    if (n == 0) {
        vqLog(pSys, "GrmAddLexiconItemW: pContent is blank string!\n");
        return vqErr_InvArg;
    }
    if (n > kGrmLexMaxTextUnits) {
        // The full length is counted for the log message alone.
        u32 nAll = n;
        while (pText[nAll] != 0) ++nAll;
        vqLog(pSys, "GrmAddLexiconItemW: the length of pContent is %d, but we only process %d string!\n",
              static_cast<int>(nAll), static_cast<int>(kGrmLexMaxTextUnits));
        n = kGrmLexMaxTextUnits;
    }
    // Padding keeps each entry's size a multiple of 4, so the u32 id at its start stays aligned
    // within the buffer. A word of 3 units has 6 text bytes, padded to 8, and takes 16 bytes with
    // its header.
    const u32 nPadded = GrmLexRound4(2 * n);
    const u32 nEntry = kWordDescHeader + nPadded;
    if (pThis->nWordDescUsed + nEntry > pThis->nWordDescCapacity) {
        // The capacity grows by the larger of the step and the entry, so one reallocation is sure
        // to make room. From an empty buffer a 16-byte entry gives 2048 bytes, enough for 128
        // entries of that size.
        const u32 nCapacity = pThis->nWordDescCapacity + (nEntry > kWordDescStep ? nEntry : kWordDescStep);
        void* p = vqRealloc(pSys, pThis->m_pLexWordDesc, nCapacity);
        if (p == nullptr) {
            vqLog(pSys, "GrmAddLexiconItemW: pThis->m_pLexWordDesc is out of memory!\n");
            return vqErr_OutOfMemory;
        }
        // Pointer and capacity change only after the reallocation succeeded, and the entry is
        // counted further down, so a failed call adds no word.
        pThis->m_pLexWordDesc = static_cast<u8*>(p);
        pThis->nWordDescCapacity = nCapacity;
    }
    u8* pEntry = pThis->m_pLexWordDesc + pThis->nWordDescUsed;
    vqMemZero(pEntry, nEntry);
    // The fields are copied bytewise in the host's order; GrmEndLexicon reads them back in the
    // same way, so the offsets 0, 4, 6 and 8 must agree in both places.
    vqMemCopy(pEntry, &nId, 4);
    const u16 nCodePage = 1200, nBytes = static_cast<u16>(2 * n);
    vqMemCopy(pEntry + 4, &nCodePage, 2);
    // The unpadded length is stored. Whoever walks the buffer has to round it up again to find the
    // next entry.
    vqMemCopy(pEntry + 6, &nBytes, 2);
    vqMemCopy(pEntry + kWordDescHeader, pText, nBytes);
    // Text first, then id, and without the padding: GrmMakeLexCRC feeds its items in this order
    // too. A change here must be made there as well, or the same words would no longer be fed
    // alike.
    CalcCheckSum(pEntry + kWordDescHeader, nBytes, &pThis->nLexCheckSum, &pThis->nLexCheckCount);
    CalcCheckSum(pEntry, 4, &pThis->nLexCheckSum, &pThis->nLexCheckCount);
    pThis->nWordDescUsed += nEntry;
    // Counts the padded sizes without the headers; GrmEndLexicon passes this sum to GrmLexInit
    // along with the number of items.
    pThis->nWordDescTextBytes += nPadded;
    ++pThis->nWordDescItems;
    return vqErr_Success;
}

// The decision-tree data for the engine's own text-to-state path,
// "vqStateTree.vrf": 8000, the model type, then the tree.
static u32 loadStateTree(GrmEngine* pThis)
{
    HmmIdGen* pGen = &pThis->tHmmIdGen;
    // The tree is loaded once and then kept in the generator's state, so later words return here
    // at once.
    if (pGen->pDTHdr != nullptr) return vqErr_Success;
    UserSystemState* pSys = sysOf(pThis);
    void* pData = nullptr;
    u32 nSize = 0;
    const u32 rc = vqLoadData(pSys, kStateTreeFile, vqDataType_Resource, &nSize, &pData);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmGetStateLstFromText: vqStateTree.vrf cannot be loaded!\r\n");
        return rc;
    }
    const u8* p = static_cast<const u8*>(pData);
    // The size is tested first so that the two header words are read only when they are there. A
    // tree for another model type is refused, since its states would not belong to the loaded
    // model.
    if (nSize < kDtHeaderBytes || vqRdU32Host(pSys, p) != EsrSampleRateTag ||
        vqRdU32Host(pSys, p + 4) != pThis->pEsrObj->nModelType) {
        vqLog(pSys, "GrmGetStateLstFromText: vqStateTree.vrf is not suited to the model!\r\n");
        vqFree(pSys, pData);
        return vqErr_InvResource;
    }
    // The generator's state now holds the block, so it is not freed here.
    pGen->pDTHdr = static_cast<u8*>(pData);
    pGen->nDTBytes = nSize;
    return vqErr_Success;
}

#if ENGINE_TTS_TRACE
// The debug trace of a word's phones: its text and, as text, the count and
// one " <name>\r\n" per phone go to the host (vqMsg_PhoneTrace), which
// appends them to "TTSPhone.txt". Word ends (254) are no phones and have no
// name; they are left out. Without memory no trace is sent.
static void tracePhones(GrmEngine* pThis, const void* pText, u32 nBytes, u16 nCodePage, const u8* pIds, u32 n)
{
    UserSystemState* pSys = sysOf(pThis);
    u16 aText[kGrmLexMaxTextUnits + 1] = {};
    // An odd last byte is dropped and the length is capped at the array less one unit, so the
    // zeroed array always ends in a zero. For other code pages the text goes out empty.
    if (nCodePage == 1200) vqMemCopy(aText, pText, nBytes / 2 < kGrmLexMaxTextUnits ? nBytes / 2 * 2 : 2 * kGrmLexMaxTextUnits);
    // Each phone needs its name plus a space and a line end, which is the 3. The 16 covers up to
    // 10 digits of the count, its line end and the final zero, 13 bytes in all.
    const u32 nRoom = 16 + n * (kEsrPhoneNameBytes + 3);
    char* pOut = static_cast<char*>(vqMalloc(pSys, nRoom));
    if (pOut == nullptr) return;
    u32 nPhones = 0;
    for (u32 i = 0; i < n; ++i) nPhones += pIds[i] < kEsrPhoneNameNum ? 1 : 0;
    char aDigits[10];
    u32 nDigits = 0, at = 0;
    // Digits come out lowest first and are then copied in reverse: 12 is stored as '2', '1' and
    // written as "12". The loop body runs at least once, so a count of 0 still gives a digit.
    do aDigits[nDigits++] = static_cast<char>('0' + nPhones % 10), nPhones /= 10;
    while (nPhones != 0);
    while (nDigits > 0) pOut[at++] = aDigits[--nDigits];
    pOut[at++] = '\r';
    pOut[at++] = '\n';
    for (u32 i = 0; i < n; ++i) {
        if (pIds[i] >= kEsrPhoneNameNum) continue;
        pOut[at++] = ' ';
        for (const char* c = EsrPhoneNameTable[pIds[i]].data(); *c != 0; ++c) pOut[at++] = *c;
        pOut[at++] = '\r';
        pOut[at++] = '\n';
    }
    pOut[at] = 0;
    (void)vqSendMessage(pSys, vqMsg_PhoneTrace, reinterpret_cast<uintptr_t>(aText), reinterpret_cast<uintptr_t>(pOut));
    vqFree(pSys, pOut);
}
#endif

// Gives the states of one pronunciation of a text. On entry *pnStates is the room in pStates, on
// return the number of states. A nonzero bNewInput starts a text; further calls with 0 fetch its
// other pronunciations while *pbMore is nonzero. Success with *pnStates 0 means that this
// pronunciation is to be skipped.
u32 GrmGetHMMStateLstFromText(GrmEngine* pThis, const void* pText, u32 nBytes, u16 nCodePage, u32 nValue, u16* pStates,
                              u16* pnStates, u32 bNewInput, u32* pbMore)
{
    if (pThis == nullptr || pText == nullptr || pStates == nullptr || pnStates == nullptr || pbMore == nullptr)
        return vqErr_InvCall;
    UserSystemState* pSys = sysOf(pThis);
    // A callback replaces the whole path below, generator and tree included. It gets neither the
    // code page nor nValue, and its return code and outputs pass to the caller unchanged.
    if (pThis->pfnStates != nullptr)
        return pThis->pfnStates(pThis->pStatesUser, static_cast<const u16*>(pText), nBytes, bNewInput, pStates,
                                pnStates, pbMore);
    *pbMore = 0;
    if (bNewInput != 0) {
        // The block is released at once and holds nothing. The request makes new input fail with
        // vqErr_OutOfMemory, before the generator takes the text, when 2048 bytes cannot be had.
        void* p = vqMalloc(pSys, 2048);
        if (p == nullptr) return vqErr_OutOfMemory;
        vqFree(pSys, p);
        const u32 rc = GrmHmmIdGen_InputCmd(&pThis->tHmmIdGen, pText, static_cast<i32>(nBytes),
                                            static_cast<u16>(nValue), nCodePage);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmGetStateLstFromText: GrmHmmIdGen_InputCmd returned error!\n");
            return rc;
        }
    }
    // Holds the room in the id list before the call and the number of ids after it.
    u32 n = kGrmHmmIdListBytes;
    u32 rc = GrmHmmIdGen_GetID(&pThis->tHmmIdGen, pThis->m_pLexHmmIDList, &n, pbMore);
    if (rc == vqErr_Failed) n = 0;  // no usable pronunciation: the word is skipped
    else if (rc != vqErr_Success) {
        vqLog(pSys, "GrmGetStateLstFromText: GrmHmmIdGen_GetID returned error!\n");
        return rc;
    }
    // An unpronounceable word must not stop the whole list, so it is logged and reported as a
    // success without states. *pbMore stays as the generator set it, and the caller can go on to
    // the next pronunciation.
    if (n == 0) {
        *pnStates = 0;
        vqLogData(pSys, pText, nBytes, 1200, vqLogKind_Platform);
        vqLog(pSys, "GrmGetStateLstFromText: TTS inner error. ignore this word!\n");
        return vqErr_Success;
    }
#if ENGINE_TTS_TRACE
    tracePhones(pThis, pText, nBytes, nCodePage, pThis->m_pLexHmmIDList, n);
#endif
    // The tree is needed only once there are ids to map, so the first pronounced word loads it,
    // and with a callback set it is not loaded here at all.
    rc = loadStateTree(pThis);
    if (rc != vqErr_Success) return rc;
    rc = GrmGetHMMStateID_ByDTree(&pThis->tHmmIdGen, pThis->m_pLexHmmIDList, n, pStates, pnStates);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmGetStateLstFromText: GrmHmmIdGen_ByDTree returned error!\n");
        return rc;
    }
    return vqErr_Success;
}

// Looks a text up among the voice tags of the lexicon under construction, so tGrmLex must be
// initialised. The text must end in a zero, as no length is passed.
u32 GrmGetHMMStateLstFromTextVT(GrmEngine* pThis, const u16* szText, u16* pStates, u16* pnStates)
{
    if (pThis == nullptr) return vqErr_InvCall;
    if (szText == nullptr || pStates == nullptr || pnStates == nullptr) return vqErr_InvArg;
    const u32 rc = GrmLexGetHMMStateLstFromVT(&pThis->tGrmLex, szText, pStates, pnStates);
    if (rc != vqErr_Success)
        vqLog(sysOf(pThis), "GrmGetHMMStateLstFromTextVT: GrmLexGetHMMStateLstFromVT return error\r\n");
    return rc;
}

// Adds a word once for each pronunciation that has states, and once more if a voice tag gives
// states for its text. nBytes must not exceed 2 * kGrmLexMaxTextUnits, or the terminated copy made
// for the voice-tag lookup would overflow. pnAdded may be null; after an error it holds the number
// of entries added until then.
u32 GrmAddWordToLex(GrmEngine* pThis, const u16* pText, u32 nBytes, u32 nId, const char* szWho, const char* szWarnWho,
                    u32* pnAdded)
{
    UserSystemState* pSys = sysOf(pThis);
    u32 nAdded = 0;
    // Pointing a null pnAdded at the local counter spares the code below any further test.
    if (pnAdded == nullptr) pnAdded = &nAdded;
    *pnAdded = 0;
    u32 bMore = 0;
    u32 bNew = 0xFFFFFFFFu;
    do {
        // Set afresh in each round, because the call overwrites the room with the number of states
        // found.
        u16 nStates = kGrmStateIdListStates;
        u32 rc = GrmGetHMMStateLstFromText(pThis, pText, nBytes, 1200, pThis->nPassThrough, pThis->m_pLexStateIDList,
                                           &nStates, bNew, &bMore);
        if (rc != vqErr_Success) {
            vqLog(pSys, "%s: GrmGetHMMStateLstFromText returned error!\n", szWho);
            return rc;
        }
        bNew = 0;
        if (nStates == 0) {
            vqLogData(pSys, pText, nBytes, 1200, vqLogKind_Platform);
            vqLog(pSys, "%s warning!, state number = 0, this word is ignorable.\r\n", szWarnWho);
            // In a do loop this jumps to the test of bMore, so a pronunciation without states does
            // not end the search for others.
            continue;
        }
        rc = GrmLexAddOne(&pThis->tGrmLex, pThis->m_pLexStateIDList, nStates, pText, static_cast<u16>(nBytes), nId);
        if (rc != vqErr_Success) {
            vqLog(pSys, "%s: GrmLexAddOne returned error!\n", szWho);
            return rc;
        }
        ++*pnAdded;
    } while (bMore != 0);
    // The text comes with a length and perhaps no terminator. The extra zeroed unit supplies the
    // one that the voice-tag lookup relies on.
    u16 aText[kGrmLexMaxTextUnits + 1] = {};
    vqMemCopy(aText, pText, nBytes);
    u16 nStates = kGrmStateIdListStates;
    u32 rc = GrmGetHMMStateLstFromTextVT(pThis, aText, pThis->m_pLexStateIDList, &nStates);
    if (rc != vqErr_Success) {
        vqLog(pSys, "%s: GrmGetHMMStateLstFromVT returned error!\n", szWho);
        return rc;
    }
    if (nStates != 0) {
        rc = GrmLexAddOne(&pThis->tGrmLex, pThis->m_pLexStateIDList, nStates, pText, static_cast<u16>(nBytes), nId);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmEndLexicon: GrmLexAddOne returned error!\n");
            return rc;
        }
        ++*pnAdded;
        // A word with a voice tag enters the engine's checksum a second time. In GrmEndLexicon
        // this happens after the stored copy was checked and after GrmLexInit was given the
        // checksum, an order that has to stay.
        CalcCheckSum(reinterpret_cast<const u8*>(pText), nBytes, &pThis->nLexCheckSum, &pThis->nLexCheckCount);
        CalcCheckSum(reinterpret_cast<const u8*>(&nId), 4, &pThis->nLexCheckSum, &pThis->nLexCheckCount);
    }
    return vqErr_Success;
}

// Works out the checksum for a list of items in a grammar tree instead of words added one by one.
// It restarts from the name in szLexName, which must be set beforehand, and then takes each item's
// text and id. GrmChkLexiconIsExisted compares stored lexicons with the result.
u32 GrmMakeLexCRC(GrmEngine* pThis, const u8* pBase, u32 nFirstItem)
{
    if (pThis == nullptr) return vqErr_InvCall;
    pThis->nLexCheckSum = pThis->nLexCheckCount = 0;
    CalcCheckSum(reinterpret_cast<const u8*>(pThis->szLexName), 2 * nameUnits(pThis->szLexName), &pThis->nLexCheckSum,
                 &pThis->nLexCheckCount);
    // Items are linked by offsets from pBase, and the chain ends where GmlTreeItem gives null.
    for (const GmlCmdDesc* p = GmlTreeItem(pBase, nFirstItem); p != nullptr; p = GmlTreeItem(pBase, p->nNext)) {
        CalcCheckSum(pBase + p->nText, p->nLen, &pThis->nLexCheckSum, &pThis->nLexCheckCount);
        CalcCheckSum(reinterpret_cast<const u8*>(&p->nId), 4, &pThis->nLexCheckSum, &pThis->nLexCheckCount);
    }
    return vqErr_Success;
}

// Sets *pbOut to 1 only if the lexicon and its text record are both stored, fit the model and
// carry the current checksum. The checksum must therefore be complete before the call. A missing
// or outdated copy is no error: the call succeeds with *pbOut 0 and the caller builds anew.
u32 GrmChkLexiconIsExisted(GrmEngine* pThis, u8* pbOut)
{
    if (pThis == nullptr || pbOut == nullptr) return vqErr_InvArg;
    *pbOut = 0;
    UserSystemState* pSys = sysOf(pThis);
    const u32 nModel = pThis->pEsrObj->nModelType;
    void* pLex = nullptr;
    u32 nLexSize = 0;
    if (vqLoadData(pSys, pThis->szLexName, vqDataType_Built, &nLexSize, &pLex) != vqErr_Success) return vqErr_Success;
    const u8* p = static_cast<const u8*>(pLex);
    // Anything shorter than a lexicon's header is no lexicon.
    // One built for another model is built again: its states are that model's.
    const bool bLexOk = nLexSize >= kLexHeaderBytes && vqRdU32Host(pSys, p + kLexRateAt) == EsrSampleRateTag &&
                        vqRdU32Host(pSys, p + kLexModelTypeAt) == nModel &&
                        vqRdU32Host(pSys, p + kLexModelStampAt) == pThis->pEsrObj->nModelStamp;
    u16 szRsl[kGrmLexExtNameUnits] = {};
    // Must form the same name as saveNamed does, or the record would not be found.
    vqAppendFileExt(szRsl, pThis->szLexName, 3);
    void* pRec = nullptr;
    u32 nRecSize = 0;
    if (bLexOk && vqLoadData(pSys, szRsl, vqDataType_Built, &nRecSize, &pRec) == vqErr_Success) {
        const u8* q = static_cast<const u8*>(pRec);
        // The record is tested as well as the lexicon because GrmLexBuild saves them one after the
        // other: if the second save fails, a new lexicon can stand beside an old record or none.
        if (nRecSize >= kLexRecListsAt && vqRdU32Host(pSys, q + kLexRecRateAt) == EsrSampleRateTag &&
            vqRdU32Host(pSys, q + kLexRecModelTypeAt) == nModel &&
            vqRdU32Host(pSys, q + kLexRecCrcAt) == pThis->nLexCheckSum &&
            vqRdU32Host(pSys, p + kLexCrcAt) == pThis->nLexCheckSum)
            *pbOut = 1;
    }
    vqFree(pSys, pRec);
    vqFree(pSys, pLex);
    return vqErr_Success;
}

// Index of szName in the session's changed-lexicon list, or the count.
static u32 findChanged(const UserSystemState* pSys, const u8* pSession, const u16* szName)
{
    // The count is in the host's byte order, while the names are put together from bytes, low byte
    // first.
    const u32 nCount = vqRdU32Host(pSys, pSession + kSesNameCountAt);
    for (u32 i = 0; i < nCount; ++i) {
        const u8* pName = pSession + kSesNamesAt + kSesNameBytes * i;
        u32 k = 0;
        while (k < kSesNameUnits && static_cast<u16>(pName[2 * k] | pName[2 * k + 1] << 8) == szName[k] && szName[k] != 0) ++k;
        // The loop above stops at the first difference or at a zero common to both, so equality
        // here means that both names end together. With "ab" stored and "abc" sought it stops at k
        // = 2, where 0 differs from 'c'. A stored name that fills its field without a zero does
        // not match.
        if (k < kSesNameUnits && static_cast<u16>(pName[2 * k] | pName[2 * k + 1] << 8) == szName[k]) return i;
    }
    return nCount;
}

// Tells whether the session lists this lexicon as changed by voice tags. Without a session the
// answer is no.
u32 GrmChkLexiconIsChangedByVT(GrmEngine* pThis, u8* pbOut)
{
    if (pThis == nullptr || pbOut == nullptr) return vqErr_InvArg;
    *pbOut = 0;
    const u8* pSession = pThis->pEsrObj->lpSession;
    if (pSession == nullptr) return vqErr_Success;
    const UserSystemState* pSys = sysOf(pThis);
    // findChanged returns the count itself when the name is absent, so only a smaller index is a
    // hit.
    if (findChanged(pSys, pSession, pThis->szLexName) < vqRdU32Host(pSys, pSession + kSesNameCountAt)) *pbOut = 1;
    return vqErr_Success;
}

// Takes the name off the session's list of changed lexicons, which is how a rebuilt lexicon is
// marked as up to date. A name that is not listed leaves the session unchanged and is no error.
u32 GrmSaveLexChangedToSession(u8* pSession, const u16* szName)
{
    if (pSession == nullptr || szName == nullptr) return vqErr_InvArg;
    // The session record is engine data in the host's byte order.
    u32 nCount = 0;
    // Only the record is passed here, without the system state that findChanged needs for its
    // read, so the count is copied directly.
    vqMemCopy(&nCount, pSession + kSesNameCountAt, 4);
    for (u32 i = 0; i < nCount; ++i) {
        const u8* pName = pSession + kSesNamesAt + kSesNameBytes * i;
        u32 k = 0;
        while (k < kSesNameUnits && static_cast<u16>(pName[2 * k] | pName[2 * k + 1] << 8) == szName[k] && szName[k] != 0) ++k;
        if (k < kSesNameUnits && static_cast<u16>(pName[2 * k] | pName[2 * k + 1] << 8) == szName[k]) {
            // Closes the gap by moving the later names down one place; the ranges overlap, hence a
            // move and not a copy. With 3 names and a match at index 0, two names move; for the
            // last name the length is 0.
            vqMemMove(pSession + kSesNamesAt + kSesNameBytes * i, pSession + kSesNamesAt + kSesNameBytes * (i + 1),
                      kSesNameBytes * (nCount - i - 1));
            --nCount;
            vqMemCopy(pSession + kSesNameCountAt, &nCount, 4);
            break;
        }
    }
    return vqErr_Success;
}

// Moves the engine's last built lexicon into its table. Whatever the outcome, the engine no longer
// holds it as the last one: it ends up either in the table or freed, so a second call finds
// nothing to do.
u32 GrmSaveLexInBuf(GrmEngine* pThis)
{
    if (pThis == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = sysOf(pThis);
    void* pLex = pThis->pLastLexicon;
    const u32 nSize = pThis->nLastLexiconSize;
    pThis->pLastLexicon = nullptr;
    pThis->nLastLexiconSize = 0;
    if (pLex == nullptr) return vqErr_Success;
    // Lexicons are told apart by the checksum in their headers alone. The copy already in the
    // table stays and the new one is freed.
    const u32 nCrc = vqRdU32Host(pSys, static_cast<const u8*>(pLex) + kLexCrcAt);
    for (u32 i = 0; i < pThis->nLexiconNum; ++i)
        if (vqRdU32Host(pSys, static_cast<const u8*>(pThis->m_ppLexicon[i]) + kLexCrcAt) == nCrc) {
            vqFree(pSys, pLex);
            return vqErr_Success;
        }
    // The table does not grow here, so its capacity has to be set for all the different lexicons
    // beforehand.
    if (pThis->nLexiconNum >= pThis->nLexiconCapacity) {
        vqLog(pSys, "GrmSaveLexInBuf: more lexicons than the scene was counted to need!\r\n");
        vqFree(pSys, pLex);
        return vqErr_OutOfMemory;
    }
    pThis->m_ppLexicon[pThis->nLexiconNum] = pLex;
    pThis->m_pLexiconSize[pThis->nLexiconNum] = nSize;
    ++pThis->nLexiconNum;
    return vqErr_Success;
}

// Closes the list and stores its lexicon, unless a matching one is stored already. Once past the
// first check, every way out discards the words and clears bBusy, so after an error the caller has
// to begin again and add all words anew.
u32 GrmEndLexicon(GrmEngine* pThis)
{
    if (pThis == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = sysOf(pThis);
    if (pThis->bBusy == 0 || pThis->bStateLstOpen != 0) {
        vqLog(pSys, "GrmEndLexicon: No call EsrBeginLexicon!\r\n");
        return vqErr_InvCall;
    }
    u8 bExists = 0, bChanged = 0;
    u32 rc = GrmChkLexiconIsExisted(pThis, &bExists);
    // Voice-tag changes matter only for a stored copy; without one the lexicon is built in any
    // case.
    if (rc == vqErr_Success && bExists != 0) rc = GrmChkLexiconIsChangedByVT(pThis, &bChanged);
    // Leaves early on an error, or when the stored copy matches and no voice tag has changed,
    // which saves the whole conversion.
    if (rc != vqErr_Success || (bExists != 0 && bChanged == 0)) {
        resetWords(pThis);
        pThis->bBusy = 0;
        return rc;
    }
    bool bGen = false, bLex = false;
    rc = GrmHmmIdGen_Init(&pThis->tHmmIdGen, pThis->pEsrObj, pThis->pEsrObj->nModelType);
    if (rc != vqErr_Success) vqLog(pSys, "GrmEndLexicon: GrmHmmIdGen_Init returned error!\n");
    // Set even when the initialisation failed, so GrmHmmIdGen_Uninit runs in both cases. The
    // lexicon builder differs: it is released only after GrmLexInit succeeded.
    bGen = true;
    if (rc == vqErr_Success) {
        rc = GrmLexInit(&pThis->tGrmLex, pThis->pEsrObj, pThis->szLexName, pThis->nLexCheckSum, pThis->nWordDescTextBytes,
                        pThis->nWordDescItems, 1200, pThis->pEsrObj->nModelType);
        if (rc != vqErr_Success) vqLog(pSys, "GrmEndLexicon: GrmLexInit returned error!\n");
        bLex = rc == vqErr_Success;
    }
    // Walks the packed entries in the order they were added and stops at the first error, which
    // then skips the build but not the clean-up below.
    for (u32 nAt = 0; rc == vqErr_Success && nAt < pThis->nWordDescUsed;) {
        const u8* pEntry = pThis->m_pLexWordDesc + nAt;
        u32 nId = 0;
        u16 nBytes = 0;
        vqMemCopy(&nId, pEntry, 4);
        vqMemCopy(&nBytes, pEntry + 6, 2);
        // No terminator is needed here, since the length goes along with the text.
        // GrmAddLexiconItemW has limited nBytes to the size of this array.
        u16 aText[kGrmLexMaxTextUnits] = {};
        vqMemCopy(aText, pEntry + kWordDescHeader, nBytes);
        rc = GrmAddWordToLex(pThis, aText, nBytes, nId, "GrmEndLexicon", "EsrEndLexicon", nullptr);
        // Repeats the rounding used when the entry was written: 6 text bytes advance by 8 + 8 =
        // 16.
        nAt += kWordDescHeader + GrmLexRound4(nBytes);
    }
    if (rc == vqErr_Success) {
        void* pLex = nullptr;
        u32 nSize = 0;
        rc = GrmLexBuild(&pThis->tGrmLex, &pLex, &nSize);
        if (rc != vqErr_Success) vqLog(pSys, "GrmEndLexicon: GrmLexBuild returned error!\n");
        vqFree(pSys, pLex);  // a named lexicon is stored; nothing comes back
    }
    if (bLex) (void)GrmLexUninit(&pThis->tGrmLex);
    if (bGen) (void)GrmHmmIdGen_Uninit(&pThis->tHmmIdGen);
    resetWords(pThis);
    // The change mark is removed only after the new lexicon was stored. If the build fails the
    // name stays listed, and the next GrmEndLexicon for it does not settle for the outdated copy.
    if (rc == vqErr_Success && bExists != 0 && bChanged != 0 && pThis->pEsrObj->lpSession != nullptr)
        rc = GrmSaveLexChangedToSession(pThis->pEsrObj->lpSession, pThis->szLexName);
    pThis->bBusy = 0;
    return rc;
}
