#pragma once
// What every command-line tool of the project does with a request for help
// and with a command line it cannot use: "--help" or "-h" prints the usage
// on standard output and exits 0; an unknown option or a missing argument
// prints the reason and the usage on standard error and exits 2.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace toolhelp {

// Exit code of a command line the tool cannot use.
constexpr int kUsageExit = 2;

// True when an argument is "--help" or "-h".
inline bool AsksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// Prints szUsage (ending in a line feed) on out when the arguments ask for
// help; true when they did, and the tool then exits 0.
inline bool AnswerHelp(const std::vector<std::string>& args, std::ostream& out, std::string_view szUsage)
{
    if (!AsksForHelp(args)) return false;
    out << szUsage;
    return true;
}

// Prints "<tool>: <why>" (when why is not empty) and the usage on err and
// returns the exit code for the caller to return.
inline int RefuseCommandLine(std::ostream& err, std::string_view szTool, std::string_view szWhy,
                             std::string_view szUsage)
{
    if (!szWhy.empty()) err << szTool << ": " << szWhy << '\n';
    err << szUsage;
    return kUsageExit;
}

} // namespace toolhelp
