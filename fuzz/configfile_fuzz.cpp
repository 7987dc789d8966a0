// The configuration file named by -Configuration (ReadConfiguration).

#include "resforge/configfile.h"
#include "support/fuzzbuild.h"
#include "support/fuzzscratch.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzWriteFile("config.txt", pData, nSize);
    FuzzResetBuild();
    u32 nFileNum = 0;
    FileDesc* pFileDesc = nullptr;
    (void)ReadConfiguration("config.txt", &nFileNum, &pFileDesc);
    std::free(pFileDesc);
    FuzzResetBuild();
    return 0;
}
