// The input as MODELS.final, the acoustic model set (HTK text), through
// the build's set-up and its model stage, with the other files of the
// sample build. The build stops after the model stage, which is where
// these files are read; the later stages run in the targets of their own
// inputs.

#include "support/fuzzbuild.h"
#include "support/fuzzsample.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzPutSampleBuild();
    FuzzWriteFile(kFuzzModelName, pData, nSize);
    (void)FuzzRunModelStage(FuzzSampleBuildArgs());
    return 0;
}
