// The voice-tag data: the state distance matrix StateDist.log, read back
// and clustered (LbgClusterFile). Matrices are kept small: clustering is
// quadratic in the states, and a large one would only measure time.

#include "resforge/modelprocess/lbgcluster.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 16384) return 0;
    FuzzWriteFile("StateDist.log", pData, nSize);
    StateClusterResult result;
    (void)LbgClusterFile("StateDist.log", &result);
    return 0;
}
