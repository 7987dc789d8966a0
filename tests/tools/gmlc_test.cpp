// Tests of gmlc: a GML file compiled into stored files through the engine,
// reruns, and errors. The state tree is a hand-laid header of model type 1
// with no nodes: the built-in front end gives the example words no
// pronunciation, so their lexicons come out without words, which is enough
// to see what gmlc writes and when.

#include "tools/gmlc/gmlc.h"

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "support/scratchdir.h"
#include "tools/kores/koreswriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

const char* const kGml =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<list name=\"rooms\">\n<word ID=\"1\">kitchen</word>\n"
    "</list>\n<scene name=\"home\">\n<sentence ID=\"10\">\nopen\n<listref ref=\"rooms\"/>\n</sentence>\n</scene>\n"
    "</ESRGrammar>\n";

struct GmlcEnv {
    GmlcEnv()
    {
        // The program registers its built-in data at start; so does the test.
        if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
        std::vector<u8> tree(8 + 720, 0);
        tree[0] = 0x40;  // 8000
        tree[1] = 0x1F;
        tree[4] = 1;     // model type 1
        const std::vector<u8> file = kores::WrapDataFile(tree, false, true);
        res.WriteFile("vqStateTree.vrf", std::string(file.begin(), file.end()));
    }
    int Run(const std::string& gml, bool bVerbose = false)
    {
        dir.WriteFile("g.gml", gml);
        out.str("");
        err.str("");
        std::vector<std::string> args = {"-ResDir", res.Path(), "-OutputDir", outDir.Path(), dir.Join("g.gml")};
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
    std::filesystem::file_time_type Time(const std::string& name)
    {
        return std::filesystem::last_write_time(outDir.Join(name));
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

// The model gives no word here a reading: each is named with its line,
// and the build goes on without it.
TEST(Gmlc, EveryDroppedWordIsWarnedWithItsLine)
{
    struct Case {
        const char* szName;
        std::string gml;
        std::vector<std::string> warnings;
    };
    std::string utf16;  // UTF-16LE, with its mark: a list whose word 安 is on line 4
    for (char16_t c : std::u16string(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\n<ESRGrammar>\n<list name=\"l\">\n"
                                     u"<word ID=\"1\">\u5B89</word>\n</list>\n</ESRGrammar>\n"))
        utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    const std::vector<Case> cases = {
        {"list words and a text slot", kGml,
         {"Warning: the word \"kitchen\" in line 4 has no reading and is left out!",
          "Warning: the word \"open\" in line 8 has no reading and is left out!"}},
        {"a GBK lead byte without a trail byte",
         "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n{(a`\x81\x7F)}\n</scene>\n"
         "</ESRGrammar>\n",
         {"Warning: the word \"a\" in line 4 has no reading and is left out!",
          "Warning: the word \"\x81\x7F\" in line 4 does not decode and is left out!"}},
        {"a UTF-16 word, named in UTF-8", utf16,
         {"Warning: the word \"\xE5\xAE\x89\" in line 4 has no reading and is left out!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        GmlcEnv env;
        ASSERT_EQ(env.Run(c.gml), 0) << env.err.str();
        for (const std::string& w : c.warnings)
            EXPECT_NE(env.err.str().find(env.dir.Join("g.gml") + ": " + w + "\n"), std::string::npos)
                << w << "\n" << env.err.str();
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
        EXPECT_EQ(env.err.str().find("GrmEndScene: GrmGrmGrammarBuild error!") != std::string::npos, bVerbose);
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
