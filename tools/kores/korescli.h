#pragma once
// Command line of the container tool "kores": write a KoResV4 container
// from identifier=file pairs, list a container's entries, or extract them.
// main only hands its arguments to RunKores.

#include "tools/kores/koreswriter.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kores {

enum class Command { Help, Write, List, Extract };

// One input of "write": an identifier=file pair, or a file of such pairs.
struct PairSource {
    bool bListFile = false;  // text names a file of pairs
    std::string text;        // "id=file", or the list file's path
};

struct Options {
    Command command = Command::Help;
    std::optional<Layout> layout;     // write: the layout (tool by default); list, extract: no guessing
    bool bCorvane = false;            // write: wrap in the data-file header
    bool bCheckSum = true;            // write: store the payload checksum in that header
    std::string output;               // write: the container; extract: the entry's file
    std::vector<PairSource> sources;  // write: the entries, in order
    std::string container;            // list, extract: the container to read
    std::string id;                   // extract: the entry's identifier
    std::string allDir;               // extract --all: the directory for every entry
};

extern const char* const kKoresUsage;

// Parses the arguments (without the program's name). Throws
// std::invalid_argument with the reason for a command line that does not
// parse.
Options ParseKoresArgs(const std::vector<std::string>& args);

// Runs the command; listings and help go to out, messages to err. Returns
// the exit code: 0 on success, 2 for a command line that does not parse
// (the reason and the usage on err), 1 on any other failure (after its
// message).
int RunKores(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace kores
