// Stages whose code has not been written yet. Each one fails, so that the
// driver stops with that stage's own failure line and a non-zero exit.

#include "resforge/stages.h"

i32 BuildGrammars(LexiconDesc*, FileDesc*, u32)
{
    g_bBuildOK = 0;
    return 0;
}
