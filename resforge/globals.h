#pragma once
// Process-wide state of one resforge build. The command line fills the
// paths and options, the kernel-parameter step the parameter block, the
// model stage the model images; later steps read them. Everything lives
// until the process ends unless a step says it frees it.

#include <cstdint>

using i16 = int16_t;
using u16 = uint16_t;
using i32 = int32_t;
using u32 = uint32_t;
using u8 = uint8_t;

inline constexpr int kModelPathBytes = 264;   // "<InputDir>/MODELS.final"
inline constexpr int kDirPathBytes = 260;     // output and LOG directories
inline constexpr int kOptionPathBytes = 1024; // -Configuration, -KernelParamConfig, -Dictionary

extern char g_szModelFile[kModelPathBytes];
extern char g_szTreeFile[kModelPathBytes];
extern char g_szInputDir[kDirPathBytes];
extern char g_szOutputDir[kDirPathBytes];
extern char g_szLogDir[kDirPathBytes];
extern char g_szConfigFile[kOptionPathBytes];
extern char g_szKernelParamFile[kOptionPathBytes];
extern char g_szDictFile[kOptionPathBytes];

extern i32 g_bWordModel;  // -bWordModel: non-zero for a whole-word model set
extern i32 g_nModelType;  // 1 Chinese and English phones, 2 Chinese only, 3 English only
extern i32 g_bBuildOK;    // -1 until a step fails, then 0; later steps refuse to run
extern i16* g_pKernelParams;         // the 32-value KernelParams block
extern i32 g_nTagClusters;           // voice-tag cluster count (KernelParams value 4)
extern double g_dGarbagePunishFactor; // garbage penalty, default 1.0
extern const char* g_szResFileName;  // "vqResource.vrf" once the build is set up
extern float g_fVarCoefb;            // variance quantisation coefficient
// The value the build sets it to (bits 0xC036B1B3).
inline constexpr float kVarCoefb = -2.854596f;

// Model stage results.
extern u8* g_pFixModel;        // FixModelImage bytes
extern u32 g_nFixModelSize;    // its size in bytes
extern u8* g_pDTree;           // vqDTree bytes
extern char** g_ppModelStateName; // one 40-byte name per model state
extern u32 g_nModelStateNum;
extern u16 g_nSilStateId;      // state id of the silence state

// Puts every global back to its start value (tests run many builds in one process).
void ResetBuildGlobals();
