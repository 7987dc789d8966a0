#include "resforge/buildrecord.h"

#include <cstdlib>

BuildRecord::~BuildRecord()
{
    free(pKernelParams);
    free(pFixModel);
    free(pDTree);
}
