// The command-word file: read into commands (ReadCmdFile) and scanned for
// the garbage penalty (GetGarbagePunishFactor), as the grammar stage does.

#include "resforge/cmdfile.h"
#include "resforge/configfile.h"
#include "support/fuzzscratch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzWriteFile("cmd.txt", pData, nSize);
    FileDesc desc{};
    std::strcpy(desc.szFile, "cmd.txt");
    double dFactor = 0;
    (void)GetGarbagePunishFactor(1, &desc, &dFactor);
    u16* pText = nullptr;
    CmdDesc* pCmdDesc = nullptr;
    u16* pCmdWord = nullptr;
    u16 nCmdNum = 0;
    if (ReadCmdFile(desc.szFile, &pText, &pCmdDesc, 0, &nCmdNum, &pCmdWord) != 0) {
        std::free(pText);
        std::free(pCmdDesc);
        std::free(pCmdWord);
    }
    return 0;
}
