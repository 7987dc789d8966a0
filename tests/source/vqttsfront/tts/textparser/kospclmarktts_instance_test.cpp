// The normaliser inside a front-end instance: TtsCreate refuses a missing or
// malformed rule program with the resource error and a null handle, and
// leaves nothing behind.
#include "vqttsfront/tts/textparser/kospclmarktts.h"

#include "common/vqerrorcode.h"
#include "support/rulesfixture.h"
#include "../frontendhost.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CreateCase {
    const char* name;
    bool bWithProgram;
    std::vector<u8> program;
};

class NormaliserInInstance : public testing::TestWithParam<CreateCase> {};

TEST_P(NormaliserInInstance, BadRuleProgramFailsTheCreate)
{
    const CreateCase& c = GetParam();
    std::vector<kores::Entry> entries = {{FrontEndHost::OtherId(), {9, 8, 7, 6}, "other"}};
    if (c.bWithProgram) entries.push_back({RulesFixtureId(), c.program, "rules"});
    // The image as given: without a program of its own none is added.
    FrontEndHost fe(kores::WrapDataFile(kores::WriteContainer(entries, kores::Layout::Engine), false, true), true);
    fe.p = reinterpret_cast<TtsInstance*>(&fe);
    EXPECT_EQ(fe.Create(), static_cast<u32>(vqErr_InvResource));
    EXPECT_EQ(fe.p, nullptr);
    EXPECT_TRUE(fe.NothingHeld());
}

std::vector<u8> Changed(size_t at, u8 v)
{
    std::vector<u8> p = RulesFixtureProgram();
    p[at] = v;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NormaliserInInstance,
    testing::Values(CreateCase{"Missing", false, {}},
                    CreateCase{"OtherVersion", true, Changed(0, 0x01)},
                    CreateCase{"ListPastTheEnd", true, Changed(0x1C, 0x7F)},
                    CreateCase{"CycleOfChildren", true,
                               {0x02, 0x00, 0x00, 0x00, 0x01, 0x10, 0x08, 0x00, 0x01, 0x05, 0x00}},
                    CreateCase{"UndefinedAction", true, Changed(0x25, 0xE0)}),
    [](const testing::TestParamInfo<CreateCase>& i) { return std::string(i.param.name); });

TEST(NormaliserInInstance, RunReadsTheTextThroughTheParser)
{
    FrontEndHost fe;
    ASSERT_EQ(fe.Create(), 0u);
    ASSERT_NE(fe.p->pNormaliser, nullptr);
    EXPECT_EQ(fe.p->pNormaliser->pParser, fe.p->pParser);
    EXPECT_EQ(fe.p->pNormaliser->pSynth, fe.p->pSynth);
    // The defaults broadcast after creation reached it: Chinese reading,
    // marks joined.
    ASSERT_NE(fe.p->pNormaliser->pLanguage, nullptr);
    EXPECT_EQ(fe.p->pNormaliser->pLanguage->nReadLanguage, 0);
    EXPECT_EQ(fe.p->pNormaliser->nTextMark, 1);
    // A ［c3］ mark switches the parser's code page for the rest of the text.
    const char kText[] = "ab\xA3\xDB" "c3\xA3\xDD";
    ASSERT_EQ(TtsRunText(fe.p, kText, -1), 0u);
    EXPECT_EQ(fe.p->pNormaliser->tTokens.bEnded, kEndOfText);
    EXPECT_EQ(MixedTextParser_GetCodePage(fe.p->pHolder, fe.p->pParser), 1200);
}

} // namespace
