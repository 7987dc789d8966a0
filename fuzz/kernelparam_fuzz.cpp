// The kernel-parameter file named by -KernelParamConfig
// (ReadKernelParamConfig), which also writes KernelParam.log.

#include "resforge/kernelparam.h"
#include "support/fuzzbuild.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzWriteFile("kp.txt", pData, nSize);
    FuzzResetBuild();
    (void)ReadKernelParamConfig("kp.txt");
    FuzzResetBuild();
    return 0;
}
