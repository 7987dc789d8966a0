// Voice tags on the synthetic tier: models trained by esrtrain on tone and
// noise units, whose "VoiceTagGrm.vrf" is a chain of single-state words.
// EsrMakeVoicetag on an unseen rendition of a word keeps that word's state
// sequence: the states the trainer gave its units, each once, in order.
// The expected states come from the trainer's unit lists, never from a run.

#include "tools/esrtrain/esrtrain.h"

#include "common/vqerrorcode.h"
#include "common/vqbyteorder.h"
#include "common/vquseros.h"
#include "support/synthwords.h"
#include "support/testhost.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/vqesrapi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Units = std::vector<std::string>;

struct TagWord {
    const char* text;
    Units units;
};

// Words of two units: with three states a unit, six states, well inside the
// voice-tag grammar's sixteen.
const std::vector<TagWord>& Words()
{
    static const std::vector<TagWord> w = {{"LM", {"lo", "mid"}},
                                           {"ML", {"mid", "lo"}},
                                           {"LH", {"lo", "hi"}},
                                           {"SH", {"hiss", "hi"}},
                                           {"HS", {"hi", "hiss"}}};
    return w;
}

constexpr u64 kTrainSeeds = 5;          // seeds 1 .. 5 of each word train
constexpr u64 kTestSeedBase = 300000;   // tags are made from seeds from here on

const esrtrain::Model& TrainedModel()
{
    static const std::unique_ptr<esrtrain::Model> m = [] {
        auto p = std::make_unique<esrtrain::Model>();
        std::vector<esrtrain::TrainItem> items;
        u64 seed = 1;
        for (const TagWord& w : Words())
            for (u64 k = 0; k < kTrainSeeds; ++k, ++seed)
                items.push_back({std::string(w.text) + "#" + std::to_string(seed), synthwords::Render({w.units}, seed),
                                 w.units});
        esrtrain::TrainOptions o;
        o.defaultStates = 3;
        esrtrain::TrainReport report;
        std::string why;
        EXPECT_TRUE(esrtrain::TrainModel(items, o, p.get(), &report, &why)) << why;
        return p;
    }();
    return *m;
}

// One record of "vqEsrVoiceTag", read from the layout: lexicon name (10
// units), tag name (129 units), u16 state count, the states, padding to 4.
struct TagRecord {
    std::string lex, tag;
    std::vector<u16> states;
};

std::vector<TagRecord> ReadTags(const std::vector<u8>& file)
{
    std::vector<TagRecord> out;
    constexpr size_t kHeader = 28;  // the data file's header
    if (file.size() < kHeader + 16) {
        ADD_FAILURE() << "voice-tag file of " << file.size() << " bytes";
        return out;
    }
    const u8* p = file.data() + kHeader;
    EXPECT_EQ(vqRdU32Le(p), 8000u);
    EXPECT_EQ(vqRdU32Le(p + 12), file.size() - kHeader);
    size_t at = 16;
    for (u32 i = 0; i < vqRdU32Le(p + 8); ++i) {
        TagRecord r;
        for (size_t k = 0; k < 10 && p[at + 2 * k] != 0; ++k) r.lex += static_cast<char>(p[at + 2 * k]);
        for (size_t k = 0; k < 129 && p[at + 20 + 2 * k] != 0; ++k) r.tag += static_cast<char>(p[at + 20 + 2 * k]);
        const u16 n = static_cast<u16>(p[at + 278] | p[at + 279] << 8);
        for (u16 k = 0; k < n; ++k)
            r.states.push_back(static_cast<u16>(p[at + 280 + 2 * k] | p[at + 281 + 2 * k] << 8));
        at += (280 + 2 * n + 3) / 4 * 4;
        out.push_back(r);
    }
    EXPECT_EQ(at, file.size() - kHeader);
    return out;
}

} // namespace

TEST(EsrSynthVoiceTag, AWordsTagHoldsItsTrainedStates)
{
    const esrtrain::Model& m = TrainedModel();
    TestHost host;
    std::vector<esrtrain::Word> words;
    for (const TagWord& w : Words()) {
        const std::string text = w.text;
        words.push_back({std::u16string(text.begin(), text.end()), w.units});
    }
    std::vector<std::string> written;
    std::string why;
    ASSERT_TRUE(esrtrain::WriteOutputs(m, words, "cmds", host.Dir().Path(), &written, &why)) << why;
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreate(&pObj, &record), vqErr_Success);

    std::vector<TagRecord> want;
    for (size_t w = 0; w < Words().size(); ++w) {
        const TagWord& word = Words()[w];
        SCOPED_TRACE(word.text);
        const std::vector<i16> audio = synthwords::Render({word.units}, kTestSeedBase + w);
        const std::string tag = std::string("tag") + word.text;
        ASSERT_EQ(EsrMakeVoicetag(pObj, U16Name("cmds"), U16Name(tag), audio.data(), static_cast<u32>(audio.size())),
                  vqErr_Success);
        TagRecord r{"cmds", tag, {}};
        ASSERT_TRUE(m.StatesOf(word.units, &r.states));
        want.push_back(r);
    }
    const std::vector<TagRecord> got = ReadTags(host.GetFile("vqEsrVoiceTag"));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].tag);
        EXPECT_EQ(got[i].lex, want[i].lex);
        EXPECT_EQ(got[i].tag, want[i].tag);
        EXPECT_EQ(got[i].states, want[i].states);
    }
    // The stored lexicon is marked changed in the session, once.
    const u8* pSes = pObj->lpSession;
    ASSERT_NE(pSes, nullptr);
    ASSERT_EQ(vqRdU32Le(pSes + kSesNameCountAt), 1u);
    std::string name;
    for (const u8* q = pSes + kSesNamesAt; q[0] != 0; q += 2) name += static_cast<char>(q[0]);
    EXPECT_EQ(name, "cmds");
    EsrDestroy(pObj);
}
