/*
 * Maps each phone of the model to the index of its partner from a fixed list of pairs and logs the
 * table as C source. The table is stored in DTInfo before the log is written, so a failed write
 * returns 0 with fuzzyPhone already set, whereas a missing partner returns 0 with it untouched.
 */
#include "resforge/modelprocess/fuzzyphone.h"

#include "platform/dirs.h"
#include "resforge/console.h"
#include "resforge/modelprocess/dtreereader.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/widelog.h"

#include <cstdio>
#include <cstring>
#include <string>

i32 BuildFuzzyPhoneTable(const ModelNames& names, DTInfo* pInfo, const char* szOutputDir)
{
    const u32 n = names.nMonoHMMNum;
    char* const* ppNames = names.ppMonoHMMNameCopy;
    // Phones without a pair keep 0, which stands for no partner.
    std::vector<u16> table(n, 0);
    for (u32 i = 0; i < n; i++)
        for (const FuzzyPhonePair& pair : kFuzzyPhonePairs) {
            // Pairs work in one direction, and a pair whose first phone is absent from the model
            // is skipped without needing its partner.
            if (strcmp(ppNames[i], pair.szName) != 0) continue;
            u32 j = 0;
            while (j < n && strcmp(ppNames[j], pair.szPartner) != 0) j++;
            if (j == n) {
                ConPrintf("Error:can't find phone \"%s\"!", pair.szPartner);
                return 0;
            }
            table[i] = static_cast<u16>(j);
            break;
        }
    pInfo->fuzzyPhone = table;

    std::string text;
    char line[kModelNameBytes * 2 + 64];
    snprintf(line, sizeof line, "vqUInt16 g_pMHTable[%d] = {\r\n", static_cast<int>(n));
    text += line;
    for (u32 i = 0; i < n; i++) {
        // The last entry has no comma; its comment gets one more space to stay aligned.
        const bool bLast = i + 1 == n;
        snprintf(line, sizeof line, bLast ? "    %d" : "    %d,", static_cast<int>(table[i]));
        text += line;
        if (table[i] == 0)
            snprintf(line, sizeof line, bLast ? "     /* %s */" : "    /* %s */", ppNames[i]);
        else
            snprintf(line, sizeof line, bLast ? "     /* %s        %s */" : "    /* %s        %s */",
                     ppNames[i], ppNames[table[i]]);
        text += line;
        text += bLast ? "\r\n};\r\n" : "\r\n";
    }

    platform::DirGuard dir(szOutputDir && szOutputDir[0] ? szOutputDir : ".");
    if (!dir.ok() || !WriteTextLog("EsMHTable.log", text)) {
        ConPrintf("Error: Can not build [EsMHTable.log]!\n");
        return 0;
    }
    return -1;
}
