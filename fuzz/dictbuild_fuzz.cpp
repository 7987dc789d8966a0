// The input as a whole dictionary build from the command text to the
// resource file's read-back, with the other files of the sample build. The
// grammar stage reads the command text; the model stage's results of the
// first build serve every later one.

#include "support/fuzzbuild.h"
#include "support/fuzzsample.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzPutSampleBuild();
    FuzzWriteFile(kFuzzCmdName, pData, nSize);
    (void)FuzzRunResforgeKeptModel(FuzzSampleBuildArgs());
    return 0;
}
