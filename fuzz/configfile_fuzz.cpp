// The configuration file named by -Configuration (ReadConfiguration).

#include "resforge/configfile.h"
#include "support/fuzzscratch.h"

#include <cstdint>
#include <cstdlib>

// Passes the input through a scratch file, since the parser takes a file name, and ignores its
// verdict.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzWriteFile("config.txt", pData, nSize);
    u32 nFileNum = 0;
    FileDesc* pFileDesc = nullptr;
    (void)ReadConfiguration("config.txt", &nFileNum, &pFileDesc);
    // Runs after a failed read too; a pointer still null makes it a no-op.
    std::free(pFileDesc);
    return 0;
}
