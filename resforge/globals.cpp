/*
 * Holds process-wide build settings and model pointers with their starting values, and a function
 * that puts those values back so that another build in the same process does not inherit them.
 */
#include "resforge/globals.h"

char g_szModelFile[kModelPathBytes];
char g_szTreeFile[kModelPathBytes];
char g_szInputDir[kDirPathBytes];
char g_szOutputDir[kDirPathBytes];
char g_szLogDir[kDirPathBytes];
char g_szConfigFile[kOptionPathBytes];
char g_szKernelParamFile[kOptionPathBytes];
char g_szDictFile[kOptionPathBytes];

i32 g_bWordModel = 0;
i32 g_nModelType = 1;
i32 g_bBuildOK = -1;
i16* g_pKernelParams = nullptr;
i32 g_nTagClusters = 200;
double g_dGarbagePunishFactor = 1.0;
const char* g_szResFileName = "";
float g_fVarCoefb = 0.0f;

u8* g_pFixModel = nullptr;
u32 g_nFixModelSize = 0;
u8* g_pDTree = nullptr;
char** g_ppModelStateName = nullptr;
u32 g_nModelStateNum = 0;
u16 g_nSilStateId = 0;

// The values repeat the initialisers above, so a changed default must be changed in both places.
// Paths are emptied by their first byte alone. Pointers are only set to null: nothing is freed
// here, so a block held only through one of them must be released before the call.
void ResetBuildGlobals()
{
    g_szModelFile[0] = g_szTreeFile[0] = g_szInputDir[0] = 0;
    g_szOutputDir[0] = g_szLogDir[0] = 0;
    g_szConfigFile[0] = g_szKernelParamFile[0] = g_szDictFile[0] = 0;
    g_bWordModel = 0;
    g_nModelType = 1;
    g_bBuildOK = -1;
    g_pKernelParams = nullptr;
    g_nTagClusters = 200;
    g_dGarbagePunishFactor = 1.0;
    g_szResFileName = "";
    g_fVarCoefb = 0.0f;
    g_pFixModel = nullptr;
    g_nFixModelSize = 0;
    g_pDTree = nullptr;
    g_ppModelStateName = nullptr;
    g_nModelStateNum = 0;
    g_nSilStateId = 0;
}
