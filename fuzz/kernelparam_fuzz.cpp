// The kernel-parameter file named by -KernelParamConfig
// (ReadKernelParamConfig), which also writes KernelParam.log.

#include "resforge/buildrecord.h"
#include "resforge/kernelparam.h"
#include "support/fuzzscratch.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzWriteFile("kp.txt", pData, nSize);
    // KernelParam.log goes into the scratch directory, the current one.
    BuildRecord build;
    build.szLogDir[0] = '.';
    (void)ReadKernelParamConfig("kp.txt", &build);
    return 0;
}
