/*
 * Builds the name tables of the converted model and writes four logs about it. Names are copied
 * from the model's records into stores owned by the names record, and the tables point into those
 * stores. The two name functions finish their tables before calling the shared log writer, so a
 * failed log leaves the tables complete. Failures are printed, except for the Gaussian dump, and
 * none is returned to the caller.
 */
#include "resforge/modelprocess/modellog.h"

#include "platform/dirs.h"
#include "resforge/console.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/widelog.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

char** NameStoreReset(NameStore* pStore, size_t nCount, size_t nBytes)
{
    pStore->bytes.assign(nCount * nBytes, 0);
    pStore->ptrs.resize(nCount);
    // The pointers are taken only after the bytes have their final size, since assign may move the
    // buffer. With nBytes = 32, name 3 would start at byte 96.
    for (size_t i = 0; i < nCount; i++) pStore->ptrs[i] = pStore->bytes.data() + i * nBytes;
    return pStore->ptrs.data();
}

// Copies the kModelNameBytes names of records into pStore (Out, replaced).
template <typename Record>
static char** copyNames(const std::vector<Record>& records, NameStore* pStore)
{
    char** ppNames = NameStoreReset(pStore, records.size(), kModelNameBytes);
    // The whole fixed-size field is copied, so the terminator has to lie within szName itself.
    for (size_t i = 0; i < records.size(); i++) memcpy(ppNames[i], records[i].szName, kModelNameBytes);
    return ppNames;
}

const char* ModelLogDir(const char* szLogDir) { return szLogDir && szLogDir[0] ? szLogDir : "."; }

// One of the C-source name logs in the LOG directory: the generator
// comment, the count and name-length defines, then the names as an array of
// strings, each line starting with szIndent.
static void writeNameLog(const char* szLogDir, const char* szName, const char* szCountName, const char* szArrayLine, const char* szIndent,
                         char* const* ppNames, u32 n)
{
    platform::DirGuard dir(ModelLogDir(szLogDir));
    WideLog log;
    if (!dir.ok() || !log.Open(szName)) {
        ConPrintf("Can't build %s!\n", szName);
        return;
    }
    LogStamp t = LogGetStamp();
    log.Printf("\r\n/* 该文件由RevurIruvivaza生成 %d-%d-%d %d:%d */\r\n", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute);
    log.Printf("\r\n#define %s    %d\r\n", szCountName, static_cast<int>(n));
    log.Printf("#define MODEL_STR_LEN_MAX   %d\r\n", static_cast<int>(kModelNameBytes));
    log.Printf("%s\r\n", szArrayLine);
    for (u32 i = 0; i < n; i++) log.Printf("%s\"%s\",\r\n", szIndent, ppNames[i]);
    log.Printf("};\r\n");
    if (!log.Close()) ConPrintf("Can't build %s!\n", szName);
}

void WriteStateNameLog(const char* szLogDir, const char* szName, const FixedHMMSet* pFixed, ModelNames* pNames)
{
    const u32 n = static_cast<u32>(pFixed->states.size());
    pNames->ppStateName = copyNames(pFixed->states, &pNames->stateNames);
    pNames->nStateNameNum = n;
    // Only the last two states are looked at. The test on n keeps the unsigned subtraction from
    // wrapping when there are fewer than two. With 100 states ending in both names the count
    // becomes 98.
    for (u32 i = n >= 2 ? n - 2 : 0; i < n; i++)
        if (strcasecmp(pNames->ppStateName[i], kSilName) == 0 ||
            strcasecmp(pNames->ppStateName[i], kNewFillerName.data()) == 0)
            pNames->nStateNameNum--;

    // Passes n rather than nStateNameNum, so the log also lists the states left out of that count.
    writeNameLog(szLogDir, szName, "STATE_MUM", "char g_ppStateName[STATE_MUM][MODEL_STR_LEN_MAX] = {", "    ",
                 pNames->ppStateName, n);
}

void WriteMonoHMMNameLog(const char* szLogDir, const char* szName, const FixedHMMSet* pFixed, ModelNames* pNames)
{
    const u32 n = static_cast<u32>(pFixed->monoHMMs.size());
    pNames->ppMonoHMMName = copyNames(pFixed->monoHMMs, &pNames->monoNames);
    // The copy is made here, from the same set, so it always holds exactly
    // the names counted in nMonoHMMNum.
    pNames->ppMonoHMMNameCopy = copyNames(pFixed->monoHMMs, &pNames->monoNameCopies);
    pNames->nMonoHMMNum = n;
    // The garbage phone decides how garbage commands are built; it must not
    // depend on whether a log could be written.
    pNames->nGarbagePhoneId = 0;
    // The scan runs to the end, so the last of several equal names wins. A result of 0 can mean
    // either the first phone or no match.
    for (u32 i = 0; i < n; i++)
        if (strcmp(pNames->ppMonoHMMName[i], "garbage") == 0) pNames->nGarbagePhoneId = i;

    writeNameLog(szLogDir, szName, "ESR_PHONE_NUM", "char g_ppMonoHMMName[ESR_PHONE_NUM][SR_NAME_MAX] = {", "\t",
                 pNames->ppMonoHMMName, n);
}

static void appendInt(std::string* pText, int v)
{
    // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion fits and its
    // error code can be ignored.
    char buf[16];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    pText->append(buf, p);
}

void WriteGaussInfoLog(const char* szLogDir, const ProductRes* pRes)
{
    std::string text;
    text.reserve(static_cast<size_t>(pRes->nMixTotal) * 128);
    const u8* p = pRes->pool.data();
    // Each record is kFixGaussBytes long, and the pool has to hold nMixTotal of them.
    for (u32 i = 0; i < pRes->nMixTotal; i++, p += kFixGaussBytes) {
        char head[32];
        snprintf(head, sizeof head, "iGauss %03d:\r\n", static_cast<int>(i));
        text += head;
        text += "\tGConst=";
        // The word is stored low byte first, and the cast to i16 restores its sign: bytes 0xFE
        // 0xFF give -2.
        appendInt(&text, static_cast<i16>(p[0] | (p[1] << 8)));
        text += "\r\n\tpfMeanVar:";
        for (u32 d = 0; d < kFeaDim; d++) {
            // The kFeaDim words follow directly after the two GConst bytes: d = 0 reads bytes 2
            // and 3.
            appendInt(&text, static_cast<i16>(p[2 + 2 * d] | (p[3 + 2 * d] << 8)));
            text += ", ";
        }
        text += "\r\n\r\n";
    }
    platform::DirGuard dir(ModelLogDir(szLogDir));
    if (dir.ok()) (void)WriteTextLog("GaussInfo.log", text); // nothing is reported for this log
}

void WriteModelInfoLog(const char* szLogDir, const FixedHMMSet* pFixed)
{
    platform::DirGuard dir(ModelLogDir(szLogDir));
    WideLog log;
    if (!dir.ok() || !log.Open("ModelInfo.Log")) {
        ConPrintf("Can't open file ModelInfo.Log!\n");
        return;
    }
    // Adds up the mixture counts of the states, as the set is not asked for a total.
    u32 nGauss = 0;
    for (const FixedState& state : pFixed->states) nGauss += state.nMixNum;
    log.Printf("FeatureDim: %d\n", static_cast<int>(pFixed->nDim));
    log.Printf("State Count: %d\n", static_cast<int>(pFixed->states.size()));
    log.Printf("Gauss Count: %d\n", static_cast<int>(nGauss));
    log.Printf("MonoHMM Count: %d\n", static_cast<int>(pFixed->monoHMMs.size()));
    for (size_t i = 0; i < pFixed->states.size(); i++)
        log.Printf("State ID: %d Name: %s\n", static_cast<int>(i), pFixed->states[i].szName);
    for (size_t i = 0; i < pFixed->monoHMMs.size(); i++)
        log.Printf("MonoHMM ID: %d Name: %s\n", static_cast<int>(i), pFixed->monoHMMs[i].szName);
    if (!log.Close()) ConPrintf("Can't open file ModelInfo.Log!\n");
}
