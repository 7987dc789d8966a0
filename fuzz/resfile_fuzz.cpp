// The resource file's read-back (CheckResourceFile): the header found
// directly and behind the command text of -MscMini 1.

#include "resforge/resfilewriter.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzWriteFile("vqResource.vrf", pData, nSize);
    for (bool bMscMini : {false, true}) (void)CheckResourceFile("vqResource.vrf", "vqResource.vrf", bMscMini);
    return 0;
}
