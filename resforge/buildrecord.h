#pragma once
// The state of one resforge build: the paths and options the command line
// sets, the kernel parameters, and what the model stage hands to the
// grammar stage. The driver owns one record and passes it to each stage in
// turn; tests build their own. The fields carry the names the build's
// description gives its process-wide state, without the "g_" prefix.

#include "platform/systime.h"
#include "resforge/globals.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GrmM0EngineOps;
struct ModelRecord;
namespace platform {
class AtomicFile;
}

// Where the commands of the grammar being built come from, so that a
// message can name a command's file and line. The grammar stage fills it
// for each command-word file.
struct CmdOrigin {
    std::string szFile;     // the command-word file, system code page
    std::vector<i32> lines; // line of each command, in command order
    std::string szNote;     // set by the lexicon builder when a command fails without a message of its
                            // own; the grammar stage prints it after its failure line
};

struct BuildRecord {
    BuildRecord();
    // Frees the kernel parameters, the model image, the decision tree and
    // the model stage's records that the record still owns.
    ~BuildRecord();
    BuildRecord(const BuildRecord&) = delete;
    BuildRecord& operator=(const BuildRecord&) = delete;

    // Paths and options of the command line.
    char szModelFile[kModelPathBytes] = {};        // "<InputDir>/MODELS.final"
    char szTreeFile[kModelPathBytes] = {};         // "<InputDir>/TREE.final"
    char szInputDir[kDirPathBytes] = {};           // -InputDir; engine data files are read there
    char szOutputDir[kDirPathBytes] = {};          // -OutputDir; empty: the current directory
    char szLogDir[kDirPathBytes] = {};             // "<OutputDir>/LOG", or "LOG"
    char szConfigFile[kOptionPathBytes] = {};      // -Configuration
    char szKernelParamFile[kOptionPathBytes] = {}; // -KernelParamConfig; empty: the defaults
    char szDictFile[kOptionPathBytes] = {};        // -Dictionary; empty: the front end's phones
    i32 bWordModel = 0;                            // -bWordModel: non-zero for a whole-word model set
    i32 nModelType = 1;                            // 1 Chinese and English phones, 2 Chinese only, 3 English only

    // Set up before the model stage.
    i16* pKernelParams = nullptr;       // the 32-value KernelParams block (malloc'd, owned)
    i32 nTagClusters = 200;             // voice-tag cluster count (KernelParams value 4)
    double dGarbagePunishFactor = 1.0;  // garbage penalty of the command-word files
    const char* szResFileName = "";     // "vqResource.vrf" once the build is set up
    float fVarCoefb = 0.0f;             // variance quantisation coefficient of the fixed-point model

    // Results of the model stage.
    u8* pFixModel = nullptr;            // FixModelImage bytes (malloc'd, owned until pruning takes them)
    u32 nFixModelSize = 0;              // its size in bytes
    u8* pDTree = nullptr;               // vqDTree bytes (malloc'd, owned until the grammar stage frees them)
    u32 nDTreeSize = 0;                 // its size in bytes
    char** ppModelStateName = nullptr;  // one 40-byte name per model state, kept in pModel
    u32 nModelStateNum = 0;             // entries of ppModelStateName
    u16 nSilStateId = 0;                // state id of the silence state
    char** ppMonoHMMName = nullptr;     // the model's phone names in phone order, kept in pModel
    u32 nMonoHMMNum = 0;                // entries of ppMonoHMMName
    u32 nGarbagePhoneId = 0;            // phone index of "garbage", 0 when the model has none
    std::unique_ptr<ModelRecord> pModel; // the model stage's records, which the names above point into
    // vqTagModel.vrf, written whole by the model stage under a temporary
    // name; the resource writer puts it in place with vqResource.vrf, so a
    // build that fails leaves the older pair as it was. Null: none.
    std::unique_ptr<platform::AtomicFile> pTagModelOut;

    // The surroundings of the build, which tests replace: the key wait
    // after the usage text and the clock of the start and end lines.
    int (*lpfnWaitKey)() = getchar;
    void (*lpfnGetSystemTime)(platform::SystemTime*) = platform::GetSystemTime;

    // The model stage the driver runs; null: RunModelStage. The fuzz targets
    // of the later stages hand in one that gives every build the results of
    // a model read once.
    i32 (*lpfnModelStage)(BuildRecord* pBuild, i32 bVoiceTagEnable) = nullptr;
    // A work area of kGrmM0WorkBytes the grammar stage builds every lexicon
    // in, kept by the caller for many builds; null: each lexicon's build
    // allocates its own.
    void* pGrammarWork = nullptr;
    // The engine the grammar stage builds lexicons with; null: the build
    // engine (tests hand in their own).
    const GrmM0EngineOps* pEngineOps = nullptr;
    // The origin of the commands being built; null: messages name no file.
    CmdOrigin* pCmdOrigin = nullptr;
    // Called by the resource writer after each step that puts the outputs
    // in place, with the step's name ("written", "removed g_pGrmResBuf.c",
    // "committed vqResource.vrf", ...); empty: nothing. Tests stop a build
    // there, as a kill would.
    std::function<void(const char* szStep)> fnOutputStep;
};
