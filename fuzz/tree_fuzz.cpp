// The input as TREE.final, the state-tying decision trees, through the model stage and the rest of the build, with the other files of the sample build.

#include "support/fuzzbuild.h"
#include "support/fuzzsample.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzPutSampleBuild();
    FuzzWriteFile(kFuzzTreeName, pData, nSize);
    (void)FuzzRunResforge(FuzzSampleBuildArgs());
    return 0;
}
