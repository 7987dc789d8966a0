// The input as MODELS.final, the acoustic model set (HTK text), through the model stage and the rest of the build, with the other files of the sample build.

#include "support/fuzzbuild.h"
#include "support/fuzzsample.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzPutSampleBuild();
    FuzzWriteFile(kFuzzModelName, pData, nSize);
    (void)FuzzRunResforge(FuzzSampleBuildArgs());
    return 0;
}
