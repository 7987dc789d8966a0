#pragma once
// The command line of resforge: the banner, the option pairs, the usage
// text with its three template files, the check that the model files open,
// the echo of the inputs and the creation of the output and LOG directories.

#include "resforge/buildrecord.h"

// Limits of the option values (characters), from the buffers that hold them:
// the input directory must still fit with "/MODELS.final" appended, the
// output directory with "/LOG" (the limit leaves room for the "//LOG" of
// the desktop tool, so command lines that worked there work here).
inline constexpr int kInputDirMaxChars = 250;
inline constexpr int kOutputDirMaxChars = 254;
inline constexpr int kOptionMaxChars = kOptionPathBytes - 1;

// Parses argv into the paths and options of *pBuild (Out: the model and
// tree paths, the input, output and LOG directories, the option files and
// -bWordModel; the output and LOG directories are created, one level
// each, or a message names the one that cannot be and the system's
// reason); *pbVoiceTagEnable (Out)
// receives the -bVoiceTagEnable value. Returns -1 when the build can go on.
// Returns 0 after showing the usage and waiting through pBuild->lpfnWaitKey
// (*pbUsage set, argc below 5) or after an error (*pbUsage clear).
i32 ParseInputParam(int argc, char** argv, BuildRecord* pBuild, i32* pbVoiceTagEnable, bool* pbUsage);

// Writes run.bat.template, Config.bin.template and KPConfig.bin.template
// into the current directory. Returns 0 when a template cannot be written
// (the ones after it are not written), else non-zero.
int WriteConfigTemplates();
