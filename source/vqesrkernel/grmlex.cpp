/*
 * Gathers the words of one lexicon in memory for GrmLexBuild and looks up the user's voice tags
 * for it. GrmLexInit sets up two growing blocks, an entry array and a byte area to which each
 * entry refers by offset, and GrmLexAddOne appends to both. For some code pages it also creates a
 * decoder, used to turn word texts into UTF-16 before they are added. A named lexicon gets an
 * index that points into the loaded voice-tag file, so file and index live and die together.
 * GrmLexUninit frees all of it and also serves as the clean-up path when GrmLexInit fails.
 */
#include "vqesrkernel/grmlex.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vqstring.h"
#include "common/vqres.h"
#include "vqesrkernel/esrcodepage.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmlex_internal.h"

// Code pages whose word texts need the engine's code-page decoders.
static bool needsDecoder(u16 nCodePage)
{
    // For other code pages pGrmVrf and pCodePage stay null, and GrmLexTextToUnicode then returns
    // vqErr_InvCall.
    return nCodePage == 936 || nCodePage == 950 || nCodePage == 65001;
}

// Whether the nUnits UTF-16 units at p (writer's order) hold a zero unit.
static bool hasTerminator(const UserSystemState* pSys, const u8* p, u32 nUnits)
{
    // sameText has no length limit, so walkVoiceTags makes this check on both name fields before
    // any comparison.
    for (u32 i = 0; i < nUnits; ++i)
        if (GrmLexRdU16(pSys, p + 2 * i) == 0) return true;
    return false;
}

// Whether the zero-ended units at p (writer's order) equal szText.
static bool sameText(const UserSystemState* pSys, const u8* p, const u16* szText)
{
    // Both texts must be zero-ended. "ab" and "abc" part at index 2, where 0 meets 'c', so neither
    // text is read past its end.
    for (u32 i = 0;; ++i) {
        const u16 c = GrmLexRdU16(pSys, p + 2 * i);
        if (c != szText[i]) return false;
        if (c == 0) return true;
    }
}

// Walks the records of a loaded voice-tag file. Every record must lie
// inside the header's total, which must lie inside the loaded bytes, and its
// names must end within their fields; a file that breaks this is damaged.
// With pIndex null it only counts this lexicon's records into *pnMatches;
// otherwise it fills pIndex. False for a damaged file.
static bool walkVoiceTags(const GrmLex* pThis, const u8* pFile, u32 nSize, GrmLexVoiceTag* pIndex, u32* pnMatches)
{
    const UserSystemState* pSys = EsrSys(pThis->pEsrObj);
    const u32 nCount = vqRdU32Host(pSys, pFile + kVtCountAt);
    const u32 nTotal = vqRdU32Host(pSys, pFile + kVtTotalAt);
    // A total below the header size would make the first nTotal - nAt wrap round.
    if (nTotal < kVtHeaderBytes || nTotal > nSize) return false;
    // nAt never passes nTotal, so the unsigned differences below stay valid.
    u32 nAt = kVtHeaderBytes, nMatches = 0;
    for (u32 i = 0; i < nCount; ++i) {
        // The fixed part has to fit before the state count can be read from it; a second check
        // then covers the states themselves. A count that promises more records than the total
        // holds fails here.
        if (nTotal - nAt < kVtRecStatesAt) return false;
        const u8* pRec = pFile + nAt;
        const u16 nStates = GrmLexRdU16(pSys, pRec + kVtRecStateCountAt);
        const u32 nBytes = EsrVoiceTagBytes(nStates);
        if (nTotal - nAt < kVtRecStatesAt + 2u * nStates) return false;
        if (!hasTerminator(pSys, pRec + kVtRecLexNameAt, kVtRecLexNameUnits) ||
            !hasTerminator(pSys, pRec + kVtRecTagAt, kVtRecTagUnits))
            return false;
        if (sameText(pSys, pRec + kVtRecLexNameAt, pThis->szLexName)) {
            // The counting pass and the filling pass take the same path over the same bytes, so an
            // index sized by the first is exactly filled by the second.
            if (pIndex != nullptr)
                pIndex[nMatches] = GrmLexVoiceTag{pRec + kVtRecTagAt, pRec + kVtRecStatesAt, nStates};
            ++nMatches;
        }
        // The last record's padding may be cut off by the total.
        nAt = nTotal - nAt < nBytes ? nTotal : nAt + nBytes;
    }
    *pnMatches = nMatches;
    return true;
}

// Loads the user's voice tags of this (named) lexicon into the index. An
// absent, foreign or damaged file gives no index and is no error; only a
// lack of memory fails.
static u32 loadVoiceTags(GrmLex* pThis)
{
    UserSystemState* pSys = EsrSys(pThis->pEsrObj);
    void* pData = nullptr;
    u32 nSize = 0;
    const u32 rc = vqLoadData(pSys, kEsrVoiceTagName, vqDataType_UserData, &nSize, &pData);
    // Only a lack of memory is reported. Any other load error is taken as having no voice tags,
    // since the lexicon works without them.
    if (rc == vqErr_OutOfMemory) return rc;
    if (rc != vqErr_Success) return vqErr_Success;
    const u8* pFile = static_cast<const u8*>(pData);
    u32 nMatches = 0;
    // The size test must stay first, because the other tests read header fields.
    if (nSize < kVtHeaderBytes || vqRdU32Host(pSys, pFile + kVtTagAt) != EsrSampleRateTag ||
        vqRdU32Host(pSys, pFile + kVtModelTypeAt) != pThis->nModelType ||
        vqRdU32Host(pSys, pFile + kVtCountAt) == 0) {
        vqFree(pSys, pData);
        return vqErr_Success;
    }
    // First pass: it validates the whole file and counts the matches before anything is allocated
    // or stored in the builder.
    if (!walkVoiceTags(pThis, pFile, nSize, nullptr, &nMatches)) {
        vqLog(pSys, "GrmLexInit: vqEsrVoiceTag is damaged, its voice tags are ignored!\r\n");
        vqFree(pSys, pData);
        return vqErr_Success;
    }
    if (nMatches == 0) {
        vqFree(pSys, pData);
        return vqErr_Success;
    }
    void* pIndex = vqMalloc(pSys, nMatches * static_cast<u32>(sizeof(GrmLexVoiceTag)));
    if (pIndex == nullptr) {
        vqLog(pSys, "GrmLexInit:pThis->pVoiceTag is out of memory!");
        vqFree(pSys, pData);
        return vqErr_OutOfMemory;
    }
    // From here the builder owns both blocks and GrmLexUninit frees them; each earlier exit has to
    // free pData itself. The file must be kept because the index entries point into it.
    pThis->pVoiceTagFile = static_cast<u8*>(pData);
    pThis->pVoiceTag = static_cast<GrmLexVoiceTag*>(pIndex);
    (void)walkVoiceTags(pThis, pFile, nSize, pThis->pVoiceTag, &pThis->nVoiceTagNum);
    return vqErr_Success;
}

// A block of nBytes (at most the largest request), or null.
static void* allocBytes(UserSystemState* pSys, u64 nBytes)
{
    // The size arrives in 64 bits so that an oversized request is refused before the cast could
    // cut it to a small one.
    if (nBytes > kMemMaxRequest) return nullptr;
    // Reallocating from null gives a new block, which GrmLexAddOne can later grow with the same
    // function.
    return vqRealloc(pSys, nullptr, static_cast<u32>(nBytes));
}

u32 GrmLexInit(GrmLex* pThis, EsrObj* pEsrObj, const u16* szName, u32 nCRC, u32 nTextBytes, u32 nItemNum,
               u16 nCodePage, u32 nModelType)
{
    if (pThis == nullptr) return vqErr_InvCall;
    if (pEsrObj == nullptr || szName == nullptr) return vqErr_InvArg;
    // A builder that was started and not ended gives its memory back first.
    if (pThis->pEsrObj != nullptr) (void)GrmLexUninit(pThis);
    UserSystemState* pSys = EsrSys(pEsrObj);
    u32 nNameLen = 0;
    while (nNameLen <= kGrmLexMaxNameChars && szName[nNameLen] != 0) ++nNameLen;
    // The scan stops after 9 units at most, so an overlong name is never read to its end. This
    // check precedes the clearing, and a refused name leaves no memory held.
    if (nNameLen > kGrmLexMaxNameChars) {
        vqLog(pSys, "GrmLexInit: lexicon name is longer than %u characters!\r\n", kGrmLexMaxNameChars);
        return vqErr_InvName;
    }
    vqMemZero(pThis, sizeof(*pThis));
    // Set first, because GrmLexUninit frees nothing while pEsrObj is null and the failure exits
    // below depend on it.
    pThis->pEsrObj = pEsrObj;
    pThis->pStack = static_cast<u8*>(vqMalloc(pSys, kGrmLexStackBytes));
    if (pThis->pStack == nullptr) {
        vqLog(pSys, "GrmLexInit: pThis->pStack out of memory!");
        (void)GrmLexUninit(pThis);
        return vqErr_OutOfMemory;
    }
    // 100 announced words give room for 110 entries. The 64-bit sum keeps a huge item count from
    // wrapping.
    const u64 nEntries = static_cast<u64>(nItemNum) + kGrmLexEntrySpare;
    pThis->pHMMSerial = static_cast<GrmLexEntry*>(allocBytes(pSys, nEntries * sizeof(GrmLexEntry)));
    if (pThis->pHMMSerial == nullptr) {
        (void)GrmLexUninit(pThis);
        return vqErr_OutOfMemory;
    }
    pThis->nSerialCapacity = static_cast<u32>(nEntries);
    // 200 announced text bytes give an area of 4200 bytes. With 0 the area stays null and the
    // first GrmLexAddOne creates it.
    if (nTextBytes != 0) {
        const u64 nArea = static_cast<u64>(nTextBytes) * kGrmLexAreaPerTextByte;
        pThis->pHMMStateText = static_cast<u8*>(allocBytes(pSys, nArea));
        if (pThis->pHMMStateText == nullptr) {
            (void)GrmLexUninit(pThis);
            return vqErr_OutOfMemory;
        }
        pThis->nAreaCapacity = static_cast<u32>(nArea);
    }
    if (needsDecoder(nCodePage)) {
        static const u16 kGrmVrf[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
        const u16* aNames[] = {kGrmVrf};
        const u32 rc = vqResGroup_Create(pSys, aNames, 1, &pThis->pGrmVrf);
        if (rc != vqErr_Success) {
            (void)GrmLexUninit(pThis);
            return rc;
        }
        // The decoder is made over the resource group, so the group must stay open as long as the
        // decoder exists.
        pThis->pCodePage = EsrCodePageCreate(pEsrObj, nCodePage, pThis->pGrmVrf);
        if (pThis->pCodePage == nullptr) {
            (void)GrmLexUninit(pThis);
            return vqErr_OutOfMemory;
        }
    }
    // No terminator is written: the record was cleared, and 8 characters leave the rest of the
    // 18-unit field zero.
    for (u32 i = 0; i < nNameLen; ++i) pThis->szLexName[i] = szName[i];
    pThis->nLexCRC = nCRC;
    pThis->nCodePage = nCodePage;
    pThis->nModelType = nModelType;
    // The name and nModelType must be stored before this point, since loadVoiceTags compares the
    // file with both.
    if (nNameLen != 0) {
        const u32 rc = loadVoiceTags(pThis);
        if (rc != vqErr_Success) {
            (void)GrmLexUninit(pThis);
            return rc;
        }
    }
    return vqErr_Success;
}

u32 GrmLexAddOne(GrmLex* pThis, const u16* pStates, u16 nStates, const void* pText, u16 nTextBytes, u32 nId)
{
    if (pThis == nullptr || pThis->pEsrObj == nullptr || pThis->pStack == nullptr) return vqErr_InvCall;
    if (pStates == nullptr || (pText == nullptr && nTextBytes != 0)) return vqErr_InvArg;
    if (nStates == 0) return vqErr_Success;
    UserSystemState* pSys = EsrSys(pThis->pEsrObj);
    // One tree level per state: a longer word would not fit the level stack.
    if (nStates > kGrmLexMaxStates) {
        vqLog(pSys, "GrmLexAddOne: a word of %u states is longer than %u states!\r\n", static_cast<u32>(nStates),
              kGrmLexMaxStates);
        return vqErr_InvArg;
    }
    // Grows by 10 entries at a time. If the area below then fails to grow, the larger array is
    // kept but nEntryNum is unchanged, so no word has been added.
    if (pThis->nEntryNum == pThis->nSerialCapacity) {
        const u64 nGrown = static_cast<u64>(pThis->nSerialCapacity) + kGrmLexEntrySpare;
        void* p = nGrown * sizeof(GrmLexEntry) > kMemMaxRequest
                      ? nullptr
                      : vqRealloc(pSys, pThis->pHMMSerial, static_cast<u32>(nGrown * sizeof(GrmLexEntry)));
        if (p == nullptr) {
            vqLog(pSys, "GrmLexAddOne: pThis->pHMMSerial out of memory!");
            return vqErr_OutOfMemory;
        }
        pThis->pHMMSerial = static_cast<GrmLexEntry*>(p);
        pThis->nSerialCapacity = static_cast<u32>(nGrown);
    }
    // A word with 3 states and 4 text bytes needs 10 bytes. With 4195 of 4200 bytes used the need
    // is 4205, and one step raises the capacity to 8296.
    const u64 nNeed = static_cast<u64>(pThis->nAreaUsed) + 2u * nStates + nTextBytes;
    if (nNeed > pThis->nAreaCapacity) {
        u64 nCapacity = pThis->nAreaCapacity;
        while (nCapacity < nNeed) nCapacity += kGrmLexAreaStep;
        void* p = nCapacity > kMemMaxRequest ? nullptr
                                             : vqRealloc(pSys, pThis->pHMMStateText, static_cast<u32>(nCapacity));
        if (p == nullptr) {
            vqLog(pSys, "GrmLexAddOne: pThis->pHMMStateText out of memory!");
            return vqErr_OutOfMemory;
        }
        pThis->pHMMStateText = static_cast<u8*>(p);
        pThis->nAreaCapacity = static_cast<u32>(nCapacity);
    }
    // Taken only after the area has grown, because growing may move the block. Entries store
    // offsets for the same reason.
    u8* pAt = pThis->pHMMStateText + pThis->nAreaUsed;
    // The ids go through a byte address, as a text of odd length leaves the next word at an odd
    // offset.
    for (u32 i = 0; i < nStates; ++i) GrmLexWrU16(pSys, pAt + 2 * i, pStates[i]);
    if (nTextBytes != 0) vqMemCopy(pAt + 2u * nStates, pText, nTextBytes);
    pThis->pHMMSerial[pThis->nEntryNum] = GrmLexEntry{nId, pThis->nAreaUsed, nStates, nTextBytes};
    ++pThis->nEntryNum;
    // The cast loses nothing: nNeed is now at most nAreaCapacity, which is itself a u32.
    pThis->nAreaUsed = static_cast<u32>(nNeed);
    return vqErr_Success;
}

u32 GrmLexGetHMMStateLstFromVT(GrmLex* pThis, const u16* szText, u16* pStates, u16* pnStates)
{
    if (pThis == nullptr || szText == nullptr || pStates == nullptr || pnStates == nullptr) return vqErr_InvArg;
    // The room is read before the count is cleared, so that a failed or empty lookup reports 0
    // states.
    const u16 nRoom = *pnStates;
    *pnStates = 0;
    // A builder that was not started answers like one without the tag: success and no states.
    if (pThis->pEsrObj == nullptr) return vqErr_Success;
    const UserSystemState* pSys = EsrSys(pThis->pEsrObj);
    for (u32 i = 0; i < pThis->nVoiceTagNum; ++i) {
        const GrmLexVoiceTag& tag = pThis->pVoiceTag[i];
        if (!sameText(pSys, tag.pText, szText)) continue;
        // The first tag with this text decides. If it does not fit, nothing is copied and later
        // tags of the same text are not tried.
        if (tag.nStates > nRoom) return vqErr_OutOfMemory;
        // The ids still lie in the file in the writer's order and are converted one at a time.
        for (u32 k = 0; k < tag.nStates; ++k) pStates[k] = GrmLexRdU16(pSys, tag.pStates + 2 * k);
        *pnStates = tag.nStates;
        return vqErr_Success;
    }
    return vqErr_Success;
}

u32 GrmLexTextToUnicode(GrmLex* pThis, const u8* pText, u32 nBytes, u16* pOut, u16* pnOutBytes)
{
    if (pThis == nullptr) return vqErr_InvArg;
    // A builder that was not started needs no test of its own: its null decoder is refused by the
    // called function.
    return GrmTextToUnicode(pThis->pCodePage, pText, nBytes, pOut, pnOutBytes);
}

u32 GrmTextToUnicode(EsrCodePage* pCodePage, const u8* pText, u32 nBytes, u16* pOut, u16* pnOutBytes)
{
    if (pText == nullptr || pOut == nullptr || pnOutBytes == nullptr || nBytes > kGrmLexMaxRawBytes)
        return vqErr_InvArg;
    *pnOutBytes = 0;
    if (pCodePage == nullptr) return vqErr_InvCall;
    // GML word texts have no terminator of their own: a zero-ended copy keeps
    // the decoder inside the word even when a sequence is cut at its end.
    u8 aText[kGrmLexMaxRawBytes + 2];
    // The limit of 256 input bytes, checked above, leaves the last two bytes of the buffer for the
    // zeros.
    vqMemCopy(aText, pText, nBytes);
    aText[nBytes] = aText[nBytes + 1] = 0;
    // The decoder is shared by successive words, so nothing left from the previous one may carry
    // over.
    EsrCodePageReset(pCodePage);
    u32 nAt = 0, nUnits = 0;
    while (nAt < nBytes && nUnits < kGrmLexMaxTextUnits) {
        u32 nUsed = 0, nCode = 0;
        const EsrCharType nClass = EsrCodePageGetChar(pCodePage, aText + nAt, &nUsed, &nCode);
        if (nClass == EsrChar_End) break;
        nAt += nUsed;
        // Dropped sequences still advance nAt, so the loop moves on to the next character.
        if (nClass == EsrChar_Null) continue;
        const u32 nPut = EsrCodePagePutUtf16(nCode, pOut + nUnits, kGrmLexMaxTextUnits - nUnits);
        // With 127 units written, a surrogate pair finds room for one unit only. Conversion then
        // ends with 127 units and still counts as success.
        if (nPut == 0) break;
        nUnits += nPut;
    }
    *pnOutBytes = static_cast<u16>(2 * nUnits);
    return vqErr_Success;
}

u32 GrmLexUninit(GrmLex* pThis)
{
    if (pThis == nullptr) return vqErr_InvCall;
    if (pThis->pEsrObj != nullptr) {
        UserSystemState* pSys = EsrSys(pThis->pEsrObj);
        // The decoder goes before the resource group it was made over.
        EsrCodePageDestroy(pThis->pEsrObj, pThis->pCodePage);
        vqResGroup_Destroy(pThis->pGrmVrf);
        vqFree(pSys, pThis->pStack);
        vqFree(pSys, pThis->pHMMSerial);
        vqFree(pSys, pThis->pHMMStateText);
        vqFree(pSys, pThis->pVoiceTag);
        vqFree(pSys, pThis->pVoiceTagFile);
    }
    // The cleared pEsrObj makes a repeated call skip the frees, and GrmLexInit can use the record
    // again.
    vqMemZero(pThis, sizeof(*pThis));
    return vqErr_Success;
}
