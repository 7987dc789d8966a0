#pragma once
// esrrec: recognises WAV files against a stored grammar with the engine
// over the files of a model directory.
//
// Usage: esrrec -d DIR -g NAME [--gml FILE] [--mode recognize|service|step|append]
//               [--sensitivity N] [-v] FILE.wav...
// DIR holds "vqModel.vrf", "vqMHTab.vrf", "vqCMNParam.vrf", "ZetoDefG" and
// the stored lexicons and grammars. --gml compiles FILE first
// (EsrBuildGrammar); its grammars and lexicons are stored into DIR. Each
// file is heard by a freshly started engine (its mean normalisation and
// background energy start from DIR's values, whatever came before), so a
// file's result never depends on the files before it; the mode chooses
// how it is driven (tools/esrrec/esrrecdrive.h; default recognize). Each file
// must be 8 kHz mono 16-bit PCM. For each file the output is
//   FILE: N result(s)
//     1. syntax S, confidence C: slot 1 (lexicon) ID "text", ...; slot 2 ...
// or "FILE: no result (<why>)". -v adds the engine's events and log lines
// of each file. Exit 0 when every file was decoded, 1 when one could not
// be (a bad file, an engine error) or the engine could not be set up, 2
// for bad usage.

#include <iosfwd>
#include <string>
#include <vector>

namespace esrrec {

// Runs the tool with args (without the program name); returns the exit code.
int RunEsrRec(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace esrrec
