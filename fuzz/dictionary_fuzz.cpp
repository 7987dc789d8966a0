// The input as the -Dictionary file (UTF-16LE words and phones) in a whole
// build, with the other files of the sample build. The grammar stage reads
// the dictionary; the model stage's results of the first build serve every
// later one.

#include "support/fuzzbuild.h"
#include "support/fuzzsample.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzPutSampleBuild();
    FuzzWriteFile(kFuzzDictName, pData, nSize);
    (void)FuzzRunResforgeKeptModel(FuzzSampleBuildArgs());
    return 0;
}
