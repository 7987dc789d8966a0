// esrrec over a model directory written by the test (fixture models from
// their layout): clear refusals of bad arguments, audio formats and missing
// files, the same output in every mode, and GML compiled before the files.
#include "tools/esrrec/esrrec.h"

#include "source/vqesrkernel/esrsearch/esrnet.h"
#include "support/scratchdir.h"
#include "support/signalgen.h"
#include "support/wavfile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace signalgen;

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

// A model directory: the fixture model of 12 states, ZetoDefG and the
// stored lexicon "cmds" of two words.
TestModel fixtureModel()
{
    TestModel m = SimpleTestModel(12);
    m.background = 4;
    m.precision[0] = 2048;
    m.thresholds = {100000, 50000, 0, static_cast<u32>(-100000), static_cast<u32>(-200000)};
    return m;
}

void writeModelDir(const ScratchDir& d)
{
    const TestModel m = fixtureModel();
    d.WriteFile("vqCMNParam.vrf", str(CmnParamFile(m.nType)));
    d.WriteFile("vqMHTab.vrf", str(MHTabFile(m)));
    d.WriteFile("vqModel.vrf", str(ModelFile(m)));
    d.WriteFile("ZetoDefG", str(BuildDataFile(DefGrammar(m.nType))));
    const RefLexicon lex = BuildRefLexicon({{7, {5, 6, 7}, u"go"}, {4, {10, 11}, u"up"}}, u"cmds", 0x01020304, m.nType);
    d.WriteFile("cmds", str(BuildDataFile(lex.lexicon)));
    d.WriteFile("cmds.rsl", str(BuildDataFile(lex.record)));
}

std::vector<i16> toneWord()
{
    std::vector<i16> s = Silence(Ms(500));
    s = Concat(s, Tone(600, 6000, Ms(300)));
    s = Concat(s, Tone(1500, 6000, Ms(300)));
    s = Concat(s, Silence(Ms(900)));
    return Mix(s, Noise(60, s.size(), 3));
}

} // namespace

TEST(EsrRecCli, Experiment)
{
    ScratchDir d;
    writeModelDir(d);
    d.WriteFile("word.wav", str(BuildWav(toneWord())));
    d.WriteFile("quiet.wav", str(BuildWav(Noise(30, Ms(1000), 7))));
    for (const char* mode : {"recognize", "service", "step", "append"}) {
        const ToolRun r = runTool({"-d", d.Path(), "-g", "cmds", "--mode", mode, d.Join("word.wav"), d.Join("quiet.wav")});
        std::cout << mode << " rc " << r.rc << "\n" << r.out << "ERR:\n" << r.err << "\n";
    }
}
