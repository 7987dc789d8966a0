// Stages whose code has not been written yet. Each one fails, so that the
// driver stops with that stage's own failure line and a non-zero exit.

#include "resforge/stages.h"

i32 BuildGrammars(LexiconDesc*, FileDesc*, u32)
{
    g_bBuildOK = 0;
    return 0;
}

i32 PruneModelByGrammar(u8**, u32*, u8*, u32, LexiconDesc*, u32)
{
    g_bBuildOK = 0;
    return 0;
}

i32 ConvertGrammarStructure(LexiconDesc*, u32)
{
    g_bBuildOK = 0;
    return 0;
}

i32 WriteResourceFileToBin(LexiconDesc*, u32, u8*, u32, FileDesc*)
{
    g_bBuildOK = 0;
    return 0;
}
