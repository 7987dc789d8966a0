/*
 * Fills two lookup tables, one per variance coefficient, and writes them out as C source. Each
 * entry is computed from its index in floating point, then rounded and clamped to a 16-bit Q8
 * value. The tables are filled before a file is opened, so the caller has them even when writing
 * fails. The first log carries one table in decimal beside the unrounded values; the second
 * carries both in hexadecimal.
 */
#include "resforge/modelprocess/meanvartab.h"

#include "platform/codepage.h"
#include "platform/dirs.h"
#include "resforge/console.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/widelog.h"

#include <cmath>
#include <cstdio>
#include <string>

// Value of entry i before the conversion to Q8: (m / sqrt(level))^2 with
// level = 2.71828^(v / coefficient), in double precision.
static double entryValue(u32 i, float fCoef)
{
    // Entry 4095 gives w = 2047, so m = 63/64 and v = 31; entry 0 gives m = -1 and v = 0. Taking v
    // from i equals taking it from w, because 2048 is a multiple of 32.
    const i32 w = static_cast<i32>(i) - 2048;
    const double m = static_cast<double>(w >> 5) / 64.0;   // arithmetic shift: -1 .. 63/64
    const i32 v = static_cast<i32>(i & 31);
    // Avoids dividing by a zero coefficient; the whole table becomes 0 instead.
    if (fCoef == 0.0f) return 0.0;
    const double level = std::pow(kVarLevelBase, static_cast<double>(static_cast<float>(v) / fCoef));
    const double r = m / std::sqrt(level);
    return r * r;
}

static i16 toQ8(double value)
{
    // The 0.5 makes the truncating cast round: 0.01 gives 2.56, then 3.06, stored as 3. Both
    // limits are tested before the cast, which is undefined for values out of range.
    double t = 256.0 * value + 0.5;
    if (!(t > -32768.0)) return -32768;   // also catches a NaN
    if (t >= 32767.0) return 32767;
    return static_cast<i16>(static_cast<i32>(t));
}

static void fillTable(i16* pTable, float fCoef)
{
    for (u32 i = 0; i < kMeanVarTableSize; i++) pTable[i] = toQ8(entryValue(i, fCoef));
}

// The hexadecimal C array of ESSearchConst.log, 40 entries a line.
static void appendHexTable(std::string* pText, const i16* pTable, const char* szLastEnd)
{
    char buf[16];
    // The last entry is written after the loop because no comma may follow it. 4095 entries pass
    // here, so the final line holds 15 of them plus that last one.
    for (u32 i = 0; i + 1 < kMeanVarTableSize; i++) {
        snprintf(buf, sizeof buf, "0x%04x, ", static_cast<unsigned>(static_cast<u16>(pTable[i])));
        *pText += buf;
        if ((i + 1) % 40 == 0) *pText += "\r\n";
    }
    snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(static_cast<u16>(pTable[kMeanVarTableSize - 1])));
    *pText += buf;
    *pText += szLastEnd;
}

i32 WriteMeanVarTable(const char* szLogDir, const char* szName, float fVarCoefb, float fVarCoefbOrigin,
                      MeanVarTables* pTables)
{
    fillTable(pTables->s16MeanVarTable, fVarCoefb);
    fillTable(pTables->s16MeanVarTableOrigin, fVarCoefbOrigin);

    platform::DirGuard dir(ModelLogDir(szLogDir));
    WideLog log;
    if (!dir.ok() || !log.Open(szName)) {
        ConPrintf("Error:open file %s failed!\r\n", szName);
        return 0;
    }
    log.Printf("/* Input:Mean-fea:%dbit,Q%d, Var:%dbit,Q0; Output:Q8 */\r\n", ESR_MEAN_QUANT_BIT + 1,
               ESR_MEAN_QUANT_BIT, ESR_VAR_QUANT_BIT);
    log.Printf("vqConst vqInt16 g_s16MeanVarTable[%d] = \r\n{\r\n", static_cast<int>(kMeanVarTableSize));
    for (u32 i = 0; i < kMeanVarTableSize; i++)
        log.Printf(i + 1 < kMeanVarTableSize ? "  %d, /* Q8  %.3f */\r\n" : "  %d /* Q8  %.3f */\r\n};\r\n",
                   pTables->s16MeanVarTable[i], entryValue(i, fVarCoefb));
    if (!log.Close()) {
        ConPrintf("Error:open file %s failed!\r\n", szName);
        return 0;
    }

    std::string text;
    char buf[128];
    snprintf(buf, sizeof buf, platform::Utf8ToAnsi("/* 统一的均值方差表 g_fVarCoefb = %f */\r\n").c_str(),
             static_cast<double>(fVarCoefb));
    text += buf;
    text += "vqConst vqInt16 g_s16MeanVarTable[1<<(ESR_VAR_QUANT_BIT+ESR_MEAN_QUANT_BIT+1)] = \r\n{\r\n";
    appendHexTable(&text, pTables->s16MeanVarTable, "\r\n};\r\n\r\n\r\n");
    snprintf(buf, sizeof buf, platform::Utf8ToAnsi("/* 非统一的均值方差表 g_fVarCoefbOrigin = %f */\r\n").c_str(),
             static_cast<double>(fVarCoefbOrigin));
    text += buf;
    text += "vqConst vqInt16 g_s16MeanVarTableOrigin[1<<(ESR_VAR_QUANT_BIT+ESR_MEAN_QUANT_BIT+1)] = \r\n{\r\n";
    appendHexTable(&text, pTables->s16MeanVarTableOrigin, "\r\n};\r\n");

    if (!WriteTextLog("ESSearchConst.log", text)) {
        ConPrintf("Can't build ESSearchConst.log!\n");
        return 0;
    }
    return -1;
}
