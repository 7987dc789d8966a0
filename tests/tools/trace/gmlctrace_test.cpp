// Test of the engine's phone trace (built only with ENGINE_TTS_TRACE): gmlc
// compiles a list over the full generated model, and its host appends each
// word's text (GBK) and phones to "TTSPhone.txt" in the output directory.

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "resforge/buildrecord.h"
#include "support/scratchdir.h"
#include "tools/engineres/engineres.h"
#include "tools/gmlc/gmlc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string ListGml(const std::string& words)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<list name=\"city\">\n" + words +
           "</list>\n</ESRGrammar>\n";
}

TEST(PhoneTrace, EachWordsPhonesAreAppendedToTheTraceFile)
{
    if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
    ScratchDir res, out;
    const std::string cmd = "python3 " + std::string(VQ_SOURCE_DIR) + "/tools/genmodel.py --full " + res.Path();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    BuildRecord build;
    ASSERT_EQ(RunEngineRes(&build, res.Join("MODELS.final"), res.Join("TREE.final"), res.Path()), 0);

    auto run = [&](const std::string& gml) {
        out.WriteFile("c.gml", gml);
        std::ostringstream so, se;
        EXPECT_EQ(RunGmlc({"-ResDir", res.Path(), "-OutputDir", out.Path(), out.Join("c.gml")}, so, se), 0) << se.str();
    };
    run(ListGml("<word ID=\"1\">北京</word>\n<word ID=\"2\">上海</word>\n"));
    // 北京 bei3 jing1, 上海 shang4 hai3; the word end after each is no phone.
    const std::string first = "\xB1\xB1\xBE\xA9\r\n4\r\n ESR_CnPhone_b\r\n ESR_CnPhone_ei\r\n ESR_CnPhone_j\r\n"
                              " ESR_CnPhone_ing\r\n"
                              "\xC9\xCF\xBA\xA3\r\n4\r\n ESR_CnPhone_sh\r\n ESR_CnPhone_ang\r\n ESR_CnPhone_h\r\n"
                              " ESR_CnPhone_ai\r\n";
    EXPECT_EQ(out.ReadFile("TTSPhone.txt"), first);
    // A changed list is built again: its words are appended.
    run(ListGml("<word ID=\"1\">北京</word>\n"));
    EXPECT_EQ(out.ReadFile("TTSPhone.txt"), first + first.substr(0, first.find("\xC9\xCF")));
}

} // namespace
