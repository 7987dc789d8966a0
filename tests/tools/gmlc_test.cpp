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
    int Run(const std::string& gml)
    {
        dir.WriteFile("g.gml", gml);
        out.str("");
        err.str("");
        return RunGmlc({"-ResDir", res.Path(), "-OutputDir", outDir.Path(), dir.Join("g.gml")}, out, err);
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
    EXPECT_NE(env.err.str().find(file + ": GmlProcTagFmtStr: cmd is invalid in line 8!"), std::string::npos);
    // The grammar goes through the engine's public call, which adds its own line.
    EXPECT_NE(env.err.str().find(file + ": EsrBuildGrammar: GrmBuildGrammar error!"), std::string::npos);
    EXPECT_EQ(env.out.str(), "");
    EXPECT_EQ(env.outDir.ReadFile("home"), home);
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
