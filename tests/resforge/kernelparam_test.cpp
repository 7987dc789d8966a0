// The kernel-parameter block: defaults, clamping with warnings, derived
// bucket values, the CMN arrays and KernelParam.log.

#include "resforge/kernelparam.h"

#include "consolecapture.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds small settings files to ReadKernelParamConfig and compares all 32 values of the resulting
// block, the console text and the result. A case lists just its differences from kDefaults, so a
// value changed by mistake shows up too. In the block, 0 to 6 hold the scalar settings and the
// values derived from them, 7 to 14, 15 to 22 and 23 to 30 the three CMN arrays, and 31 the CMN
// update setting. The last test gives WriteKernelParamLog a block directly and compares the log
// byte by byte.
struct Change {
    int index;
    i16 value;
};

// One settings file with its expected outcome; a null file stands for a run without a settings
// file, which is passed on as an empty path.
struct Case {
    const char* name;
    const char* file;                // kernel-parameter file, GBK/ASCII
    // The derived values 5 and 6 must be listed as well when the beam or the step changes.
    std::vector<Change> changes;     // values that differ from the defaults
    const char* console;             // warnings, UTF-8
    // False is for a result of 0; a clamped or ignored setting still counts as success.
    bool ok;
};

// The defaults again, written out by hand: 3200 = 200 * 16, 64 = 4 * 16,
// 92 = (3200 + 640) / 64 + 32, 50 = 3200 / 64.
const i16 kDefaults[32] = {3200, 150, 64, 640, 200, 92, 50,
                           249, -1475, -18, -1138, -235, -118, -138, 7349,
                           395, -677, 869, -736, 724, 125, 460, 8311,
                           -357, -1860, -314, -1606, -421, -1062, -452, 7147, 2};

// The 1072 is part of the text, so it fits just the case with beam 1000 and step 1.
const char* kBucketWarning =
    "Warning:桶默认占用栈大小,栈固定分配的是92,设置项换算后已经超过该值,需要分配1072 words\r\n"
    "        桶数 = 42 + BEAM_THRESH/BUCKET_SCORE_STEP\r\n";

// Beam and step are stored times 16, and the bucket values follow from the clamped settings. A
// beam of -5 becomes 100, stored as 1600: (1600 + 640) / 64 + 32 = 67 and 1600 / 64 = 25. A step
// of 11 becomes 10, stored as 160: 3840 / 160 + 32 = 56 and 3200 / 160 = 20. Neither exceeds 92,
// so no stack warning follows. A short array keeps the defaults for its remaining values. Surplus
// values are skipped and reading goes on, while a negative eighth value is stored and ends the
// reading, so the define after it has no effect.
static const Case kCases[] = {
    {"no file", nullptr, {}, "", true},
    // (16000 + 640) / 64 + 32 = 292, beyond the stack as well
    {"beam above the range", "#define BEAM_THRESH (2000)\n", {{0, 16000}, {5, 292}, {6, 250}},
     "Warning:您设置的BEAM_THRESH超过范围,取最大值1000\r\n"
     "Warning:桶默认占用栈大小,栈固定分配的是92,设置项换算后已经超过该值,需要分配292 words\r\n"
     "        桶数 = 42 + BEAM_THRESH/BUCKET_SCORE_STEP\r\n",
     true},
    {"beam below the range", "#define BEAM_THRESH (-5)\n", {{0, 1600}, {5, 67}, {6, 25}},
     "Warning:您设置的BEAM_THRESH超过范围,取最小值100\r\n", true},
    // (16000 + 640) / 16 + 32 = 1072, 16000 / 16 = 1000
    {"bucket count beyond the stack", "#define BEAM_THRESH (1000)\n#define BUCKET_SCORE_STEP (1)\n",
     {{0, 16000}, {2, 16}, {5, 1072}, {6, 1000}}, kBucketWarning, true},
    {"step above the range", "  #define BUCKET_SCORE_STEP   (  11) /* c */\r\n", {{2, 160}, {5, 56}, {6, 20}},
     "Warning:您设置的BUCKET_SCORE_STEP超过范围,取最大值10\r\n", true},
    {"prune nodes clamped", "#define BUCKTE_PRUNE_MAX_NODE (10)\n", {{1, 50}},
     "Warning:您设置的BUCKTE_PRUNE_MAX_NODE超过范围,取最小值50\r\n", true},
    {"prune nodes above", "#define BUCKTE_PRUNE_MAX_NODE (2001)\n", {{1, 2000}},
     "Warning:您设置的BUCKTE_PRUNE_MAX_NODE超过范围,取最大值2000\r\n", true},
    {"keys in any case", "#DEFINE bucktE_PRUNE_MAX_NODE (300)\n#define cmn_update_test (3)\n", {{1, 300}, {31, 3}},
     "", true},
    {"CMN update not supported", "#define CMN_UPDATE_TEST (7)\n", {}, "Warning:您设置的CMN_UPDATE_TEST值7不支持.无效项\r\n",
     true},
    {"cluster count", "#define TAG_UBM_MODEL_CLUSTERS_NUMBERS (64)\n", {{4, 64}}, "", true},
    {"cluster count beyond 16 bits is not taken", "#define TAG_UBM_MODEL_CLUSTERS_NUMBERS (40000)\n", {},
     "Warning:TAG_UBM_MODEL_CLUSTERS_NUMBERS 40000 is outside [1,32767]; the line is ignored\r\n", true},
    {"define without a parenthesis is ignored", "#define BEAM_THRESH 500\n", {}, "", true},
    // A file without a single setting changes nothing, which is said.
    {"unknown lines are ignored", "/* comment */\n#define OTHER (5)\nfoo\n", {},
     "Warning:kernel-parameter file kp.txt holds no setting the tool reads (8-bit text, lines such as "
     "\"#define BEAM_THRESH (200)\"); the defaults are used\r\n",
     true},
    {"empty file", "", {},
     "Warning:kernel-parameter file kp.txt holds no setting the tool reads (8-bit text, lines such as "
     "\"#define BEAM_THRESH (200)\"); the defaults are used\r\n",
     true},
    {"array of three values", "vqConst vqInt16 s16CMNCoef[TRANSFORM_CEPSNUM_DEF+1] = {\n 1, /* Q6 */\n -2,\n\n 3\n};\n",
     {{7, 1}, {8, -2}, {9, 3}}, "", true},
    {"comment inside an array counts as 0",
     "vqConst vqInt16 s16CMNCoefMax[TRANSFORM_CEPSNUM_DEF+1] = {\n/* first */\n5,\n};\n", {{15, 0}, {16, 5}}, "",
     true},
    {"values past the eighth are dropped",
     "vqConst vqInt16 s16CMNCoefMin[TRANSFORM_CEPSNUM_DEFxx\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n};\n#define CMN_UPDATE_TEST (1)\n",
     {{23, 1}, {24, 2}, {25, 3}, {26, 4}, {27, 5}, {28, 6}, {29, 7}, {30, 8}, {31, 1}}, "", true},
    {"negative eighth value stops reading",
     "vqConst vqInt16 s16CMNCoefMin[TRANSFORM_CEPSNUM_DEF+1] = {\n1\n2\n3\n4\n5\n6\n7\n-1\n};\n#define BUCKTE_PRUNE_MAX_NODE (300)\n",
     {{23, 1}, {24, 2}, {25, 3}, {26, 4}, {27, 5}, {28, 6}, {29, 7}, {30, -1}},
     "Error:ps16CMNCoefMin[7]=-1有问题,请检查!\r\n", false},
    {"array ended by the end of the file", "vqConst vqInt16 s16CMNCoef[TRANSFORM_CEPSNUM_DEF+1] = {\n1\n2\n3\n4\n5\n6\n7\n-8",
     {{7, 1}, {8, 2}, {9, 3}, {10, 4}, {11, 5}, {12, 6}, {13, 7}, {14, -8}},
     "Error:ps16CMNCoef[7]=-8有问题,请检查!\r\n", false},
};

TEST(ReadKernelParamConfig, Cases)
{
    ScratchCwd dir;
    // One record serves all cases, so each call has to start again from the defaults; values left
    // by an earlier case would fail the comparison.
    BuildRecord build;
    snprintf(build.szLogDir, sizeof build.szLogDir, "%s", dir.Path().c_str());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.file) WriteBytes("kp.txt", c.file);
        // A new capture for each case keeps the warnings of one out of the next.
        ConsoleCapture con;
        EXPECT_EQ(ReadKernelParamConfig(c.file ? "kp.txt" : "", &build) != 0, c.ok);
        EXPECT_EQ(con.utf8(), c.console);
        // The expected block is a fresh copy, so the changes of one case do not reach the next.
        i16 expected[32];
        memcpy(expected, kDefaults, sizeof expected);
        for (const Change& ch : c.changes) expected[ch.index] = ch.value;
        // The block must exist after a failed read too, because the two failing cases compare the
        // values taken before the stop.
        ASSERT_NE(build.pKernelParams, nullptr);
        for (int i = 0; i < 32; i++) EXPECT_EQ(build.pKernelParams[i], expected[i]) << "value " << i;
        // The cluster count is kept twice, in the record and as value 4, and the two must agree.
        EXPECT_EQ(build.nTagClusters, expected[4]);
    }
}

// The reader takes 8-bit text: a UTF-16 file reads as no setting at all,
// and the user is told that the defaults are used.
TEST(ReadKernelParamConfig, Utf16FileWarnsThatTheDefaultsAreUsed)
{
    ScratchCwd dir;
    BuildRecord build;
    snprintf(build.szLogDir, sizeof build.szLogDir, "%s", dir.Path().c_str());
    // In UTF-16 each of these characters takes two bytes, so the key never appears as consecutive
    // 8-bit characters.
    WriteBytes("kp.txt", Utf16Le("#define BEAM_THRESH (500)\r\n"));
    ConsoleCapture con;
    // The result is the one for success: a file without settings is worth a warning but does not
    // stop the build.
    EXPECT_EQ(ReadKernelParamConfig("kp.txt", &build), -1);
    EXPECT_EQ(con.utf8(), "Warning:kernel-parameter file kp.txt holds no setting the tool reads (8-bit text, lines "
                          "such as \"#define BEAM_THRESH (200)\"); the defaults are used\r\n");
    EXPECT_EQ(build.pKernelParams[0], kDefaults[0]);
}

TEST(ReadKernelParamConfig, MissingFileStillCompletesBlockAndLog)
{
    ScratchCwd dir;
    BuildRecord build;
    snprintf(build.szLogDir, sizeof build.szLogDir, "%s", dir.Path().c_str());
    ConsoleCapture con;
    // A file that was named but cannot be opened gives 0, unlike the empty path in the table
    // above, which succeeds without a message.
    EXPECT_EQ(ReadKernelParamConfig("none.txt", &build), 0);
    // The message calls it a config file; the line after it says which.
    EXPECT_EQ(con.text(), "Error:open config file none.txt failed!\r\n"
                          "Error:the kernel-parameter file none.txt (-KernelParamConfig) cannot be opened: No such "
                          "file or directory\r\n");
    // Value 5 is computed from the beam and the step, so 92 shows that the derivation ran despite
    // the failure.
    EXPECT_EQ(build.pKernelParams[5], 92);
    EXPECT_TRUE(FileExists("KernelParam.log"));
}

// KernelParam.log for a block, written out line by line.
TEST(WriteKernelParamLog, ExactBytes)
{
    ScratchCwd dir;
    // The log is written from the block alone, so values set by hand are enough and no settings
    // file is needed.
    i16 block[32];
    memcpy(block, kDefaults, sizeof block);
    block[0] = 16000; // 16000 >> 4 = 1000
    block[2] = 16;    // 1
    block[1] = 2000;
    // Differs from the default 200, so the log line must come from the block.
    block[4] = 77;
    ASSERT_TRUE(WriteKernelParamLog(block));
    // Beam and step appear in the units of the settings file, that is divided by 16. The bucket
    // values 5 and 6 and the update setting 31 have no line. The space after (1000) and the
    // missing comma after each eighth value belong to the format. The heading is spelled in byte
    // escapes because it is GBK; its last escape ends at the dash, which is no hex digit.
    std::string expected =
        "#define BEAM_THRESH                    (1000) \r\n"
        "#define BUCKET_SCORE_STEP              (1)\r\n"
        "#define BUCKTE_PRUNE_MAX_NODE          (2000)\r\n"
        "\r\n"
        // "/* ----------------CMN初值相关配置项---------------- */" in GBK
        "/* ----------------CMN\xB3\xF5\xD6\xB5\xCF\xE0\xB9\xD8\xC5\xE4\xD6\xC3\xCF\xEE---------------- */\r\n"
        "vqConst vqInt16 s16CMNCoef[TRANSFORM_CEPSNUM_DEF+1] = {\r\n"
        "            249,    /* Q6 */\r\n"
        "            -1475,    /* Q6 */\r\n"
        "            -18,    /* Q6 */\r\n"
        "            -1138,    /* Q6 */\r\n"
        "            -235,    /* Q6 */\r\n"
        "            -118,    /* Q6 */\r\n"
        "            -138,    /* Q6 */\r\n"
        "            7349    /* Q6 */\r\n"
        "        };\r\n"
        "vqConst vqInt16 s16CMNCoefMax[TRANSFORM_CEPSNUM_DEF+1] = {\r\n"
        "            395,    /* Q6 */\r\n"
        "            -677,    /* Q6 */\r\n"
        "            869,    /* Q6 */\r\n"
        "            -736,    /* Q6 */\r\n"
        "            724,    /* Q6 */\r\n"
        "            125,    /* Q6 */\r\n"
        "            460,    /* Q6 */\r\n"
        "            8311    /* Q6 */\r\n"
        "        };\r\n"
        "vqConst vqInt16 s16CMNCoefMin[TRANSFORM_CEPSNUM_DEF+1] = {\r\n"
        "            -357,    /* Q6 */\r\n"
        "            -1860,    /* Q6 */\r\n"
        "            -314,    /* Q6 */\r\n"
        "            -1606,    /* Q6 */\r\n"
        "            -421,    /* Q6 */\r\n"
        "            -1062,    /* Q6 */\r\n"
        "            -452,    /* Q6 */\r\n"
        "            7147    /* Q6 */\r\n"
        "        };\r\n"
        "\r\n"
        "#define TAG_UBM_MODEL_CLUSTERS_NUMBERS    (77)\r\n"
        "\r\n";
    EXPECT_EQ(ReadBytes("KernelParam.log"), expected);
}

} // namespace
