#pragma once
// The small build the resforge targets share: the tiny model pair of
// examples/tiny, one command-word file and a dictionary whose words use
// only that model's phones. A target replaces one of these files with its
// input and runs the build.

#include <string>
#include <vector>

inline constexpr const char* kFuzzModelName = "MODELS.final";
inline constexpr const char* kFuzzTreeName = "TREE.final";
inline constexpr const char* kFuzzCmdName = "cmd.txt";
inline constexpr const char* kFuzzDictName = "dict.txt";
inline constexpr const char* kFuzzConfigName = "config.txt";

// Clears the scratch directory and writes every file of the sample build.
void FuzzPutSampleBuild();

// The command line of the sample build: the scratch directory as the
// model directory, "out" as the output directory, the dictionary mode.
std::vector<std::string> FuzzSampleBuildArgs();
