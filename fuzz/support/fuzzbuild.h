#pragma once
// resforge as the fuzz targets run it: the whole build from its command
// line, in the scratch directory, with the tool's sample files at hand.

#include <string>
#include <vector>

// Copies szRelative (a path from the repository's root, such as
// "examples/tiny/MODELS.final") into the scratch directory as szName.
void FuzzCopySample(const std::string& szRelative, const std::string& szName);

// Runs the build with args (the program's name is added) in the scratch
// directory. The build keeps its state in a record of its own, which it
// frees at its end; only the engine it builds lexicons with is made once
// per process and kept (every build opens and closes its own session on
// it), since making it costs far more than a small build. Every build must
// read its data files from the same input directory. Returns the build's
// exit status.
int FuzzRunResforge(const std::vector<std::string>& args);
