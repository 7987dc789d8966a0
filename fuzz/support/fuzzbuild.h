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
// it), since making it costs far more than a small build, and so is the
// work area the lexicons are built in (each build lays out its heap in it
// anew). Every build must read its data files from the same input
// directory. Returns the build's exit status.
int FuzzRunResforge(const std::vector<std::string>& args);

// Runs the build as FuzzRunResforge does, but reads the model only in the
// first such build: every later one is handed a copy of the model stage's
// results of the first (the fixed-point image, the decision tree, the names)
// instead of reading MODELS.final and TREE.final again, which costs far more
// than the rest of a small build. For the targets whose input is read by a
// later stage; every such build must name the same model files, and the
// first must build its model (the process aborts otherwise).
int FuzzRunResforgeKeptModel(const std::vector<std::string>& args);

// Runs the build as FuzzRunResforge does up to the end of its model stage
// and stops it there: the set-up reads the command line, the kernel
// parameters and the configuration as ever, the model stage reads
// MODELS.final and TREE.final, and the later stages, which a target of the
// model files does not aim at, are left out. Returns the model stage's
// result (-1 built, 0 refused).
int FuzzRunModelStage(const std::vector<std::string>& args);
