/*
 * Writes, lists and unpacks KoResV4 containers from a command line. ParseKoresArgs turns the
 * arguments into an Options value and checks their combination before any file is touched;
 * RunKores then passes it to runWrite, runList or runExtract. The last two share
 * readContainerFile. Helpers report trouble by throwing: std::invalid_argument while parsing leads
 * to the usage text, an exception during the command to a one-line message and exit code 1.
 */
#include "tools/kores/korescli.h"

#include "tools/kores/koresfile.h"
#include "tools/kores/koresid.h"
#include "tools/kores/koresreader.h"
#include "tools/toolhelp.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace kores {

const char* const kKoresUsage =
    "usage: kores write -o <container> [--layout tool|engine|engine-swapped] [--corvane] [--no-checksum]\n"
    "                   [--list <pairs-file>]... [<id>=<file>]...\n"
    "       kores list [--layout tool|engine|engine-swapped] <container>\n"
    "       kores extract [--layout tool|engine|engine-swapped] <container> <id> <output>\n"
    "       kores extract [--layout tool|engine|engine-swapped] <container> --all <directory>\n"
    "       kores --help\n";

// The match is exact and case-sensitive. It throws invalid_argument so that RunKores answers with
// the usage text.
static Layout parseLayout(const std::string& text)
{
    if (text == "tool") return Layout::Tool;
    if (text == "engine") return Layout::Engine;
    if (text == "engine-swapped") return Layout::EngineSwapped;
    throw std::invalid_argument("unknown layout \"" + text + "\" (tool, engine or engine-swapped)");
}

static const char* describe(Layout layout)
{
    switch (layout) {
    case Layout::Tool: return "tool layout";
    case Layout::Engine: return "engine layout";
    case Layout::EngineSwapped: return "engine layout, big-endian";
    }
    return "";
}

// Pads to eight digits, so 0x1F gives "0x0000001F"; with the terminator that is 11 of the 16
// bytes.
static std::string hex32(u32 v)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", v);
    return text;
}

static std::string entriesText(size_t n)
{
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// The caller's where is put in front of the message: "<list>:<line>: " for a list file, empty for
// the command line. The error is a runtime_error, so a malformed identifier given to extract ends
// with code 1 and no usage text.
static vqResID parseId(const std::string& text, const std::string& where)
{
    vqResID id{};
    if (!ParseResId(text, &id)) {
        throw std::runtime_error(where + "\"" + text + "\" is not an identifier like {E55B3796-3165-49B7-82DB-4B300A593BD4}");
    }
    return id;
}

// One "id=file" pair; where names its origin for messages and baseDir is
// where a relative file name starts.
static Entry readPair(const std::string& pair, const std::string& where, const std::filesystem::path& baseDir)
{
    // The first "=" splits the pair, so the file name may contain more of them: "<id>=a=b.bin"
    // names the file "a=b.bin". An empty file name is refused here, an empty identifier is left to
    // parseId.
    const size_t nEquals = pair.find('=');
    if (nEquals == std::string::npos || nEquals + 1 == pair.size()) {
        throw std::runtime_error(where + "\"" + pair + "\" is not <id>=<file>");
    }
    Entry e;
    e.id = parseId(pair.substr(0, nEquals), where);
    std::filesystem::path file = pair.substr(nEquals + 1);
    // With the list "lists/all.txt", the name "data/x.bin" becomes "lists/data/x.bin"; an absolute
    // name stays as it is.
    if (file.is_relative()) file = baseDir / file;
    e.source = file.string();
    e.data = ReadFileBytes(e.source, kMaxFileBytes, "a container entry");
    return e;
}

static std::string trim(const std::string& text)
{
    const size_t nFirst = text.find_first_not_of(" \t\r\n");
    if (nFirst == std::string::npos) return "";
    // A character to keep was found above, so the search from the end finds one too and the length
    // is at least 1.
    return text.substr(nFirst, text.find_last_not_of(" \t\r\n") - nFirst + 1);
}

// The pairs of a list file, one a line; blank lines and lines starting with
// "#" are skipped, and relative file names start at the list's directory.
static void readPairList(const std::string& path, std::vector<Entry>& entries)
{
    const std::vector<u8> bytes = ReadFileBytes(path, kMaxFileBytes, "a list file");
    const std::string text(bytes.begin(), bytes.end());
    // Empty for a list named without a directory, and joining a file name to an empty path leaves
    // the name unchanged, so it is then relative to the current directory.
    const std::filesystem::path baseDir = std::filesystem::path(path).parent_path();
    size_t nStart = 0;
    // Skipped lines are counted as well, so the number in a message is the line's real position in
    // the file.
    for (u32 nLine = 1; nStart < text.size(); nLine++) {
        size_t nEnd = text.find('\n', nStart);
        // A last line without a newline ends at the text's end; nStart then passes the size and
        // stops the loop. For "a\nb", nStart goes 0, 2, 4.
        if (nEnd == std::string::npos) nEnd = text.size();
        // Trimming also takes the "\r" of CRLF line ends, which would otherwise become part of the
        // file name. Blanks around the "=" are not removed.
        const std::string line = trim(text.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
        if (line.empty() || line[0] == '#') continue;
        entries.push_back(readPair(line, path + ":" + std::to_string(nLine) + ": ", baseDir));
    }
}

// Entries keep the order of the command line, with a list's pairs at the place where the list was
// named. All sources are read and the image is complete in memory before the output is written, so
// a bad pair or unreadable file leaves the output untouched.
static void runWrite(const Options& options, std::ostream& out)
{
    std::vector<Entry> entries;
    for (const PairSource& s : options.sources) {
        if (s.bListFile) {
            readPairList(s.text, entries);
        } else {
            entries.push_back(readPair(s.text, "", "."));
        }
    }
    const Layout layout = options.layout.value_or(Layout::Tool);
    std::vector<u8> bytes = WriteContainer(entries, layout);
    // Wraps the finished container, so this must follow WriteContainer. The byte count printed
    // below then includes the wrapping.
    if (options.bCorvane) bytes = WrapDataFile(bytes, layout == Layout::EngineSwapped, options.bCheckSum);
    WriteFileAtomic(options.output, bytes);
    out << options.output << ": " << entriesText(entries.size()) << ", " << bytes.size() << " bytes\n";
}

static Container readContainerFile(const Options& options)
{
    // Read outside the try, so a file that cannot be read is not reported as an unsound container.
    const std::vector<u8> image = ReadFileBytes(options.container, kMaxFileBytes, "a container");
    try {
        return ReadContainer(image, options.layout);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(options.container + ": not a sound KoResV4 container: " + e.what());
    }
}

static void runList(const Options& options, std::ostream& out)
{
    const Container c = readContainerFile(options);
    out << options.container << ": KoResV4, " << describe(c.layout);
    if (c.bDataFile) {
        // A checksum of 0 stands for none stored.
        out << ", in a Corvane File, checksum " << (c.nCheckSum != 0 ? hex32(c.nCheckSum) + " (verified)" : "not stored");
    }
    out << ", " << entriesText(c.entries.size()) << "\n";
    for (size_t i = 0; i < c.entries.size(); i++) {
        const EntryInfo& e = c.entries[i];
        out << i << " " << FormatResId(e.id) << " offset " << e.nOffset << " size " << e.nSize;
        // A stored size of 0 means that the entry runs to the end, so the real length has to come
        // from Data.
        if (e.nSize == 0) out << " (to the end: " << c.Data(e).size() << " bytes)";
        out << "\n";
    }
}

static void runExtract(const Options& options, std::ostream& out)
{
    const Container c = readContainerFile(options);
    if (!options.allDir.empty()) {
        std::filesystem::create_directories(options.allDir);
        for (size_t i = 0; i < c.entries.size(); i++) {
            std::string name = FormatResId(c.entries[i].id);
            // The index keeps entries with equal identifiers from overwriting each other, and
            // substr cuts the braces off: entry 2 with {E55B3796-...} becomes
            // "2_E55B3796-....bin".
            name = std::to_string(i) + "_" + name.substr(1, name.size() - 2) + ".bin";
            WriteFileAtomic((std::filesystem::path(options.allDir) / name).string(), c.Data(c.entries[i]));
        }
        out << options.allDir << ": " << entriesText(c.entries.size()) << "\n";
        return;
    }
    const vqResID id = parseId(options.id, "");
    // The first entry with the identifier wins; later duplicates can be got only with --all.
    for (const EntryInfo& e : c.entries) {
        if (vqGuidEqual(&e.id, &id) == 0) continue;
        WriteFileAtomic(options.output, c.Data(e));
        out << options.output << ": " << c.Data(e).size() << " bytes\n";
        return;
    }
    throw std::runtime_error(options.container + ": no entry " + FormatResId(id));
}

Options ParseKoresArgs(const std::vector<std::string>& args)
{
    Options options;
    // Returned before any check, so arguments after --help are ignored.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") return options;
    if (args[0] == "write") {
        options.command = Command::Write;
    } else if (args[0] == "list") {
        options.command = Command::List;
    } else if (args[0] == "extract") {
        options.command = Command::Extract;
    } else {
        throw std::invalid_argument("unknown command \"" + args[0] + "\"");
    }

    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, so "-o --corvane" names an output
        // "--corvane". Advancing i makes the loop skip the value, while a still refers to the
        // option for the message.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        // Options of another command fall through to the "unknown option" error: list refuses -o,
        // for example.
        const bool bWrite = options.command == Command::Write;
        if (a == "--layout") {
            options.layout = parseLayout(value());
        } else if (a == "-o" && bWrite) {
            options.output = value();
        } else if (a == "--corvane" && bWrite) {
            options.bCorvane = true;
        } else if (a == "--no-checksum" && bWrite) {
            options.bCheckSum = false;
        } else if (a == "--list" && bWrite) {
            // Lists and single pairs go into the same vector, which preserves their relative order
            // for runWrite.
            options.sources.push_back({true, value()});
        } else if (a == "--all" && options.command == Command::Extract) {
            // An empty value is the same as not giving --all, since the checks below look only at
            // whether allDir is empty.
            options.allDir = value();
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here; it counts as an ordinary argument.
            throw std::invalid_argument("unknown option " + a + " for " + args[0]);
        } else if (bWrite) {
            options.sources.push_back({false, a});
        } else {
            positional.push_back(a);
        }
    }

    switch (options.command) {
    case Command::Write:
        if (options.output.empty()) throw std::invalid_argument("write needs -o <container>");
        // A missing --layout counts as the tool layout, just as in runWrite, so --corvane alone is
        // refused too.
        if (options.bCorvane && options.layout.value_or(Layout::Tool) == Layout::Tool) {
            throw std::invalid_argument("--corvane wraps the engine layout only: add --layout engine or engine-swapped");
        }
        if (!options.bCheckSum && !options.bCorvane) throw std::invalid_argument("--no-checksum needs --corvane");
        break;
    case Command::List:
        if (positional.size() != 1) throw std::invalid_argument("list needs one container");
        options.container = positional[0];
        break;
    case Command::Extract:
        // With --all the container is the only positional argument; without it all three are
        // needed. Mixing the forms, such as --all with an identifier, is refused.
        if (!options.allDir.empty() && positional.size() == 1) {
            options.container = positional[0];
        } else if (options.allDir.empty() && positional.size() == 3) {
            options.container = positional[0];
            options.id = positional[1];
            options.output = positional[2];
        } else {
            throw std::invalid_argument("extract needs <container> <id> <output>, or <container> --all <directory>");
        }
        break;
    case Command::Help:
        break;
    }
    return options;
}

// Returns 0 on success and for help, 1 when a command fails, and the value of RefuseCommandLine
// for arguments that cannot be parsed.
int RunKores(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    try {
        options = ParseKoresArgs(args);
    } catch (const std::invalid_argument& e) {
        return toolhelp::RefuseCommandLine(err, "kores", e.what(), kKoresUsage);
    }
    // A separate try, so an invalid_argument thrown while a command runs is reported as its
    // failure and not as a wrong command line.
    try {
        switch (options.command) {
        case Command::Help: out << kKoresUsage; break;
        case Command::Write: runWrite(options, out); break;
        case Command::List: runList(options, out); break;
        case Command::Extract: runExtract(options, out); break;
        }
    } catch (const std::exception& e) {
        err << "kores: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace kores
