#pragma once
// esrfeat: runs the recogniser's speech front end over an 8 kHz mono
// 16-bit WAV file, reading it in place as the engine reads a caller's
// buffer, and prints what the front end reports:
//   log: <line>                       the front end's log lines
//   event 0x<n> <name> analysed <F> written <n>
//                                     each event, with the frames analysed
//                                     and the vectors written so far; an
//                                     end candidate is confirmed as the
//                                     engine does when its search agrees
//   vec <frame> <16 values>           each feature vector (unless -o)
//   raw <frame> <energy> <8 values>   with --raw, each analysed frame: its
//                                     energy and its cepstra row (c1..c7,
//                                     energy term, Q22)
// It keeps listening after a response time-out (as a host answering 13
// does), starts the front end again after a speech time-out, and stops
// when the audio has ended.
//
// Usage: esrfeat -m <vqModel.vrf> [-c <vqCMNParam.vrf>] [-o <vectors.bin>]
//                [--raw] [--disable-vad] [--enhance-vad 0|1]
//                [--response-timeout ms] [--speech-timeout ms] [--skip ms]
//                <file.wav>
// The model file gives the feature scales and shifts; the mean file the
// start means (zeros without). Both are opened as the recogniser opens
// them, their payload checksums checked. Time-outs under 1000 ms, which
// the front end refuses, are bad usage. -o writes the vectors as little-endian i16,
// 16 per vector. Defaults are the engine object's: enhanced energies on,
// response time-out 3000 ms, speech time-out 4000 ms, no skip.

#include <iosfwd>
#include <string>
#include <vector>

namespace esrfeat {

// Runs the tool with args (without the program name). Returns the exit
// code: 0 done, 1 a failure (the message on err), 2 bad usage.
int RunEsrFeat(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace esrfeat
