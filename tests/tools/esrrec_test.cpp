// esrrec over a model directory that esrtrain fills with models of
// synthetic words: the n-best of each file in every mode, GML compiled
// first and stored, and clear refusals of bad arguments, audio formats and
// missing files.
#include "tools/esrrec/esrrec.h"

#include "common/vqlog.h"
#include "tools/esrrec/esrrechost.h"

#include "support/scratchdir.h"
#include "support/synthwords.h"
#include "support/wavfile.h"
#include "tools/esrtrain/esrtrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    int rc;
    std::string out, err;
};

ToolRun runTool(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int rc = esrrec::RunEsrRec(args, out, err);
    return {rc, out.str(), err.str()};
}

std::string str(const std::vector<u8>& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using Units = std::vector<std::string>;

// The stored lexicon "cmds" and the scene "pick" over it.
const std::vector<std::pair<std::u16string, Units>> kWords = {
    {u"LM", {"lo", "mid"}}, {u"LH", {"lo", "hi"}}, {u"SL", {"hiss", "lo"}}};
const char* const kGml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<scene name=\"pick\">\n"
    "<sentence ID=\"7\">\n<listref ref=\"cmds\"/>\n</sentence>\n</scene>\n</ESRGrammar>\n";

// A model of the words trained on five renditions of each (seeds 1 on).
std::unique_ptr<esrtrain::Model> trainModel(const esrtrain::TrainOptions& options)
{
    auto p = std::make_unique<esrtrain::Model>();
    std::vector<esrtrain::TrainItem> items;
    u64 seed = 1;
    for (const auto& [text, units] : kWords)
        for (int k = 0; k < 5; ++k, ++seed) items.push_back({"train", synthwords::Render({units}, seed), units});
    esrtrain::TrainReport report;
    std::string why;
    EXPECT_TRUE(esrtrain::TrainModel(items, options, p.get(), &report, &why)) << why;
    return p;
}

const esrtrain::Model& model()
{
    static const std::unique_ptr<esrtrain::Model> m = trainModel(esrtrain::TrainOptions{});
    return *m;
}

std::vector<esrtrain::Word> words()
{
    std::vector<esrtrain::Word> w;
    for (const auto& [text, units] : kWords) w.push_back({text, units});
    return w;
}

// A model directory with the trained files and "cmds"; test audio beside it.
struct Fixture {
    ScratchDir dir, audio;
    Fixture()
    {
        std::vector<std::string> written;
        std::string why;
        EXPECT_TRUE(esrtrain::WriteOutputs(model(), words(), "cmds", dir.Path(), &written, &why)) << why;
        audio.WriteFile("pick.gml", kGml);
        // Unseen renditions of LH and SL, and a quiet hiss.
        audio.WriteFile("lh.wav", str(BuildWav(synthwords::Render({kWords[1].second}, 500001))));
        audio.WriteFile("sl.wav", str(BuildWav(synthwords::Render({kWords[2].second}, 500002))));
        std::vector<i16> quiet(8000);
        for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = static_cast<i16>((i * 7919) % 41) - 20;
        audio.WriteFile("quiet.wav", str(BuildWav(quiet)));
    }
    std::vector<std::string> Args(std::vector<std::string> extra) const
    {
        std::vector<std::string> a = {"-d", dir.Path(), "-g", "pick"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
};

} // namespace

// The GML is compiled and stored, then each file is recognised: the same
// output in every mode, the words the generator spoke, no speech in the
// hiss. A second run finds the stored scene without --gml.
TEST(EsrRecCli, RecognisesEachFileTheSameWayInEveryMode)
{
    Fixture f;
    const std::string lh = f.audio.Join("lh.wav"), sl = f.audio.Join("sl.wav"), quiet = f.audio.Join("quiet.wav");
    const ToolRun first = runTool(f.Args({"--gml", f.audio.Join("pick.gml"), lh, sl, quiet}));
    ASSERT_EQ(first.rc, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(f.dir.Exists("pick"));
    std::istringstream lines(first.out);
    std::vector<std::string> l;
    for (std::string s; std::getline(lines, s);) l.push_back(s);
    // "<file>: N result(s)", then "  1. syntax 7, confidence C" and its slot.
    ASSERT_GE(l.size(), 7u) << first.out;
    EXPECT_TRUE(l[0].rfind(lh + ": ", 0) == 0 && has(l[0], " result")) << first.out;
    EXPECT_TRUE(l[1].rfind("  1. syntax 7, confidence ", 0) == 0) << first.out;
    EXPECT_EQ(l[2], "     slot 1 (lexicon): 2 \"LH\"") << first.out;
    size_t at = 3;
    while (at < l.size() && l[at].rfind(sl, 0) != 0) ++at;
    ASSERT_LT(at + 2, l.size()) << first.out;
    EXPECT_TRUE(l[at + 1].rfind("  1. syntax 7, confidence ", 0) == 0) << first.out;
    EXPECT_EQ(l[at + 2], "     slot 1 (lexicon): 3 \"SL\"") << first.out;
    EXPECT_EQ(l.back(), quiet + ": no result (no speech detected)");

    for (const char* mode : {"recognize", "service", "step", "append"}) {
        SCOPED_TRACE(mode);
        const ToolRun r = runTool(f.Args({"--mode", mode, lh, sl, quiet}));
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, first.out);
    }
    // -v adds the events and the engine's log to the same results.
    const ToolRun v = runTool(f.Args({"-v", lh}));
    EXPECT_EQ(v.rc, 0);
    EXPECT_TRUE(has(v.out, "  event 0x401 SpeechStart\n")) << v.out;
    EXPECT_TRUE(has(v.out, "  log: EsrRecognize:Success!")) << v.out;
    EXPECT_TRUE(has(v.out, "     slot 1 (lexicon): 2 \"LH\"\n"));
}

// Each file's output block ("FILE: ..." and its indented lines), by path;
// a file named twice keeps every block, in order.
std::multimap<std::string, std::string> blocksByFile(const std::string& out)
{
    std::multimap<std::string, std::string> blocks;
    std::istringstream lines(out);
    std::string file, block;
    for (std::string s; std::getline(lines, s);) {
        if (!s.empty() && s[0] != ' ') {
            if (!file.empty()) blocks.emplace(file, block);
            file = s.substr(0, s.find(": "));
            block.clear();
        }
        block += s + '\n';
    }
    if (!file.empty()) blocks.emplace(file, block);
    return blocks;
}

// A file gets the same result, confidence included, whichever files were
// heard before it: alone, first, after others, twice in one run.
TEST(EsrRecCli, RecognisesEachFileAsIfHeardFirst)
{
    Fixture f;
    const std::string lh = f.audio.Join("lh.wav"), sl = f.audio.Join("sl.wav"), quiet = f.audio.Join("quiet.wav");
    ASSERT_EQ(runTool(f.Args({"--gml", f.audio.Join("pick.gml"), quiet})).rc, 0);
    std::map<std::string, std::string> alone;
    for (const std::string& p : {lh, sl}) {
        const ToolRun r = runTool(f.Args({p}));
        ASSERT_EQ(r.rc, 0) << r.err;
        alone[p] = r.out;
    }
    ASSERT_TRUE(has(alone[lh], "\"LH\"")) << alone[lh];
    const std::vector<std::vector<std::string>> orders = {
        {lh, sl}, {sl, lh}, {sl, sl, lh, lh}, {lh, quiet, sl, lh}};
    for (const std::vector<std::string>& order : orders) {
        const ToolRun r = runTool(f.Args(order));
        ASSERT_EQ(r.rc, 0) << r.err;
        for (const auto& [file, block] : blocksByFile(r.out)) {
            if (file != quiet) {
                EXPECT_EQ(block, alone[file]) << r.out;
            }
        }
    }
}

TEST(EsrRecCli, RefusesBadArguments)
{
    Fixture f;
    const std::string wav = f.audio.Join("lh.wav");
    static const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"no directory", {"-g", "pick", "x.wav"}, "esrrec: no model directory (-d)\n"},
        {"no grammar", {"-d", ".", "x.wav"}, "esrrec: no grammar name (-g)\n"},
        {"no file", {"-d", ".", "-g", "pick"}, "esrrec: no WAV file\n"},
        {"name too long", {"-d", ".", "-g", "toolongname", "x.wav"},
         "esrrec: grammar name \"toolongname\" is not 1 to 8 characters of 0-9 and A-z\n"},
        {"name with a space", {"-d", ".", "-g", "a b", "x.wav"},
         "esrrec: grammar name \"a b\" is not 1 to 8 characters of 0-9 and A-z\n"},
        {"unknown mode", {"-d", ".", "-g", "pick", "--mode", "fast", "x.wav"},
         "esrrec: --mode is recognize, service, step or append, not \"fast\"\n"},
        {"sensitivity out of range", {"-d", ".", "-g", "pick", "--sensitivity", "6", "x.wav"},
         "esrrec: --sensitivity is a level from 1 to 5, not \"6\"\n"},
        {"option without its value", {"-d", ".", "-g"}, "esrrec: -g needs a value\n"},
        {"unknown option", {"-d", ".", "-g", "pick", "--fast", "x.wav"}, "esrrec: unknown option --fast\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find("usage:")), c.message);
        EXPECT_TRUE(has(r.err, "usage: esrrec -d DIR -g NAME"));
    }
}

// Audio the engine does not take is refused naming what it is; the other
// files of the run are still recognised, and the run exits 1.
TEST(EsrRecCli, RefusesOtherAudioFormatsNamingThem)
{
    Fixture f;
    const std::vector<i16> s(4000, 100);
    WavSpec stereo, wide, flt;
    stereo.nChannels = 2;
    wide.nRate = 16000;
    flt.nFormat = 3;
    flt.nBits = 32;
    f.audio.WriteFile("stereo.wav", str(BuildWav(s, stereo)));
    f.audio.WriteFile("wide.wav", str(BuildWav(s, wide)));
    f.audio.WriteFile("float.wav", str(BuildWav(s, flt)));
    f.audio.WriteFile("text.wav", "not audio at all");
    static const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"stereo.wav", "8000 Hz, 2 channels, 16-bit, format 1 (PCM); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"wide.wav", "16000 Hz, 1 channel, 16-bit, format 1 (PCM); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"float.wav", "8000 Hz, 1 channel, 32-bit, format 3 (float); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"text.wav", "not a RIFF WAVE file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = f.audio.Join(c.file);
        const ToolRun r = runTool(f.Args({"--gml", f.audio.Join("pick.gml"), path, f.audio.Join("lh.wav")}));
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, "esrrec: " + path + ": " + c.message + "\n");
        EXPECT_TRUE(has(r.out, f.audio.Join("lh.wav") + ": ")) << r.out;
        EXPECT_TRUE(has(r.out, "\"LH\"")) << r.out;
    }
    const ToolRun missing = runTool(f.Args({"--gml", f.audio.Join("pick.gml"), f.audio.Join("none.wav")}));
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(has(missing.err, "esrrec: ")) << missing.err;
    EXPECT_TRUE(has(missing.err, "none.wav")) << missing.err;
}

// A model directory without one of its files, a grammar that is not
// stored, or GML that does not compile: the engine's error and the file
// that could not be opened.
TEST(EsrRecCli, NamesWhatIsMissingFromTheModelDirectory)
{
    for (const char* gone : {"vqModel.vrf", "vqMHTab.vrf", "vqCMNParam.vrf"}) {
        SCOPED_TRACE(gone);
        Fixture f;
        ASSERT_EQ(std::remove(f.dir.Join(gone).c_str()), 0);
        const ToolRun r = runTool(f.Args({f.audio.Join("lh.wav")}));
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(has(r.err, "esrrec: cannot create the engine over " + f.dir.Path() + ": error 9 (")) << r.err;
        EXPECT_TRUE(has(r.err, "; cannot open " + f.dir.Join(gone) + "\n")) << r.err;
    }
    Fixture f;
    const std::string lh = f.audio.Join("lh.wav");
    const ToolRun noGrammar = runTool(f.Args({"--mode", "service", lh}));
    EXPECT_EQ(noGrammar.rc, 1);
    EXPECT_TRUE(has(noGrammar.err, "esrrec: " + lh + ": not decoded: EsrRunService failed with error 9 (")) << noGrammar.err;
    EXPECT_TRUE(has(noGrammar.err, "; cannot open " + f.dir.Join("pick") + "\n")) << noGrammar.err;

    f.audio.WriteFile("bad.gml", "<ESRGrammar>\n<scene name=\"s\">\n");
    const ToolRun bad = runTool(f.Args({"--gml", f.audio.Join("bad.gml"), lh}));
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(has(bad.err, "esrrec: " + f.audio.Join("bad.gml") + ": the grammar does not compile: error ")) << bad.err;
    EXPECT_FALSE(f.dir.Exists("s"));
}

// A model the engine refuses: its reason, which the engine only logs, is
// printed without -v, under the error of the call that failed.
TEST(EsrRecCli, GivesTheEngineReasonForARefusedModel)
{
    // Byte 106 of the payload is the first feature shift (at least 8).
    const auto payloadOf = [](const std::string& file) { return std::vector<u8>(file.begin() + 28, file.end()); };
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> damage;  // the model file's bytes, damaged
        std::string call;                                        // what failed
        std::string reason;
    } cases[] = {
        {"a wrong checksum",
         [](const std::string& file) {
             std::string d = file;
             d[28 + 200] = static_cast<char>(d[28 + 200] ^ 1);
             return d;
         },
         "esrrec: cannot create the engine over ",
         "  engine: Error! File CRC check NOT correct, It may be Damaged: vqModel.vrf\n"},
        {"a feature shift out of range",
         [&](const std::string& file) {
             std::vector<u8> p = payloadOf(file);
             p[106] = 3;
             return str(esrtrain::DataFile(p));
         },
         ": not decoded: EsrRecognize failed with error 8 (",
         "  engine: EsrFrontInit: feature shift 0 of vqModel.vrf is 3, out of range!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.dir.WriteFile("vqModel.vrf", c.damage(f.dir.ReadFile("vqModel.vrf")));
        const ToolRun r = runTool(f.Args({"--gml", f.audio.Join("pick.gml"), f.audio.Join("lh.wav")}));
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(has(r.err, c.call)) << r.err;
        EXPECT_TRUE(has(r.err, c.reason)) << r.err;
        EXPECT_FALSE(has(r.err, "EsrCreate:Success")) << r.err;  // only the lines that report a failure
        EXPECT_FALSE(has(r.out, "log: ")) << r.out;
        // However the engine is driven, and for every file.
        for (const char* mode : {"service", "step", "append"}) {
            SCOPED_TRACE(mode);
            const ToolRun m = runTool(f.Args({"--mode", mode, f.audio.Join("lh.wav"), f.audio.Join("sl.wav")}));
            EXPECT_EQ(m.rc, 1);
            const size_t at = m.err.find(c.reason);
            EXPECT_NE(at, std::string::npos) << m.err;
            if (c.call[0] == ':') {
                // Refused by each file's recogniser: the reason under each file.
                EXPECT_NE(m.err.find(c.reason, at + 1), std::string::npos) << m.err;
            }
        }
    }
}

namespace {

std::string readAll(const vqPCUserOS& r, const std::u16string& name, u32 nType, u32 nSize)
{
    void* h = r.lpfnOpenFile(r.pUserData, reinterpret_cast<const u16*>(name.c_str()), vqFileAccess_Read, nType);
    if (h == nullptr) return "(none)";
    std::string bytes(nSize, '\0');
    const u32 ok = r.lpfnReadFile(r.pUserData, h, bytes.data(), 0, nSize);
    // Past the end is refused, as a file's own read would be.
    EXPECT_EQ(r.lpfnReadFile(r.pUserData, h, bytes.data(), 1, nSize), 0u);
    EXPECT_EQ(r.lpfnCloseFile(r.pUserData, h), 1u);
    return ok != 0 ? bytes : "(short)";
}

} // namespace

// The host keeps what it read from the directory across opens, until the
// engine writes the file anew; the log is kept only when asked for.
TEST(EsrRecHost, ServesKeptBytesUntilTheEngineWritesTheFile)
{
    ScratchDir dir;
    dir.WriteFile("lex", "first");
    esrrec::EsrRecHost host(dir.Path());
    const vqPCUserOS r = host.Record();
    EXPECT_EQ(readAll(r, u"lex", vqDataType_Built, 5), "first");
    dir.WriteFile("lex", "other");  // behind the host's back: still the kept bytes
    EXPECT_EQ(readAll(r, u"lex", vqDataType_Built, 5), "first");

    void* w = r.lpfnOpenFile(r.pUserData, reinterpret_cast<const u16*>(u"lex"), vqFileAccess_Write, vqDataType_Built);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(r.lpfnWriteFile(r.pUserData, w, "newer", 0, 5), 1u);
    EXPECT_EQ(readAll(r, u"lex", vqDataType_Built, 5), "first");  // not complete yet
    ASSERT_EQ(r.lpfnCloseFile(r.pUserData, w), 1u);
    EXPECT_EQ(readAll(r, u"lex", vqDataType_Built, 5), "newer");
    EXPECT_EQ(readAll(r, u"lex", vqDataType_Built, 6), "(short)");
    EXPECT_EQ(readAll(r, u"absent", vqDataType_Resource, 1), "(none)");

    // A text log record: its header (the magic, its code in word 6), then its bytes.
    // Returns the host's answer to the bytes, which the engine takes as
    // "log on" (0) or "log off" (anything else).
    auto log = [&](const char* szText) {
        u32 aHeader[kLogHeaderWords] = {kLogHeaderMagic[0], kLogHeaderMagic[1]};
        aHeader[6] = vqLogCode_Text;
        r.lpfnMessage(r.pUserData, nullptr, vqMsg_LogData, kLogHeaderBytes, reinterpret_cast<uintptr_t>(aHeader));
        return r.lpfnMessage(r.pUserData, nullptr, vqMsg_LogData, std::strlen(szText),
                             reinterpret_cast<uintptr_t>(szText));
    };
    EXPECT_EQ(log("kept line\n"), 0u);
    // The lines that report a failure are kept apart too.
    EXPECT_EQ(log("Error! File CRC check NOT correct, It may be Damaged: vqModel.vrf\n"), 0u);
    const esrrec::Reports reports = host.Take();
    EXPECT_EQ(reports.logLines,
              (std::vector<std::string>{"kept line", "Error! File CRC check NOT correct, It may be Damaged: vqModel.vrf"}));
    EXPECT_EQ(reports.failures,
              std::vector<std::string>{"Error! File CRC check NOT correct, It may be Damaged: vqModel.vrf"});
    host.Clear();
    host.KeepLog(false);
    EXPECT_NE(log("dropped line\n"), 0u);  // the engine stops logging
    EXPECT_TRUE(host.Take().logLines.empty());
}

// Which engine log lines report a failure: table of the engine's own lines.
TEST(EsrRecHost, TellsFailureLinesFromProgress)
{
    const struct {
        const char* line;
        bool bFailure;
    } cases[] = {
        {"Error! File CRC check NOT correct, It may be Damaged: vqModel.vrf", true},
        {"EsrFrontInit: feature shift 0 of vqModel.vrf is 3, out of range!", true},
        {"CreateEsrEngine: EsrEngineInit returned error!", true},
        {"EsrLoadGrammar:Load Grammar is not suited!!", true},
        {"EsrLoadGrammar:Can't load a blank lex!!", true},
        {"EsrCreate:Model type of vqCMNParam.vrf is wrong!it is not CE,PE or CN", true},
        {"EsrRecognize:failed!8", true},
        {"EsrCreate:Success!", false},
        {"OpenFile: Mod:1......OK!", false},
        {"Load Data: ..............NOT found!!", false},
        {"EsrCreate:vqCMNParam.vrf: model is CE, sample is 8000!", false},
        {"Frame: 12", false},
    };
    for (const auto& c : cases) EXPECT_EQ(esrrec::IsFailureLine(c.line), c.bFailure) << c.line;
}

namespace {

// Another model of the same words: four states a unit, not three.
const esrtrain::Model& otherModel()
{
    static const std::unique_ptr<esrtrain::Model> m = [] {
        esrtrain::TrainOptions o;
        o.defaultStates = 4;
        return trainModel(o);
    }();
    return *m;
}

// The names and bytes of a folder's files, and of the files in its folders.
std::map<std::string, std::string> contents(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).string()] = ReadBytes(e.path().string());
    return files;
}

// What a test throws from a write step to stop the run there, as a kill
// would: no std::exception, so nothing in the writer handles it.
struct Killed {};

} // namespace

// esrtrain retrains a model directory in which a grammar was compiled for
// the old model, and is killed after each step of its run in turn. Up to
// the step that puts the new set in place the directory holds the old set
// byte for byte (and esrrec hears as before); from then on all of the new
// set, beside the grammar compiled for the old model, which esrrec refuses
// naming it. A later run that is not cut short puts the new set in place
// and leaves no work folder behind.
TEST(EsrTrainSet, ARunCutShortLeavesAllOfTheOldSetOrAllOfTheNew)
{
    ScratchDir audio;
    audio.WriteFile("pick.gml", kGml);
    audio.WriteFile("lh.wav", str(BuildWav(synthwords::Render({kWords[1].second}, 500001))));
    // The steps of a whole run.
    std::vector<std::string> steps;
    {
        ScratchDir d;
        std::vector<std::string> written;
        std::string why;
        ASSERT_TRUE(esrtrain::WriteOutputs(otherModel(), words(), "cmds", d.Path(), &written, &why,
                                           [&](const std::string& s) { steps.push_back(s); }))
            << why;
    }
    ASSERT_GE(steps.size(), 10u);
    EXPECT_EQ(steps.front(), "wrote vqModel.vrf");
    EXPECT_EQ(steps.back(), "swapped");
    const std::string kNewModel = str(esrtrain::DataFile(esrtrain::ModelPayload(otherModel())));
    std::string heardBefore;
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps[k]);
        ScratchDir root;
        const std::string dir = root.Join("set");
        std::filesystem::create_directory(dir);
        std::vector<std::string> written;
        std::string why;
        ASSERT_TRUE(esrtrain::WriteOutputs(model(), words(), "cmds", dir, &written, &why)) << why;
        // Files of the user's beside the set, which every run keeps.
        std::filesystem::create_directory(dir + "/notes");
        WriteBytes(dir + "/notes/takes.txt", "take 3 was best\n");
        WriteBytes(dir + "/readme.txt", "models of the demo words\n");
        const std::vector<std::string> args = {"-d", dir, "-g", "pick", audio.Join("lh.wav")};
        std::vector<std::string> compile = args;
        compile.insert(compile.end() - 1, {"--gml", audio.Join("pick.gml")});
        const ToolRun before = runTool(compile);
        ASSERT_EQ(before.rc, 0) << before.err;
        ASSERT_TRUE(has(before.out, "\"LH\"")) << before.out;
        if (heardBefore.empty()) heardBefore = runTool(args).out;
        const std::map<std::string, std::string> old = contents(dir);
        ASSERT_EQ(old.count("pick"), 1u);

        const size_t nStop = k;
        size_t nAt = 0;
        EXPECT_THROW((void)esrtrain::WriteOutputs(otherModel(), words(), "cmds", dir, &written, &why,
                                                  [&](const std::string&) {
                                                      if (nAt++ == nStop) throw Killed{};
                                                  }),
                     Killed);
        const ToolRun after = runTool(args);
        if (steps[k] != "swapped") {
            EXPECT_EQ(contents(dir), old);
            EXPECT_EQ(after.rc, 0) << after.err;
            EXPECT_EQ(after.out, heardBefore);
        } else {
            std::map<std::string, std::string> now = contents(dir);
            EXPECT_EQ(now["vqModel.vrf"], kNewModel);
            EXPECT_EQ(now["pick"], old.at("pick"));  // kept, as it was
            EXPECT_EQ(after.rc, 1);
            EXPECT_EQ(after.out, "");
            EXPECT_TRUE(has(after.err, "  engine: pick was built for another model!!\n")) << after.err;
        }

        // A whole run: the new set, the other files kept, no work folder left.
        ASSERT_TRUE(esrtrain::WriteOutputs(otherModel(), words(), "cmds", dir, &written, &why)) << why;
        EXPECT_EQ(ReadBytes(dir + "/vqModel.vrf"), kNewModel);
        const std::map<std::string, std::string> now = contents(dir);
        for (const char* kept : {"pick", "notes/takes.txt", "readme.txt"}) {
            ASSERT_EQ(now.count(kept), 1u) << kept;
            EXPECT_EQ(now.at(kept), old.at(kept)) << kept;
        }
        EXPECT_EQ(root.List(), std::vector<std::string>{"set"});
        // Compiled again for the new model, the grammar is heard again.
        const ToolRun again = runTool(compile);
        EXPECT_EQ(again.rc, 0) << again.err;
        EXPECT_TRUE(has(again.out, "\"LH\"")) << again.out;
    }
}
