/*
 * Formats text lines and carries log records, errors, locks, sleeps and yields to the host as
 * messages. vqLog and vqPrintError build a line on the stack with formatLine and pass it to
 * vqLogData, which sends a header and then the bytes. Everything leaves through vqSendMessage, and
 * a nonzero reply clears the matching switch in UserSystemState, so later calls of that kind
 * return without asking the host.
 */
#include "common/vqlog.h"

#include "common/vqchecksum.h"
#include "common/vqhost.h"

#include <cstdarg>

namespace {

// A line under construction: at most kLogLineMax characters, then room for
// the appended newline and a terminating zero.
struct LogLine {
    // Characters beyond the limit are dropped by Put. The two spare bytes let formatLine add the
    // newline and the zero to a full line without a further test.
    char aText[kLogLineMax + 2];
    u32 nLength = 0;

    void Put(char c)
    {
        if (nLength < kLogLineMax) aText[nLength++] = c;
    }
    bool Full() const { return nLength >= kLogLineMax; }
};

// Writes v in base 10 or 16 with at least nWidth digits, zero-padded.
void putNumber(LogLine& line, u64 v, u32 nBase, u32 nWidth, bool bUpper)
{
    const char* szDigits = bUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    char aDigits[24];
    u32 n = 0;
    // Digits come out lowest first and are then emitted in reverse: 255 in base 16 with width 4
    // collects f, f, 0, 0 and prints 00ff. The do loop makes 0 print one digit. A u64 needs at
    // most 20 decimal digits and the width is at most 9, so 24 places are enough.
    do {
        aDigits[n++] = szDigits[v % nBase];
        v /= nBase;
    } while (v != 0);
    while (n < nWidth) aDigits[n++] = '0';
    while (n != 0) line.Put(aDigits[--n]);
}

// Formats szFormat into line; false when the format holds a conversion the
// formatter does not know (the line is then dropped).
bool formatLine(LogLine& line, const char* szFormat, va_list args)
{
    for (const char* f = szFormat; *f != 0 && !line.Full(); f++) {
        if (*f != '%') {
            line.Put(*f);
            continue;
        }
        f++;
        if (*f == '%') {
            line.Put('%');
            continue;
        }
        if (*f == '0') f++;
        u32 nWidth = 0;
        // Only one width digit is taken, so "%12d" reads width 1, meets the 2 as an unknown
        // conversion and drops the line.
        if (*f >= '1' && *f <= '9') nWidth = static_cast<u32>(*f++ - '0');
        switch (*f) {
        case 'd': {
            const int v = va_arg(args, int);
            if (v < 0) line.Put('-');
            // Negating as unsigned keeps the lowest int defined: its magnitude 2147483648 does not
            // fit in an int. The sign is not counted in the width, so -5 with "%3d" prints -005.
            const u32 nMagnitude = v < 0 ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
            putNumber(line, nMagnitude, 10, nWidth, false);
            break;
        }
        case 'u': putNumber(line, va_arg(args, unsigned), 10, nWidth, false); break;
        case 'x': putNumber(line, va_arg(args, unsigned), 16, nWidth, false); break;
        case 'X': putNumber(line, va_arg(args, unsigned), 16, nWidth, true); break;
        case 'p':
        case 'P': {
            const bool bUpper = *f == 'P';
            const uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(args, const void*));
            line.Put('0');
            line.Put(bUpper ? 'X' : 'x');
            putNumber(line, v, 16, 8, bUpper);
            break;
        }
        case 's':
        case 'S': {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) s = "(null)";
            while (*s != 0 && !line.Full()) line.Put(*s++);
            break;
        }
        default: return false;  // also a "%" at the very end
        }
    }
    // At 512 characters the newline lands at index 512 and the zero at 513, the last byte of the
    // buffer.
    if (line.nLength == 0 || line.aText[line.nLength - 1] != '\n') line.aText[line.nLength++] = '\n';
    line.aText[line.nLength] = 0;
    return true;
}

} // namespace

u32 vqSendMessage(UserSystemState* pSys, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    if (pSys == nullptr) return 1;
    return vqHost_Message(pSys, pSys, nMessage, wParam, lParam);
}

void vqLock(UserSystemState* pSys)
{
    // A refused lock also silences the matching vqUnlock, because both test the same switch.
    if (pSys != nullptr && pSys->bLockOn != 0 && vqSendMessage(pSys, vqMsg_Lock, 0, 0) != 0) pSys->bLockOn = 0;
}

void vqUnlock(UserSystemState* pSys)
{
    if (pSys != nullptr && pSys->bLockOn != 0 && vqSendMessage(pSys, vqMsg_Unlock, 0, 0) != 0) pSys->bLockOn = 0;
}

void vqSleep(UserSystemState* pSys, u32 nMilliseconds)
{
    if (pSys != nullptr && pSys->bSleepOn != 0 && vqSendMessage(pSys, vqMsg_Sleep, nMilliseconds, 0) != 0)
        pSys->bSleepOn = 0;
}

void vqServiceYield(UserSystemState* pSys)
{
    if (pSys == nullptr) return;
    if (pSys->bYieldOn != 0) {
        // A refusal moves on to the sleep within this same call, so the host still gets a pause if
        // sleeping is on.
        if (vqSendMessage(pSys, vqMsg_Yield, 0, 0) == 0) return;
        pSys->bYieldOn = 0;
    }
    vqSleep(pSys, 1);
}

void vqLogData(UserSystemState* pSys, const void* pData, u32 nSize, u32 nCode, u32 nKind)
{
    // A null pData is itself reported through vqLog, which comes back here with a valid line, so
    // the recursion ends after one step.
    if (pSys == nullptr || !VQ_CHECK(pSys, pData != nullptr, "log data is given")) return;
    if (pSys->bLogOn == 0) return;
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(static_cast<const u8*>(pData), nSize, &nSum, &nCount);
    const u32 aHeader[kLogHeaderWords] = {kLogHeaderMagic[0], kLogHeaderMagic[1], kLogHeaderMagic[2],
                                          kLogHeaderMagic[3], nSum, nKind, nCode, nSize, kLogHeaderVersion};
    (void)vqSendMessage(pSys, vqMsg_LogData, kLogHeaderBytes, reinterpret_cast<uintptr_t>(aHeader));
    if (vqSendMessage(pSys, vqMsg_LogData, nSize, reinterpret_cast<uintptr_t>(pData)) != 0) pSys->bLogOn = 0;
}

void vqLog(UserSystemState* pSys, const char* szFormat, ...)
{
    if (pSys == nullptr || pSys->bLogOn == 0 || szFormat == nullptr) return;
    LogLine line;
    va_list args;
    va_start(args, szFormat);
    const bool bOk = formatLine(line, szFormat, args);
    va_end(args);
    if (bOk) vqLogData(pSys, line.aText, line.nLength, vqLogCode_Text, vqLogKind_Platform);
}

void vqPrintError(UserSystemState* pSys, const char* szFormat, ...)
{
    // The log switch is not tested here, because the error message must go out even with logging
    // off; vqLogData tests it for the record.
    if (pSys == nullptr || pSys->host.lpfnMessage == nullptr || szFormat == nullptr) return;
    LogLine line;
    va_list args;
    va_start(args, szFormat);
    const bool bOk = formatLine(line, szFormat, args);
    va_end(args);
    if (!bOk) return;
    // Runs before the error message, and both use the same stack buffer, so the text is valid for
    // the host only during the callback.
    vqLogData(pSys, line.aText, line.nLength + 1, vqLogCode_Text, vqLogKind_Error);
    (void)vqSendMessage(pSys, vqMsg_Error, 0, reinterpret_cast<uintptr_t>(line.aText));
}

void vqNarrowName(const u16* szName, char* pOut, u32 nOut)
{
    if (pOut == nullptr || nOut == 0) return;
    u32 i = 0;
    if (szName != nullptr) {
        for (; szName[i] != 0 && i + 1 < nOut; i++) pOut[i] = szName[i] < 0x80 ? static_cast<char>(szName[i]) : '?';
    }
    pOut[i] = 0;
}

bool vqCheckAt(UserSystemState* pSys, bool bOk, const char* szWhat, const char* szFile, u32 nLine)
{
    if (bOk || pSys == nullptr) return bOk;
    // Cuts the path down to the part after its last slash, so "source/common/vqlog.cpp" is logged
    // as "vqlog.cpp".
    for (const char* p = szFile; *p != 0; p++) {
        if (*p == '/') szFile = p + 1;
    }
    vqLog(pSys, "Assertion failed: %s (%s:%u)", szWhat, szFile, static_cast<unsigned>(nLine));
    return bOk;
}
