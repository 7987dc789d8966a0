#include "resforge/buildrecord.h"

#include "resforge/modelprocess/modelprocess.h"

#include <cstdlib>

// Out of line: the model record is a complete type only here.
BuildRecord::BuildRecord() = default;

BuildRecord::~BuildRecord()
{
    free(pKernelParams);
    free(pFixModel);
    free(pDTree);
}
