#include "resforge/buildrecord.h"

#include "platform/atomicfile.h"
#include "resforge/modelprocess/modelprocess.h"

#include <cstdlib>

// Out of line: the model record and the pending output are complete types only here.
BuildRecord::BuildRecord() = default;

BuildRecord::~BuildRecord()
{
    free(pKernelParams);
    free(pFixModel);
    free(pDTree);
}
