/*
 * Runs WAV files through the recogniser and prints each one's n-best list. RunEsrRec parses the
 * options, lets setUp() create the first engine and compile an optional grammar, then hands each
 * file to recognise(), with a new engine for every file after the first. One EsrRecHost serves all
 * the engines and gathers their reports, so those must be taken or cleared between calls to keep
 * each one's messages apart. When a call fails with the log off, reasonOf() repeats it with the
 * log on to learn the cause.
 */
#include "tools/esrrec/esrrec.h"

#include "common/vqerrorcode.h"
#include "platform/file.h"
#include "tools/common/wavreader.h"
#include "tools/esrrec/esrrecdrive.h"
#include "tools/esrrec/esrrechost.h"
#include "tools/toolhelp.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/vqesrapi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <stdexcept>

namespace esrrec {

namespace {

constexpr const char* kUsage =
    "usage: esrrec -d DIR -g NAME [--gml FILE] [--mode recognize|service|step|append] [--sensitivity N] [-v]\n"
    "              FILE.wav...\n";

struct Options {
    std::string dir, grammar, gml;
    Mode mode = Mode::Recognize;
    i32 nSensitivity = 0;  // 0: the engine's default
    bool bVerbose = false;
    std::vector<std::string> wavs;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Widens each char to one unit without decoding, which suits the grammar name because GrmCheckName
// limits its characters. The added zero ends the string for the engine.
std::vector<u16> u16Of(const std::string& s)
{
    std::vector<u16> units(s.begin(), s.end());
    units.push_back(0);
    return units;
}

Options parse(const std::vector<std::string>& args)
{
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves the loop's index on, so the value is not parsed as an option afterwards. A value
        // may start with a dash, and a still refers to the option for the message.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "-d") {
            o.dir = value();
        } else if (a == "-g") {
            o.grammar = value();
        } else if (a == "--gml") {
            o.gml = value();
        } else if (a == "--mode") {
            const std::string& m = value();
            if (m == "recognize") o.mode = Mode::Recognize;
            else if (m == "service") o.mode = Mode::Service;
            else if (m == "step") o.mode = Mode::Step;
            else if (m == "append") o.mode = Mode::Append;
            else throw UsageError("--mode is recognize, service, step or append, not \"" + m + "\"");
        } else if (a == "--sensitivity") {
            const std::string& v = value();
            // Exactly one digit is accepted, so "05" and "10" are refused. It also means that an
            // explicit level can never become 0, the mark for the engine's default.
            if (v.size() != 1 || v[0] < '1' || v[0] > '5')
                throw UsageError("--sensitivity is a level from 1 to 5, not \"" + v + "\"");
            o.nSensitivity = v[0] - '0';
        } else if (a == "-v") {
            o.bVerbose = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here: the length test above lets it through as a file name.
            throw UsageError("unknown option " + a);
        } else {
            o.wavs.push_back(a);
        }
    }
    if (o.dir.empty()) throw UsageError("no model directory (-d)");
    if (o.grammar.empty()) throw UsageError("no grammar name (-g)");
    // The engine's rule for stored names: 1 to 8 characters of 0-9 or 0x41-0x7A.
    if (o.grammar.size() > 8 || GrmCheckName(u16Of(o.grammar).data()) == 0)
        throw UsageError("grammar name \"" + o.grammar + "\" is not 1 to 8 characters of 0-9 and A-z");
    if (o.wavs.empty()) throw UsageError("no WAV file");
    return o;
}

std::string codeText(u32 rc) { return std::to_string(rc) + " (" + EsrGetErrorString(rc) + ")"; }

const char* eventName(u32 nEvent)
{
    switch (nEvent) {
    case vqMsg_ToStartAudioRec: return "ToStartAudioRec";
    case vqMsg_ToStopAudioRec: return "ToStopAudioRec";
    case vqMsg_SpeechStart: return "SpeechStart";
    case vqMsg_SpeechEnd: return "SpeechEnd";
    case vqMsg_SpeechFlushEnd: return "SpeechFlushEnd";
    case vqMsg_NoSpeechDetected: return "NoSpeechDetected";
    case vqMsg_ResponseTimeout: return "ResponseTimeout";
    case vqMsg_SpeechTimeout: return "SpeechTimeout";
    case vqMsg_Stopped: return "Stopped";
    default: return "event";
    }
}

const char* slotKind(u32 nKind)
{
    switch (nKind) {
    case 1: return "lexicon";
    case 2: return "number";
    case 4: return "FM/AM";
    default: return "other";
    }
}

// The engine's error texts, then (with -v) its log, indented under what
// failed. Without -v a failure still shows the log lines that give the
// engine's reason (a damaged or unsuited model or grammar is only logged;
// see reasonOf).
void printReports(std::ostream& out, std::ostream& err, const Reports& r, bool bVerbose, bool bFailed)
{
    // Error texts are printed with or without -v, even for a call that succeeded.
    for (const std::string& e : r.errors) err << "  engine: " << e << '\n';
    if (!bVerbose) {
        // An error text is logged too: it is shown once.
        if (bFailed)
            for (const std::string& line : r.failures)
                if (std::find(r.errors.begin(), r.errors.end(), line) == r.errors.end())
                    err << "  engine: " << line << '\n';
        return;
    }
    // With -v the failure lines are not listed separately; the events and the kept log are printed
    // instead, on out rather than err.
    for (u32 nEvent : r.events) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%X", nEvent);
        out << "  event " << hex << ' ' << eventName(nEvent) << '\n';
    }
    for (const std::string& line : r.logLines) out << "  log: " << line << '\n';
}

void printNBest(std::ostream& out, const std::string& name, const std::vector<Hypothesis>& nbest)
{
    out << name << ": " << nbest.size() << (nbest.size() == 1 ? " result\n" : " results\n");
    for (size_t k = 0; k < nbest.size(); ++k) {
        const Hypothesis& h = nbest[k];
        out << "  " << k + 1 << ". syntax " << h.nSyntaxID << ", confidence " << h.nConfidence << '\n';
        for (size_t i = 0; i < h.slots.size(); ++i) {
            out << "     slot " << i + 1 << " (" << slotKind(h.slots[i].nKind) << "):";
            for (size_t j = 0; j < h.slots[i].words.size(); ++j)
                out << (j == 0 ? " " : ", ") << h.slots[i].words[j].nID << " \"" << h.slots[i].words[j].text << '"';
            out << '\n';
        }
    }
}

// Why a decoded file has no n-best, from what the engine reported.
std::string whyNone(const Reports& r)
{
    auto saw = [&](u32 nEvent) {
        for (u32 e : r.events)
            if (e == nEvent) return true;
        return false;
    };
    // The order decides which reason is given when several apply: missing speech comes before a
    // rejection, and a rejection before a stop.
    if (saw(vqMsg_NoSpeechDetected)) return "no speech detected";
    if (r.bResult) return "rejected: no sentence of the grammar matched well enough";
    if (saw(vqMsg_Stopped)) return "stopped";
    return "the recognition ended without one";
}

// Destroys the engine at the end of its scope, also when an exception passes. Code that destroys
// pObj by hand must set it to null afterwards, or it would be destroyed twice.
struct Engine {
    EsrObj* pObj = nullptr;
    ~Engine() { EsrDestroy(pObj); }
};

// Builds text to append to an error message. Two missing files a and b give "; cannot open a;
// cannot open b", none gives an empty string.
std::string missingText(EsrRecHost& host)
{
    std::string s;
    for (const std::string& path : host.TakeMissing()) s += "; cannot open " + path;
    return s;
}

// The log lines that give the engine's reason for a failure, when its log
// is off (without -v: formatting its lines per frame costs time). The call
// that failed is made again, by a fresh engine, with the log kept: the
// engine fails the same way again, as every file is heard by a fresh one.
std::vector<std::string> reasonOf(EsrRecHost& host, const std::function<void()>& again)
{
    // Empties the host first, so that the failures returned come from the repeated call alone.
    // Callers must therefore have taken the first run's reports and missing paths already.
    host.Clear();
    host.KeepLog(true);
    again();
    const std::vector<std::string> failures = host.Take().failures;
    // Switches the log off rather than restoring a saved state, so this function is only for runs
    // without -v, and its callers test for that.
    host.KeepLog(false);
    // The repeat has reported its errors and missing files a second time; they are dropped so that
    // they do not show up under a later call.
    host.Clear();
    (void)host.TakeMissing();
    return failures;
}

// Creates the engine over the directory at the sensitivity asked for.
void create(const Options& o, EsrRecHost& host, Engine& e, std::ostream& out, std::ostream& err)
{
    const vqPCUserOS record = host.Record();
    u32 rc = EsrCreate(&e.pObj, &record);
    if (rc != vqErr_Success) {
        // Missing paths and reports are taken before reasonOf(), which clears the host. Only the
        // failures of r are then replaced; its errors stay those of the first attempt.
        const std::string missing = missingText(host);
        Reports r = host.Take();
        if (!o.bVerbose)
            r.failures = reasonOf(host, [&] {
                // Local to the lambda, so the repeated engine is gone before reasonOf() collects
                // the log.
                Engine again;
                (void)EsrCreate(&again.pObj, &record);
            });
        printReports(out, err, r, o.bVerbose, true);
        throw std::runtime_error("cannot create the engine over " + o.dir + ": error " + codeText(rc) + missing);
    }
    // Level 0 skips the call and leaves the engine's default. The assignment inside the condition
    // keeps the code for the message.
    if (o.nSensitivity != 0 && (rc = EsrSetParam(e.pObj, EsrParam_Sensitivity, o.nSensitivity)) != vqErr_Success)
        throw std::runtime_error("the engine refuses sensitivity " + std::to_string(o.nSensitivity) + ": error " +
                                 codeText(rc));
}

// Creates the first engine and compiles --gml into the directory.
void setUp(const Options& o, EsrRecHost& host, Engine& e, std::ostream& out, std::ostream& err)
{
    // Runs even without --gml, because the first WAV file uses this engine.
    create(o, host, e, out, err);
    if (!o.gml.empty()) {
        std::string text;
        try {
            platform::File f(o.gml, platform::File::Mode::Read);
            text = f.ReadAll();
        } catch (const platform::FileError& ex) {
            throw std::runtime_error(o.gml + ": cannot read (" + ex.what() + ")");
        }
        // The engine gets only a pointer to the text, without a length, so a zero byte would end
        // the grammar early and the rest would be ignored.
        if (text.find('\0') != std::string::npos) throw std::runtime_error(o.gml + ": holds a zero byte, not GML text");
        const u32 rc = EsrBuildGrammar(e.pObj, reinterpret_cast<const u8*>(text.c_str()));
        const std::string missing = missingText(host);
        const Reports r = host.Take();
        if (rc != vqErr_Success) {
            printReports(out, err, r, o.bVerbose, true);
            throw std::runtime_error(o.gml + ": the grammar does not compile: error " + codeText(rc) + missing);
        }
        if (o.bVerbose) {
            printReports(out, err, r, true, false);
            for (const std::string& path : host.Written()) out << "  stored " << path << '\n';
        }
    } else if (o.bVerbose) {
        printReports(out, err, host.Take(), true, false);
    }
    // Leaves nothing from creation or compiling to be printed under the first file.
    host.Clear();
}

// Recognises one file; false when it could not be decoded.
bool recognise(const Options& o, EsrRecHost& host, EsrObj* pObj, const std::string& path, std::ostream& out,
               std::ostream& err)
{
    const vqPCUserOS record = host.Record();
    esrfeat::WavSamples wav;
    try {
        wav = esrfeat::ReadWav(path);
        if (!wav.warning.empty()) err << "esrrec: warning: " << wav.warning << '\n';
    } catch (const std::exception& ex) {
        err << "esrrec: " << ex.what() << '\n';
        return false;
    }
    // An empty data chunk is still a buffer to the engine.
    static const i16 kNoSample = 0;
    const std::span<const i16> samples(wav.nSamples != 0 ? wav.pData : &kNoSample, wav.nSamples);
    const std::vector<u16> grammar = u16Of(o.grammar);
    // Reports and missing paths from before this file are dropped, so that what is taken after
    // Drive() belongs to it alone.
    host.Clear();
    (void)host.TakeMissing();
    u32 nCount = 0;
    EsrResult* pResult = nullptr;
    const DriveOutcome d = Drive(pObj, grammar.data(), o.mode, samples, &nCount, &pResult);
    const std::string missing = missingText(host);
    Reports r = host.Take();
    if (d.rc != 0) {
        err << "esrrec: " << path << ": not decoded: " << d.call << " failed with error " << codeText(d.rc) << missing
            << '\n';
        // With -v the log was kept during the first run, so there is nothing to gain from a
        // repeat.
        if (!o.bVerbose)
            r.failures = reasonOf(host, [&] {
                // The repeat must start as the first run did, without user data that run may have
                // left in the host.
                host.ForgetUserData();
                Engine again;
                // If even the creation fails, the repeat ends here, and what it logged is returned
                // as the reason.
                if (EsrCreate(&again.pObj, &record) != vqErr_Success) return;
                // Set again because the level can change how the call runs; its result is ignored,
                // as the repeat serves only to fill the log.
                if (o.nSensitivity != 0) (void)EsrSetParam(again.pObj, EsrParam_Sensitivity, o.nSensitivity);
                u32 n = 0;
                EsrResult* p = nullptr;
                (void)Drive(again.pObj, grammar.data(), o.mode, samples, &n, &p);
            });
        printReports(out, err, r, o.bVerbose, true);
        return false;
    }
    std::vector<Hypothesis> nbest = r.nbest;
    // In this mode the results come back from Drive() through pResult and nCount, so they replace
    // what the host gathered. In the other modes the host's list is used.
    if (o.mode == Mode::Recognize) {
        nbest.clear();
        for (u32 k = 0; k < nCount && pResult != nullptr; ++k) nbest.push_back(CopyHypothesis(pResult[k]));
    }
    // A file without a result still counts as decoded: the reason is printed and true is returned,
    // so the exit code is not affected.
    if (nbest.empty())
        out << path << ": no result (" << whyNone(r) << ")\n";
    else
        printNBest(out, path, nbest);
    printReports(out, err, r, o.bVerbose, false);
    return true;
}

} // namespace

int RunEsrRec(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (toolhelp::AnswerHelp(args, out, kUsage)) return 0;
    Options o;
    try {
        o = parse(args);
    } catch (const UsageError& ex) {
        return toolhelp::RefuseCommandLine(err, "esrrec", ex.what(), kUsage);
    }
    // Declared before the engine and so destroyed after it, which lets the engine still call its
    // host while it is being destroyed.
    EsrRecHost host(o.dir);
    host.KeepLog(o.bVerbose);  // only -v prints the engine's log
    Engine e;
    try {
        setUp(o, host, e, out, err);
    } catch (const std::exception& ex) {
        err << "esrrec: " << ex.what() << '\n';
        return 1;
    }
    // Each file is heard by a freshly started engine: the cepstral mean and
    // the background energy start from the model directory's values, so a
    // file's result never depends on the files before it.
    bool bAll = true;
    for (size_t i = 0; i < o.wavs.size(); ++i) {
        // The first file uses the engine from setUp(); for the others the old engine is destroyed
        // before the next is created.
        if (i > 0) {
            EsrDestroy(e.pObj);
            // If create() throws, the destructor of e still runs, and without this it would
            // destroy the old engine again.
            e.pObj = nullptr;
            host.ForgetUserData();
            try {
                create(o, host, e, out, err);
            } catch (const std::exception& ex) {
                err << "esrrec: " << ex.what() << '\n';
                // Without an engine the remaining files cannot be heard, so the run ends here,
                // unlike after a file that fails to decode.
                return 1;
            }
            host.Clear();
        }
        // The call stands left of && so that it runs for every file. With bAll first, one failure
        // would make the short circuit skip all later files.
        bAll = recognise(o, host, e.pObj, o.wavs[i], out, err) && bAll;
    }
    return bAll ? 0 : 1;
}

} // namespace esrrec
