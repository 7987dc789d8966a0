// The engine calls that are not recognition: lexicon and grammar builds,
// parameters, the host's user-data word, version, error names and the
// conversion of narrow host strings to UTF-16.

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vqres.h"
#include "common/vquseroswrapper.h"
#include "vqesrkernel/esrcodepage.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/vqesrapi.h"

namespace {

// Entries under this code carry the four raw bytes of a u32, in the machine's own byte order.
inline constexpr u32 kLogCodeNumber = 2;
// EsrCodePageCreate takes the same number for UTF-16. Item texts and converted texts are logged
// under it, while a lexicon name goes out under vqLogCode_Utf16.
inline constexpr u32 kLogCodeUtf16Text = 1200;
// Counted without the closing zero: a text of 256 bytes is accepted, one of 257 is refused.
inline constexpr u32 kConvertMaxBytes = 256;
// In bytes, so the decoder gets half of it, 256 units, as its room. No place is set aside for a
// closing zero, as the result has none.
inline constexpr u32 kConvertWorkBytes = 512;

u32 textBytes(const char* sz)
{
    u32 n = 0;
    while (sz[n] != 0) ++n;
    return n;
}

// Counts 16-bit units up to the zero, so a surrogate pair counts as two. The pointer must not be
// null.
u32 unitCount(const u16* sz)
{
    u32 n = 0;
    while (sz[n] != 0) ++n;
    return n;
}

void logText(UserSystemState* pSys, const char* szText)
{
    vqLogData(pSys, szText, textBytes(szText), vqLogCode_Text, 0);
}

// A success text, then the one-blank text, as log data.
void logSuccess(UserSystemState* pSys, const char* szText)
{
    vqLogData(pSys, szText, textBytes(szText), vqLogCode_Text, 0);
    vqLogData(pSys, " ", 1, vqLogCode_Text, 0);
}

void logBlank(UserSystemState* pSys) { vqLogData(pSys, " ", 1, vqLogCode_Text, 0); }

// Log data is measured in bytes, hence the doubling; the closing zero is not sent.
void logUnits(UserSystemState* pSys, const u16* sz, u32 nCode)
{
    vqLogData(pSys, sz, 2 * unitCount(sz), nCode, 0);
}

// The bytes are those of the parameter itself, so they exist only until the call returns.
void logNumber(UserSystemState* pSys, u32 nValue) { vqLogData(pSys, &nValue, 4, kLogCodeNumber, 0); }

// The resource group from which EsrCodePageCreate opens the GB and Big5 tables.
inline constexpr u16 kGrmVrfName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};

} // namespace

u32 EsrBeginLexicon(EsrObj* pObj, const u16* szName, u32 nValue)
{
    // The object comes first in these calls, because even the failure logs need the platform state
    // inside it.
    const u32 rcObj = EsrCheckObj(pObj);
    if (rcObj != vqErr_Success) return rcObj;
    UserSystemState* pSys = EsrSys(pObj);
    if (szName == nullptr) {
        vqLog(pSys, "EsrBeginLexicon: failed!Parameter lpName is null!\r\n");
        return vqErr_InvArg;
    }
    const u32 rc = GrmBeginLexicon(pObj->pGrmEngine, szName, nValue);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrBeginLexicon: GrmBeginLexicon error!\r\n");
        return rc;
    }
    // Name and success text are logged only once the grammar engine has accepted the name.
    logUnits(pSys, szName, vqLogCode_Utf16);
    logSuccess(pSys, "EsrBeginLexicon:Success!");
    return vqErr_Success;
}

u32 EsrAddLexiconItem(EsrObj* pObj, const u16* szText, u32 nId)
{
    const u32 rcObj = EsrCheckObj(pObj);
    if (rcObj != vqErr_Success) return rcObj;
    UserSystemState* pSys = EsrSys(pObj);
    if (szText == nullptr) {
        vqLog(pSys, "EsrAddLexiconItem: failed!Parameter lpContent is null!\r\n");
        return vqErr_InvArg;
    }
    const u32 rc = GrmAddLexiconItemW(pObj->pGrmEngine, szText, nId);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrAddLexiconItemW: GrmAddLexiconItem error!\r\n");
        return rc;
    }
    // The id goes out before its text, so a log reader meets each accepted item as number, text,
    // success.
    logNumber(pSys, nId);
    logUnits(pSys, szText, kLogCodeUtf16Text);
    logSuccess(pSys, "EsrAddLexiconItem:Success!");
    return vqErr_Success;
}

u32 EsrEndLexicon(EsrObj* pObj)
{
    const u32 rcObj = EsrCheckObj(pObj);
    if (rcObj != vqErr_Success) return rcObj;
    UserSystemState* pSys = EsrSys(pObj);
    // Runs before the build, so the code pages are released even when GrmEndLexicon then fails.
    EsrReleaseCodePages(pObj);
    const u32 rc = GrmEndLexicon(pObj->pGrmEngine);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrEndLexicon: GrmEndLexicon error!\r\n");
        return rc;
    }
    logSuccess(pSys, "EsrEndLexicon:Success!");
    return vqErr_Success;
}

u32 EsrBuildGrammar(EsrObj* pObj, const u8* szText)
{
    const u32 rcObj = EsrCheckObj(pObj);
    if (rcObj != vqErr_Success) return rcObj;
    UserSystemState* pSys = EsrSys(pObj);
    if (szText == nullptr) {
        vqLog(pSys, "EsrBuildGrammar: failed!Parameter lpText is null!\r\n");
        return vqErr_InvArg;
    }
    // A null text has already returned above, so only a real build attempt releases the code
    // pages.
    EsrReleaseCodePages(pObj);
    const u32 rc = GrmBuildGrammar(pObj->pGrmEngine, szText);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrBuildGrammar: GrmBuildGrammar error!\r\n");
        return rc;
    }
    logSuccess(pSys, "EsrBuildGrammar:Success!");
    return vqErr_Success;
}

// Checks and stores one parameter. A refused value leaves the stored one as it was, and zero has a
// meaning of its own for the sensitivity and both time-outs.
u32 EsrSetParam(EsrObj* pObj, u32 nParamId, i32 nValue)
{
    const u32 rcObj = EsrCheckObj(pObj);
    if (rcObj != vqErr_Success) return rcObj;
    UserSystemState* pSys = EsrSys(pObj);
    // The lock spans check, store and logs. Each case must leave by break, never by return, or the
    // unlock at the end would be skipped.
    vqLock(pSys);
    u32 rc = vqErr_Success;
    // Seen as unsigned, a negative time-out becomes huge and fails the upper bound: -1 turns into
    // 4294967295, far above 5000.
    const u32 nUnsigned = static_cast<u32>(nValue);
    switch (nParamId) {
    case EsrParam_Sensitivity: {
        // Zero selects the default level; otherwise only 1 to 5 pass.
        const i32 nLevel = nValue == 0 ? static_cast<i32>(kEsrDefSensitivity) : nValue;
        if (nLevel < 1 || nLevel > 5) {
            rc = vqErr_InvArg;
            break;
        }
        pObj->Sensitivity = static_cast<u32>(nLevel);
        logNumber(pSys, pObj->Sensitivity);
        logText(pSys, "EsrSetParam:Sensitivity Success!");
        break;
    }
    case EsrParam_ResponseTimeout:
        if (nUnsigned != 0 && (nUnsigned < 1000 || nUnsigned > 5000)) {
            vqLog(pSys, "EsrSetParam: failed. Responsetimeout, parameter nVal=%d, it is should be [%d,%d]\n\r\n", nValue,
                  1000, 5000);
            rc = vqErr_InvArg;
            break;
        }
        // Zero is stored as the largest u32, and the log shows that stored value, not the zero
        // passed in.
        pObj->ResponseTimeout = nUnsigned == 0 ? 0xFFFFFFFFu : nUnsigned;
        logNumber(pSys, pObj->ResponseTimeout);
        logText(pSys, "EsrSetParam:ResponseTimeout Success!");
        break;
    case EsrParam_SpeechTimeout:
        // Same scheme as the response time-out, with 20000 as the upper bound: 999 and 20001 fail,
        // 0 and 1000 pass.
        if (nUnsigned != 0 && (nUnsigned < 1000 || nUnsigned > 20000)) {
            vqLog(pSys, "EsrSetParam: failed. Speechtimeout,parameter nVal=%d, it is should be [%d,%d]\n\r\n", nValue,
                  1000, 20000);
            rc = vqErr_InvArg;
            break;
        }
        pObj->SpeechTimeout = nUnsigned == 0 ? 0xFFFFFFFFu : nUnsigned;
        logNumber(pSys, pObj->SpeechTimeout);
        logText(pSys, "EsrSetParam:SpeechTimeout Success!");
        break;
    case EsrParam_SpeechNotify:
        // Stored: the recogniser takes its low byte when it is made.
        pObj->SpeechNotify = nUnsigned;
        logNumber(pSys, nUnsigned);
        logText(pSys, "EsrSetParam:SpeechNotify Success!");
        break;
    case EsrParam_AudioDiscard: {
        // The sample count must fit the i32 discard counter.
        const u64 nSamples = static_cast<u64>(nUnsigned) * 8000 / 1000;
        // The product is formed in 64 bits, so it cannot wrap before this test. The largest value
        // accepted is 268435455, giving 2147483640 samples; one more gives 2147483648 and is
        // refused.
        if (nValue < 0 || nSamples > 0x7FFFFFFFu) {
            rc = vqErr_InvArg;
            break;
        }
        // Samples are stored, eight for each unit of the value, so 500 becomes 4000. The log keeps
        // the caller's own number.
        pObj->AudioDiscard = static_cast<u32>(nSamples);
        logNumber(pSys, nUnsigned);
        logText(pSys, "EsrSetParam:AudioDiscard Success!");
        break;
    }
    case EsrParam_EnhanceVAD:
        // Only the low byte is kept: 256 is stored, and logged, as 0.
        pObj->EnhanceVAD = static_cast<u8>(nUnsigned);
        logNumber(pSys, pObj->EnhanceVAD);
        logText(pSys, "EsrSetParam:EnhanceVAD Success!");
        break;
    case EsrParam_DISABLEVAD:
        pObj->DISABLEVAD = static_cast<u8>(nUnsigned);
        logNumber(pSys, pObj->DISABLEVAD);
        logText(pSys, "EsrSetParam:DISABLEVAD Success!");
        break;
    default:
        vqLog(pSys, "EsrSetParam: failed. parameter nParamID=%d is not support!\n\r\n", static_cast<int>(nParamId));
        rc = vqErr_InvArg;
        break;
    }
    // The cases log without a trailing blank, so this one closes the entry for success and failure
    // alike.
    logBlank(pSys);
    vqUnlock(pSys);
    return rc;
}

void EsrSetUserData(EsrObj* pObj, void* pUserData)
{
    if (EsrCheckObj(pObj) != vqErr_Success) return;
    // This changes the engine's own copy of the host record. Later callbacks receive the new
    // pointer, including the log call just below and the freeing of blocks allocated under the old
    // one.
    pObj->tUserSys.host.pUserData = pUserData;
    logSuccess(EsrSys(pObj), "EsrSetUserData:Success!");
}

// Null can mean a bad object or simply that the host's pointer is null.
void* EsrGetUserData(EsrObj* pObj)
{
    if (EsrCheckObj(pObj) != vqErr_Success) return nullptr;
    return pObj->tUserSys.host.pUserData;
}

// Needs no engine object. If either pointer is null, neither output is written.
u32 EsrGetVersion(u8* pnMajor, u8* pnMinor)
{
    if (pnMajor == nullptr || pnMinor == nullptr) return vqErr_InvArg;
    *pnMajor = 3;
    *pnMinor = 0;
    return vqErr_Success;
}

const char* EsrGetErrorString(u32 nCode) { return vqErrorString(nCode); }

// Converts a zero-ended narrow text to UTF-16 without a closing zero. *pnBufSize is in bytes both
// ways: the room in pOut on entry, the size of the result on return. In GB, a letter and a
// two-byte character, three bytes in all, give two units and so 4.
u32 EsrConvertAToU(EsrObj* pObj, u16* pOut, u32* pnBufSize, const char* szText, u16 nEncoding)
{
    const u32 rcObj = EsrCheckObj(pObj);
    if (rcObj != vqErr_Success) return rcObj;
    UserSystemState* pSys = EsrSys(pObj);
    if (pOut == nullptr || pnBufSize == nullptr || szText == nullptr) {
        vqLog(pSys, "EsrConvertAToU: failed! exist parameter is null\r\n");
        return vqErr_InvArg;
    }
    // Points at the object's slot for this encoding, so one path below can both fill and reuse it.
    // Null marks an unsupported encoding.
    EsrCodePage** ppCp = nEncoding == 936     ? &pObj->pCodePageGB
                         : nEncoding == 950   ? &pObj->pCodePageBig5
                         : nEncoding == 65001 ? &pObj->pCodePageUTF8
                                              : nullptr;
    if (ppCp == nullptr) {
        vqLog(pSys, "EsrConvertAToU: failed! parameter nEncoding value is not support.\r\n");
        return vqErr_InvArg;
    }
    u32 nLen = 0;
    while (nLen <= kConvertMaxBytes && szText[nLen] != 0) ++nLen;
    // The count stops at 257, so an overlong text is refused without being read to its end.
    if (nLen > kConvertMaxBytes) {
        vqLog(pSys, "EsrConvertAToU: failed!The length of pStrA is more than %d bytes!\n\r\n",
              static_cast<int>(kConvertMaxBytes));
        return vqErr_InvCall;
    }
    // Opened by the first conversion and then kept in the object for later ones.
    if (pObj->pGrmVrf == nullptr) {
        const u16* names[] = {kGrmVrfName};
        const u32 rc = vqResGroup_Create(pSys, names, 1, &pObj->pGrmVrf);
        if (rc != vqErr_Success) {
            // Cleared so that the next call tries again instead of using whatever a failed
            // creation left.
            pObj->pGrmVrf = nullptr;
            vqLog(pSys, "EsrConvertAToU: vqResGroup_Create failed!\n\r\n");
            return rc;
        }
    }
    if (*ppCp == nullptr) {
        *ppCp = EsrCodePageCreate(pObj, nEncoding, pObj->pGrmVrf);
        // The encoding was checked above, so null here can only mean that memory ran out.
        if (*ppCp == nullptr) {
            vqLog(pSys, nEncoding == 936   ? "EsrConvertAToU: pEsrObj->pCodePageGB is out of memory!\n\r\n"
                        : nEncoding == 950 ? "EsrConvertAToU: pEsrObj->pCodePageBig5 is out of memory!\n\r\n"
                                           : "EsrConvertAToU: pEsrObj->pCodePageUTF8 is out of memory!\n\r\n");
            return vqErr_OutOfMemory;
        }
    }
    // The size is known only after decoding, so the text is decoded here first and pOut stays
    // untouched when it proves too small.
    u16* pWork = static_cast<u16*>(vqMalloc(pSys, kConvertWorkBytes));
    if (pWork == nullptr) {
        vqLog(pSys, "EsrConvertAToU: pTextW is out of memory!\n\r\n");
        return vqErr_OutOfMemory;
    }
    EsrCodePage* pCp = *ppCp;
    // The code page is reused between calls. A previous text cut inside a character may have left
    // bytes pending, which would otherwise join the start of this one.
    EsrCodePageReset(pCp);
    // Code points above U+FFFF become a surrogate pair; 256 bytes of text
    // never give more than the work buffer's 256 units.
    const u32 nUnits =
        EsrCodePageTextToUtf16(pCp, reinterpret_cast<const u8*>(szText), pWork, kConvertWorkBytes / 2);
    const u32 nBytes = 2 * nUnits;
    u32 rc = vqErr_Success;
    // On a short buffer the needed size is handed back, so the host can retry: three units with
    // room for 4 bytes fail and report 6.
    if (nBytes > *pnBufSize) {
        vqLog(pSys, "EsrConvertAToU: failed! need %d bytes to save result,but parameter *pnBufSize=%d!\n\r\n",
              static_cast<int>(nBytes), static_cast<int>(*pnBufSize));
        *pnBufSize = nBytes;
        rc = vqErr_Failed;
    } else {
        vqMemCopy(pOut, pWork, nBytes);
        *pnBufSize = nBytes;
        vqLogData(pSys, szText, nLen, vqLogCode_Text, 0);
        vqLogData(pSys, pWork, nBytes, kLogCodeUtf16Text, 0);
        logSuccess(pSys, "EsrConvertAToU:Success!");
    }
    // Both outcomes arrive here, so the work buffer is freed after a short buffer too.
    vqFree(pSys, pWork);
    return rc;
}
