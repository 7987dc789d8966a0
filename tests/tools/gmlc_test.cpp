// Tests of gmlc: a GML file compiled into stored files through the engine,
// reruns, warnings and errors. The state tree is the one engineres makes
// from the generated full model, so the examples' words get readings; a
// word it cannot read (a snowman, a symbol) is left out with a warning.

#include "tools/gmlc/gmlc.h"

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "resforge/buildrecord.h"
#include "support/scratchdir.h"
#include "tools/engineres/engineres.h"
#include "tools/common/gmlchost.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include <unistd.h>

namespace {

const char* const kGml =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<list name=\"rooms\">\n<word ID=\"1\">kitchen</word>\n"
    "</list>\n<scene name=\"home\">\n<sentence ID=\"10\">\nopen\n<listref ref=\"rooms\"/>\n</sentence>\n</scene>\n"
    "</ESRGrammar>\n";

// "vqStateTree.vrf" as engineres writes it for the generated full model;
// made once.
const std::string& StateTree()
{
    static const std::string tree = [] {
        ScratchDir model;
        const std::string cmd = "python3 " + std::string(VQ_SOURCE_DIR) + "/tools/genmodel.py --full " + model.Path();
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        auto pBuild = std::make_unique<BuildRecord>();
        EXPECT_EQ(RunEngineRes(pBuild.get(), model.Join("MODELS.final"), model.Join("TREE.final"), model.Path()), 0);
        return model.ReadFile("vqStateTree.vrf");
    }();
    return tree;
}

struct GmlcEnv {
    GmlcEnv()
    {
        // The program registers its built-in data at start; so does the test.
        if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
        res.WriteFile("vqStateTree.vrf", StateTree());
    }
    int Run(const std::string& gml, bool bVerbose = false) { return RunIn(outDir.Path(), gml, bVerbose); }
    int RunIn(const std::string& szOutputDir, const std::string& gml, bool bVerbose = false)
    {
        dir.WriteFile("g.gml", gml);
        out.str("");
        err.str("");
        std::vector<std::string> args = {"-ResDir", res.Path(), "-OutputDir", szOutputDir, dir.Join("g.gml")};
        if (bVerbose) args.insert(args.begin(), "-v");
        return RunGmlc(args, out, err);
    }
    // The last line written to the error stream.
    std::string LastErrLine() const
    {
        std::string e = err.str();
        if (!e.empty() && e.back() == '\n') e.pop_back();
        return e.substr(e.rfind('\n') + 1);
    }
    bool ErrHas(const std::string& line) const
    {
        return err.str().find(dir.Join("g.gml") + ": " + line + "\n") != std::string::npos;
    }
    size_t OutputCount() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(outDir.Path()), {}));
    }
    ScratchDir res, outDir, dir;
    std::ostringstream out, err;
};

TEST(Gmlc, CompilesListsAndScenesAndListsWhatItWrote)
{
    GmlcEnv env;
    ASSERT_EQ(env.Run(kGml), 0) << env.err.str();
    for (const char* name : {"rooms", "rooms.rsl", "home"}) {
        EXPECT_TRUE(std::filesystem::exists(env.outDir.Join(name))) << name;
        EXPECT_NE(env.out.str().find(env.outDir.Join(name) + "\n"), std::string::npos) << env.out.str();
    }
    // Nothing but the outputs: no temporary file stays.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.outDir.Path()), {}), 3);
}

TEST(Gmlc, AnUnchangedRerunRebuildsNoLexicon)
{
    GmlcEnv env;
    ASSERT_EQ(env.Run(kGml), 0) << env.err.str();
    const std::string rooms = env.outDir.ReadFile("rooms");
    ASSERT_EQ(env.Run(kGml), 0) << env.err.str();
    EXPECT_EQ(env.out.str().find("rooms"), std::string::npos) << env.out.str();
    EXPECT_NE(env.out.str().find("home"), std::string::npos);
    EXPECT_EQ(env.outDir.ReadFile("rooms"), rooms);
}

TEST(Gmlc, AnErrorPrintsItsLineAndLeavesEarlierOutputs)
{
    GmlcEnv env;
    ASSERT_EQ(env.Run(kGml), 0) << env.err.str();
    const std::string home = env.outDir.ReadFile("home");
    std::string bad = kGml;
    bad.replace(bad.find("open"), 4, "op`");
    EXPECT_EQ(env.Run(bad), 1);
    const std::string file = env.dir.Join("g.gml");
    EXPECT_NE(env.err.str().find(file + ": Cmd is invalid in line 8!\n"), std::string::npos) << env.err.str();
    EXPECT_NE(env.LastErrLine().find("(12): Cmd is invalid in line 8!"), std::string::npos) << env.err.str();
    // The engine's log only with -v.
    EXPECT_EQ(env.err.str().find("GmlProcTagFmtStr:"), std::string::npos) << env.err.str();
    EXPECT_EQ(env.Run(bad, true), 1);
    EXPECT_NE(env.err.str().find(file + ": GmlProcTagFmtStr: cmd is invalid in line 8!"), std::string::npos);
    // The grammar goes through the engine's public call, which adds its own line.
    EXPECT_NE(env.err.str().find(file + ": EsrBuildGrammar: GrmBuildGrammar error!"), std::string::npos);
    EXPECT_NE(env.LastErrLine().find("(12): Cmd is invalid in line 8!"), std::string::npos) << env.err.str();
    EXPECT_EQ(env.out.str(), "");
    EXPECT_EQ(env.outDir.ReadFile("home"), home);
}

// A word the model cannot read, or that does not decode, is named with its
// line in UTF-8 whatever the text's encoding (a character that does not
// decode as "?"), and the build goes on without it.
TEST(Gmlc, EveryDroppedWordIsWarnedInUtf8WithItsLine)
{
    struct Case {
        const char* szName;
        std::string gml;
        std::vector<std::string> warnings;
    };
    const auto scene = [](const std::string& szEncoding, const std::string& slot) {
        return "<?xml version=\"1.0\" encoding=\"" + szEncoding + "\"?>\n<ESRGrammar>\n<scene name=\"s\">\n" + slot +
               "\n</scene>\n</ESRGrammar>\n";
    };
    std::string utf16;  // UTF-16LE, with its mark: a list whose snowman is on line 5
    for (char16_t c : std::u16string(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\n<ESRGrammar>\n<list name=\"l\">\n"
                                     u"<word ID=\"1\">kitchen</word>\n<word ID=\"2\">\u2603</word>\n</list>\n</ESRGrammar>\n"))
        utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    const std::vector<Case> cases = {
        // GBK: the reference mark A1 F9 and a lead byte whose trail byte is no trail byte, beside open.
        {"GBK", scene("GBK", "{(open`\xA1\xF9`\x81\x7F)}"),
         {"Warning: the word \"\xE2\x80\xBB\" in line 4 has no reading and is left out!",
          "Warning: the word \"?\" in line 4 does not decode and is left out!"}},
        // Big5: the reference mark is A1 B0 there.
        {"Big5", scene("BIG5", "{(open`\xA1\xB0)}"),
         {"Warning: the word \"\xE2\x80\xBB\" in line 4 has no reading and is left out!"}},
        {"UTF-8", scene("UTF-8", "{(open`\xE2\x98\x83`\xFF)}"),
         {"Warning: the word \"\xE2\x98\x83\" in line 4 has no reading and is left out!",
          "Warning: the word \"?\" in line 4 does not decode and is left out!"}},
        {"UTF-16", utf16, {"Warning: the word \"\xE2\x98\x83\" in line 5 has no reading and is left out!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        GmlcEnv env;
        ASSERT_EQ(env.Run(c.gml), 0) << env.err.str();
        for (const std::string& w : c.warnings) EXPECT_TRUE(env.ErrHas(w)) << w << "\n" << env.err.str();
        // Nothing else is warned: the other words have readings.
        size_t nLines = 0;
        for (char ch : env.err.str()) nLines += ch == '\n' ? 1 : 0;
        EXPECT_EQ(nLines, c.warnings.size()) << env.err.str();
    }
}

// The recogniser refuses a lexicon without words, so a list or slot left
// with none is refused here, with its name or line, and nothing is stored
// for it.
TEST(Gmlc, AListOrSlotWithoutWordsToRecogniseIsRefused)
{
    struct Case {
        const char* szName;
        std::string body;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"an empty list", "<list name=\"e\">\n</list>\n<scene name=\"s\">\n{(open) [e]}\n</scene>\n",
         "The list \"e\" in line 3 has no word to recognise!"},
        {"an empty list closed by the scene's end tag", "<list name=\"e\">\n</scene>\n",
         "The list \"e\" in line 3 has no word to recognise!"},
        {"a list of words without readings",
         "<list name=\"sym\">\n<word ID=\"1\">\xE2\x98\x83</word>\n<word ID=\"2\" text=\"\xE2\x80\xBB\"/>\n</list>\n",
         "The list \"sym\" in line 3 has no word to recognise!"},
        {"a text line of such words",
         "<scene name=\"s\">\n<sentence ID=\"1\">\nopen\n\xE2\x98\x83`\xE2\x80\xBB\n</sentence>\n</scene>\n",
         "The slot in line 6 has no word to recognise!"},
        {"a slot in braces", "<scene name=\"s\">\n{(open)}\n{(open) (\xE2\x98\x83)}\n</scene>\n",
         "The slot in line 5 has no word to recognise!"},
        {"an instant", "<scene name=\"s\">\n<sentence ID=\"1\">\n<instant>\n<word ID=\"1\">\xE2\x98\x83</word>\n"
                       "</instant>\n</sentence>\n</scene>\n",
         "The slot in line 5 has no word to recognise!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        GmlcEnv env;
        EXPECT_EQ(env.Run("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n" + c.body + "</ESRGrammar>\n"), 1);
        EXPECT_NE(env.LastErrLine().find("(5): " + c.reason), std::string::npos) << env.err.str();
        EXPECT_EQ(env.OutputCount(), 0u) << env.out.str();
        EXPECT_EQ(env.out.str(), "");
    }
}

// What a directory holds: every name in it with its bytes.
std::map<std::string, std::string> Snapshot(const ScratchDir& d)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : d.List()) files[name] = d.ReadFile(name);
    return files;
}

// The engine's build of a text through a host that stores every file as
// soon as the engine closes it: the files gmlc must leave when it succeeds.
// Returns the engine's result; *pWritten (Out) gets the paths stored and
// *pErrors (Out) the engine's errors and warnings.
u32 BuildDirectly(const GmlcEnv& env, const std::string& szOutputDir, const std::string& gml,
                  std::vector<std::string>* pWritten, std::vector<std::string>* pErrors)
{
    GmlcHost host(env.res.Path(), szOutputDir);
    const vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    u32 rc = EsrCreateForBuild(&pObj, &record);
    if (rc != 0) return rc;
    // The model type from the state tree, as gmlc reads it: behind the
    // data-file header, the rate 8000 and then the type.
    std::memcpy(&pObj->nModelType, StateTree().data() + 32, 4);
    std::vector<u8> text(gml.begin(), gml.end());
    text.insert(text.end(), 4, 0);
    rc = EsrBuildGrammar(pObj, text.data());
    EsrDestroy(pObj);
    *pWritten = host.Written();
    *pErrors = host.Errors();
    return rc;
}

// A build that fails part of the way through stores nothing: the files of
// the scenes and lists before the refused one are not stored either, and a
// stored file of the same name keeps its bytes. A build that succeeds
// stores what the engine stores, lists it and warns as the engine does,
// also where the engine reads back a file it stored earlier in the build.
TEST(Gmlc, AFailedBuildLeavesTheOutputDirectoryAsItWas)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n";
    // An earlier build stored "rooms" (with its text record) and "s"; beside
    // them the user keeps a file of his own.
    const std::string earlier = head +
                                "<list name=\"rooms\">\n<word ID=\"1\">kitchen</word>\n</list>\n"
                                "<scene name=\"s\">\n{(shut) [rooms]}\n</scene>\n</ESRGrammar>\n";
    struct Case {
        const char* szName;
        std::string body;
        int nExit;
        std::string reason;  // the end of the last error line
    };
    const std::vector<Case> cases = {
        {"a scene, then an empty list", "<scene name=\"s\">\n{(open)}\n</scene>\n<list name=\"e\">\n</list>\n", 1,
         "The list \"e\" in line 6 has no word to recognise!"},
        {"a new list, then a list of words without readings",
         "<list name=\"rooms\">\n<word ID=\"1\">hall</word>\n</list>\n"
         "<list name=\"sym\">\n<word ID=\"1\">\xE2\x98\x83</word>\n</list>\n",
         1, "The list \"sym\" in line 6 has no word to recognise!"},
        {"a list and a scene, then a slot whose words are all left out",
         "<list name=\"rooms\">\n<word ID=\"1\">hall</word>\n</list>\n<scene name=\"s\">\n{(open) [rooms]}\n</scene>\n"
         "<scene name=\"t\">\n{(open) (\xE2\x98\x83)}\n</scene>\n",
         1, "The slot in line 10 has no word to recognise!"},
        {"a list and two scenes that build",
         "<list name=\"rooms\">\n<word ID=\"1\">hall</word>\n</list>\n<scene name=\"s\">\n{(open) [rooms]}\n</scene>\n"
         "<scene name=\"t\">\n{(close) [rooms]}\n</scene>\n",
         0, ""},
        // The second scene's reference finds the first scene's file, stored
        // by this build: no warning that it is not stored.
        {"a scene, then a scene that names it as a list",
         "<scene name=\"x\">\n{(open)}\n</scene>\n<scene name=\"s\">\n{(shut) [x]}\n</scene>\n", 0, ""},
        {"an unchanged list and a new scene",
         "<list name=\"rooms\">\n<word ID=\"1\">kitchen</word>\n</list>\n<scene name=\"t\">\n{(open) [rooms]}\n</scene>\n",
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        GmlcEnv env;
        ASSERT_EQ(env.Run(earlier), 0) << env.err.str();
        env.outDir.WriteFile("notes.txt", "the user's own file\n");
        const std::map<std::string, std::string> before = Snapshot(env.outDir);
        ASSERT_EQ(before.size(), 4u);
        // The engine's own build over a copy of the directory.
        ScratchDir direct;
        for (const auto& [name, bytes] : before) direct.WriteFile(name, bytes);
        std::vector<std::string> written, errors;
        const u32 rcDirect = BuildDirectly(env, direct.Path(), head + c.body + "</ESRGrammar>\n", &written, &errors);
        ASSERT_EQ(rcDirect == 0, c.nExit == 0);

        EXPECT_EQ(env.Run(head + c.body + "</ESRGrammar>\n"), c.nExit) << env.err.str();
        if (c.nExit != 0) {
            EXPECT_TRUE(env.LastErrLine().ends_with(c.reason)) << env.err.str();
            EXPECT_EQ(Snapshot(env.outDir), before);
            EXPECT_EQ(env.out.str(), "");
        } else {
            EXPECT_EQ(Snapshot(env.outDir), Snapshot(direct));
            std::string listing;
            for (const std::string& w : written) listing += env.outDir.Path() + w.substr(direct.Path().size()) + "\n";
            EXPECT_EQ(env.out.str(), listing);
            EXPECT_NE(listing, "");
            std::string messages;
            for (const std::string& e : errors) messages += env.dir.Join("g.gml") + ": " + e + "\n";
            EXPECT_EQ(env.err.str(), messages);
        }
    }
}

// The GBK, Big5 and UTF-8 examples need the decoder over "grm.vrf" beside
// the front end's own reader of it: the build closes them in order, which
// the engine's log would otherwise report as a failed assertion.
TEST(Gmlc, EveryEncodingBuildsWithoutAnAssertion)
{
    for (const char* szName : {"home_gbk.gml", "home_big5.gml", "home_utf8.gml", "home_utf16le.gml"}) {
        SCOPED_TRACE(szName);
        GmlcEnv env;
        std::ostringstream out, err;
        const std::string path = std::string(VQ_SOURCE_DIR) + "/examples/gml/" + szName;
        EXPECT_EQ(RunGmlc({"-v", "-ResDir", env.res.Path(), "-OutputDir", env.outDir.Path(), path}, out, err), 0)
            << err.str();
        EXPECT_NE(err.str().find("Build grammar success!!!!"), std::string::npos);
        EXPECT_EQ(err.str().find("Assertion failed"), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("Warning"), std::string::npos) << err.str();
    }
}

// An output directory that cannot be stored into is named with the
// system's reason before anything is built.
TEST(Gmlc, AnOutputDirectoryThatCannotBeStoredIntoIsNamed)
{
    GmlcEnv env;
    env.dir.WriteFile("plain", "not a directory");
    ScratchDir readOnly;
    std::filesystem::permissions(readOnly.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        const char* szName;
        std::string dir;
        const char* szReason;
    };
    const std::vector<Case> cases = {
        {"missing", env.dir.Join("none"), "No such file or directory"},
        {"a file", env.dir.Join("plain"), "Not a directory"},
        {"read-only", readOnly.Path(), "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        if (std::string(c.szName) == "read-only" && geteuid() == 0) continue;  // root writes into it anyway
        EXPECT_EQ(env.RunIn(c.dir, kGml), 1);
        EXPECT_EQ(env.LastErrLine(),
                  env.dir.Join("g.gml") + ": cannot store into the output directory " + c.dir + ": " + c.szReason);
        EXPECT_EQ(env.err.str().find("Assertion"), std::string::npos) << env.err.str();
        EXPECT_EQ(env.out.str(), "");
    }
    std::filesystem::permissions(readOnly.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(env.OutputCount(), 0u);
}

// Warnings that do not stop the build: a word cut to 128 bytes, and a list
// reference that matches no list of the text, no built-in and no stored
// lexicon (the grammar loads only once such a list is stored).
TEST(Gmlc, CutWordsAndUnknownListsAreWarned)
{
    struct Case {
        const char* szName;
        std::string slots;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"a word of 140 bytes", "{(open`" + std::string(140, 'a') + ")}",
         {"Warning: a word of 140 bytes in line 7 is cut to its first 128 bytes!"}},
        {"a word of 129 bytes in a word element", "<sentence ID=\"1\">\n<instant>\n<word ID=\"1\">" + std::string(129, 'a') +
                                                      "</word>\n</instant>\n</sentence>",
         {"Warning: a word of 129 bytes in line 9 is cut to its first 128 bytes!"}},
        {"a word of 128 bytes", "{(open`" + std::string(128, 'a') + ")}", {}},
        {"an unknown list, twice", "{(open) [romos]}\n{(shut) [romos]}", {"Warning: the list \"romos\" in line 7 is neither in the text nor stored!"}},
        {"a list of the text", "{(open) [rooms]}", {}},
        {"a stored list", "{(open) [stored]}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        GmlcEnv env;
        // "stored" from an earlier run.
        ASSERT_EQ(env.Run("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<list name=\"stored\">\n"
                          "<word ID=\"1\">hall</word>\n</list>\n</ESRGrammar>\n"),
                  0)
            << env.err.str();
        ASSERT_EQ(env.Run("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<list name=\"rooms\">\n"
                          "<word ID=\"1\">kitchen</word>\n</list>\n<scene name=\"s\">\n" +
                          c.slots + "\n</scene>\n</ESRGrammar>\n"),
                  0)
            << env.err.str();
        for (const std::string& w : c.warnings) EXPECT_TRUE(env.ErrHas(w)) << w << "\n" << env.err.str();
        size_t nLines = 0;
        for (char ch : env.err.str()) nLines += ch == '\n' ? 1 : 0;
        EXPECT_EQ(nLines, c.warnings.size()) << env.err.str();
    }
}

// A scene of more nodes than a grammar holds: the reason is the last line,
// and the engine's log lines that pass the failure up are shown only with -v.
TEST(Gmlc, AFailedBuildSaysWhyInItsLastLine)
{
    std::string gml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n";
    for (int i = 0; i < 300; ++i) gml += "{(w" + std::to_string(i) + ")}\n";
    gml += "</scene>\n</ESRGrammar>\n";
    for (bool bVerbose : {false, true}) {
        SCOPED_TRACE(bVerbose);
        GmlcEnv env;
        EXPECT_EQ(env.Run(gml, bVerbose), 1);
        EXPECT_NE(env.LastErrLine().find(": GrmGrmGrammarBuild: Grammar node number is more than 256!"),
                  std::string::npos)
            << env.LastErrLine();
        EXPECT_EQ(env.err.str().find("GrmBeginScene: GrmGrmCheckNetwork error!") != std::string::npos, bVerbose);
        // Refused before any slot's lexicon is built: nothing opened "grm.vrf"
        // for the decoder or the front end.
        if (bVerbose) {
            EXPECT_EQ(env.err.str().find("OpenFile:"), std::string::npos) << env.err.str();
        }
        EXPECT_FALSE(env.outDir.Exists("s"));
    }
}

TEST(Gmlc, RefusesBadArgumentsAndMissingInputs)
{
    GmlcEnv env;
    std::ostringstream out, err;
    EXPECT_EQ(RunGmlc({"-ResDir", env.res.Path()}, out, err), 2);
    EXPECT_NE(err.str().find("usage: gmlc"), std::string::npos);
    EXPECT_EQ(RunGmlc({"-ResDir", env.res.Path(), "-OutputDir", env.outDir.Path(), env.dir.Join("none.gml")}, out, err), 1);
    EXPECT_NE(err.str().find("none.gml: cannot be read"), std::string::npos);
    ScratchDir emptyRes;
    env.dir.WriteFile("g.gml", kGml);
    EXPECT_EQ(RunGmlc({"-ResDir", emptyRes.Path(), "-OutputDir", env.outDir.Path(), env.dir.Join("g.gml")}, out, err), 1);
    EXPECT_NE(err.str().find("vqStateTree.vrf: cannot be read"), std::string::npos);
}

}  // namespace
