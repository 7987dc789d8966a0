#pragma once
// gmlc: compiles a GML grammar file through the engine's public call EsrBuildGrammar.
//   gmlc [-v] -ResDir <dir> -OutputDir <dir> <file.gml>
// Resources (the state tree "vqStateTree.vrf", whose header gives the
// model type, and the built-in grammar resources) are read from -ResDir;
// stored lexicons and grammars are read from and written into -OutputDir,
// where the files of a build are put only once the whole text has built.
// The engine's error messages and its warnings about words left out (with
// their lines), or with -v its whole log, go to the error stream as
// "<file>: <text>"; a failure ends with a line that says why. The files
// written are listed on the output stream.

#include <iosfwd>
#include <string>
#include <vector>

// Runs gmlc on the arguments (without the program name). Returns the exit
// code: 0 when the grammar was compiled, 1 otherwise (usage included).
int RunGmlc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
