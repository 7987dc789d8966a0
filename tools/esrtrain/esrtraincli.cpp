// The esrtrain command line: options, the two list files, the WAV files.

#include "tools/esrtrain/esrtrain.h"

#include "tools/common/wavreader.h"
#include "tools/toolhelp.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace esrtrain {

namespace {

// RunEsrTrain hands this text both to the help answer and to the refusal of a bad command line.
// The four options outside brackets are those parse insists on, so the text and parse have to
// change together.
constexpr const char* kUsage =
    "usage: esrtrain -o DIR --list TRAIN.tsv --words WORDS.tsv --lexicon NAME\n"
    "                [--states UNIT=N]... [--default-states N] [--iterations N] [--mixtures N]\n"
    "                [--variance-floor F] [--model-type 1|2|3] [--folds N]\n"
    "                [--max-active N] [--token-pool N] [--group-pool N]\n";

// Marks a mistake in the command line itself. RunEsrTrain answers it with the usage text, while
// every other exception from reading, training or writing becomes a single message and exit code
// 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The four strings start empty, and parse takes an empty one as not given, so an explicit empty
// value is refused just as a missing option is.
struct CliOptions {
    std::string outDir, list, words, lexicon;
    TrainOptions train;
};

// Accepts plain decimal digits only. from_chars skips no blanks and takes no sign for an unsigned
// type, so " 5", "+5" and "-1" fail. "12a" reads as 12 but leaves p at the "a", and a number too
// large for u32 comes back in ec.
u32 parseNumber(const std::string& s, const std::string& what, u32 lo, u32 hi)
{
    u32 v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || p != s.data() + s.size() || v < lo || v > hi)
        throw UsageError(what + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not \"" + s + "\"");
    return v;
}

double parseFraction(const std::string& s, const std::string& what)
{
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The range test is written as a negation so that NaN, which strtod can return and which fails
    // both comparisons, is refused too.
    if (s.empty() || *end != 0 || !(v >= 0.0 && v <= 1.0))
        throw UsageError(what + " needs a number from 0 to 1, not \"" + s + "\"");
    return v;
}

// Reads the arguments left to right: an option given twice keeps its last value, while --states
// adds one entry per unit and replaces the entry of a unit named again.
CliOptions parse(const std::vector<std::string>& args)
{
    CliOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i onto the value, so that the loop's own ++i then passes it. The reference a is
        // bound to the option's string and not to i, so it still names the option in messages. The
        // value is taken as it stands, even with a leading dash: "-o --list" sets the folder to
        // "--list".
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "-o") o.outDir = value();
        else if (a == "--list") o.list = value();
        else if (a == "--words") o.words = value();
        else if (a == "--lexicon") o.lexicon = value();
        else if (a == "--default-states") o.train.defaultStates = parseNumber(value(), a, 1, kMaxUnitStates);
        else if (a == "--iterations") o.train.iterations = parseNumber(value(), a, 0, 100);
        else if (a == "--max-active") o.train.maxActive = static_cast<u16>(parseNumber(value(), a, 10, 65535));
        else if (a == "--token-pool") o.train.tokenPool = static_cast<u16>(parseNumber(value(), a, 20, 65535));
        else if (a == "--group-pool") o.train.groupPool = static_cast<u16>(parseNumber(value(), a, 10, 65535));
        else if (a == "--variance-floor") o.train.varianceFloor = parseFraction(value(), a);
        else if (a == "--mixtures") o.train.mixtures = parseNumber(value(), a, 1, kMaxMixtures);
        else if (a == "--model-type") o.train.nModelType = parseNumber(value(), a, 1, 3);
        else if (a == "--folds") o.train.folds = parseNumber(value(), a, 0, 100);
        else if (a == "--states") {
            // Splits at the first "=", so "AH=5" gives unit AH five states, "=5" fails on the
            // empty name and "A=B=5" fails on the number "B=5". Whether a training file has the
            // unit is known only later, in TrainModel.
            const std::string& v = value();
            const size_t eq = v.find('=');
            if (eq == std::string::npos || !ValidUnitName(v.substr(0, eq)))
                throw UsageError("--states needs UNIT=N, not \"" + v + "\"");
            o.train.unitStates[v.substr(0, eq)] = parseNumber(v.substr(eq + 1), "--states " + v.substr(0, eq), 1,
                                                              kMaxUnitStates);
        } else {
            throw UsageError("unknown argument \"" + a + "\"");
        }
    }
    if (o.outDir.empty()) throw UsageError("no output folder (-o)");
    if (o.list.empty()) throw UsageError("no training list (--list)");
    if (o.words.empty()) throw UsageError("no word list (--words)");
    if (o.lexicon.empty()) throw UsageError("no lexicon name (--lexicon)");
    return o;
}

// Returns the bytes unchanged, line ends included, because ParseListText strips the "\r" itself.
// An empty file gives an empty string, which RunEsrTrain later refuses for having no entries.
std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error(path + ": cannot be read");
    std::ostringstream s;
    s << f.rdbuf();
    if (!f.good() && !f.eof()) throw std::runtime_error(path + ": read failed");
    return s.str();
}

// UTF-8 to UTF-16; false for a malformed sequence.
bool utf8To16(std::string_view s, std::u16string* pOut)
{
    pOut->clear();
    for (size_t i = 0; i < s.size();) {
        // The lead byte gives the length n and the top bits of cp; each following byte adds six
        // more. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        const u8 b = static_cast<u8>(s[i]);
        u32 cp = 0, n = 0;
        if (b < 0x80) cp = b, n = 1;
        else if ((b & 0xE0) == 0xC0) cp = b & 0x1F, n = 2;
        else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, n = 3;
        else if ((b & 0xF8) == 0xF0) cp = b & 0x07, n = 4;
        else return false;
        if (i + n > s.size()) return false;
        for (u32 k = 1; k < n; ++k) {
            const u8 c = static_cast<u8>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // kMin[n] is the smallest code point that needs n bytes, which refuses overlong forms: C0
        // 80 decodes to 0, below 0x80. Surrogate values and anything above 0x10FFFF are refused as
        // well.
        static const u32 kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
            // gives 0xD83D and 0xDE00.
            cp -= 0x10000;
            pOut->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            pOut->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            pOut->push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return true;
}

} // namespace

// Reads both lists: the first field is a WAV name in one and the word's text in the other. It
// stops at the first bad line, with the entries before it left in pOut, so pOut is complete only
// when the result is true.
bool ParseListText(std::string_view text, std::vector<ListLine>* pOut, std::string* pError)
{
    pOut->clear();
    // A byte order mark left in place would become part of the first name.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t nLine = 0;
    while (!text.empty()) {
        // Counted before blank lines are skipped, so that messages give the line's place in the
        // file.
        ++nLine;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        // Only a tab ends the name, so a name may contain spaces.
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) {
            *pError = "line " + std::to_string(nLine) + ": expected \"name<TAB>unit unit ...\"";
            return false;
        }
        ListLine l;
        l.first = std::string(line.substr(0, tab));
        std::string_view rest = line.substr(tab + 1);
        // A second tab starts the optional speaker: "a.wav<TAB>K AE T<TAB>ann" gives three units
        // and the speaker ann. A tab with nothing but spaces after it, or a third tab, is an
        // error. Outer spaces are trimmed and inner ones kept.
        if (const size_t tab2 = rest.find('\t'); tab2 != std::string_view::npos) {
            const std::string_view who = rest.substr(tab2 + 1);
            const size_t b = who.find_first_not_of(' '), e = who.find_last_not_of(' ');
            if (b == std::string_view::npos || who.find('\t') != std::string_view::npos) {
                *pError = "line " + std::to_string(nLine) + ": expected one speaker name after the units";
                return false;
            }
            l.speaker = std::string(who.substr(b, e - b + 1));
            rest = rest.substr(0, tab2);
        }
        while (!rest.empty()) {
            const size_t sp = rest.find_first_of(" \t");
            const std::string_view unit = rest.substr(0, sp);
            // Repeated spaces yield empty pieces, which are passed over.
            if (!unit.empty()) {
                if (!ValidUnitName(unit)) {
                    *pError = "line " + std::to_string(nLine) + ": bad unit name \"" + std::string(unit) +
                              "\" (letters, digits and _ only)";
                    return false;
                }
                l.units.emplace_back(unit);
            }
            rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
        }
        if (l.units.empty()) {
            *pError = "line " + std::to_string(nLine) + ": no units";
            return false;
        }
        pOut->push_back(std::move(l));
    }
    return true;
}

int RunEsrTrain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Comes before parse, which would otherwise refuse a request for help for lacking the required
    // options.
    if (toolhelp::AnswerHelp(args, out, kUsage)) return 0;
    CliOptions o;
    try {
        o = parse(args);
    } catch (const UsageError& e) {
        return toolhelp::RefuseCommandLine(err, "esrtrain", e.what(), kUsage);
    }
    try {
        std::vector<ListLine> listLines, wordLines;
        std::string why;
        if (!ParseListText(readText(o.list), &listLines, &why)) throw std::runtime_error(o.list + ": " + why);
        if (!ParseListText(readText(o.words), &wordLines, &why)) throw std::runtime_error(o.words + ": " + why);
        if (listLines.empty()) throw std::runtime_error(o.list + ": no training files");
        if (wordLines.empty()) throw std::runtime_error(o.words + ": no words");
        // WAV names are relative to the list file's folder, not the working directory: "a.wav" in
        // lists/train.tsv means lists/a.wav. An absolute name replaces the base.
        const std::filesystem::path base = std::filesystem::path(o.list).parent_path();
        std::vector<TrainItem> items;
        for (const ListLine& l : listLines) {
            TrainItem it;
            it.name = (base / l.first).string();
            esrfeat::WavSamples w;
            try {
                w = esrfeat::ReadWav(it.name);
                if (!w.warning.empty()) err << "esrtrain: warning: " << w.warning << '\n';
            } catch (const std::exception& e) {
                throw std::runtime_error(e.what());
            }
            // Copied, because w lasts only for this pass of the loop while the item is kept for
            // training.
            it.samples.assign(w.pData, w.pData + w.nSamples);
            it.units = l.units;
            it.speaker = l.speaker;
            items.push_back(std::move(it));
        }
        std::vector<Word> words;
        for (size_t i = 0; i < wordLines.size(); ++i) {
            Word w;
            // The number in the message counts entries, not file lines, so blank lines in the word
            // list are left out of it.
            if (!utf8To16(wordLines[i].first, &w.text))
                throw std::runtime_error(o.words + ": word " + std::to_string(i + 1) + " is not valid UTF-8");
            w.units = wordLines[i].units;
            words.push_back(std::move(w));
        }
        Model m;
        TrainReport report;
        // Nothing is written until training has succeeded. When no file is usable, why already
        // lists the reason for each one, so the loop below is needed only after success.
        if (!TrainModel(items, o.train, &m, &report, &why)) throw std::runtime_error(why);
        for (const std::string& s : report.skipped) err << "esrtrain: skipped " << s << '\n';
        std::vector<std::string> written;
        if (!WriteOutputs(m, words, o.lexicon, o.outDir, &written, &why)) throw std::runtime_error(why);
        out << "trained " << m.units.size() << " units (" << m.qstates.size() << " states) on " << report.nFiles
            << " files, " << report.nFrames << " frames\n";
        out << "thresholds T0..T4:";
        for (i32 t : m.thresholds) out << ' ' << t;
        // TrainModel caps the folds at the number of named speakers, so --folds 5 with three
        // speakers reports 3 folds.
        if (report.nFolds >= 2)
            out << " (from " << report.heldOut.size() << " renditions scored by models that never heard their speaker: "
                << report.nFolds << " folds of " << report.nSpeakers << " speakers)";
        else
            out << " (from the training renditions' own scores)";
        out << '\n';
        // Skipped files do not make the run fail: the exit code is still 0 if the rest could be
        // trained on.
        if (!report.skipped.empty())
            out << "skipped " << report.skipped.size() << " of " << items.size() << " files (listed on stderr)\n";
        for (const std::string& p : written) out << "wrote " << p << '\n';
    } catch (const std::exception& e) {
        err << "esrtrain: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace esrtrain
