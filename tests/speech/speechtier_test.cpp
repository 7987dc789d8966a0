// The speech tier: whole-word models trained by esrtrain on the committed
// espeak-ng words of the training voices (tests/data/speech), then every
// file of the held-out voices recognised through EsrRecognize over a
// grammar whose one slot lists the ten words. The expected word of each
// file comes from the generator's manifest, never from a run.
#include "common/vqerrorcode.h"
#include "tools/esrfeat/wavreader.h"
#include "tools/esrtrain/esrtrain.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/scratchdir.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSpeechDir = std::string(VQ_SOURCE_DIR) + "/tests/data/speech";
const std::vector<std::string> kVocabulary = {"yes", "no", "up", "down", "left", "right", "on", "off", "stop", "go"};

// States of every whole-word unit, chosen on the training voices alone:
// trained on fifteen of them and tested on the sixteenth, in turn, 12 states
// got 157 of the 160 words right at sensitivity 4 (6: 151, 8: 154, 10: 156,
// 14: 154, 16: 156). At the sensitivity used here, tools/speech_lovo.sh
// gives 151 of 160 for 12 states and at most 156 for any states, variance
// floor, iterations or mixtures it tried, nearly all the misses rejections:
// no trainer option gives this tier a clear margin over 95%.
constexpr int kWordStates = 12;
// Sensitivity 3 rejects a sentence scoring below the worst training
// rendition (T2). The default, 4, rejects only below T3, half the spread of
// the training scores lower, and lets most of the other words through.
constexpr i32 kSensitivity = 3;

struct Rendition {
    std::string file, word, voice, split;
    int speed = 0, pitch = 0;
};

std::vector<Rendition> ReadManifest()
{
    std::ifstream in(kSpeechDir + "/manifest.tsv");
    EXPECT_TRUE(in) << "no manifest in " << kSpeechDir;
    std::vector<Rendition> out;
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
        EXPECT_EQ(f.size(), 6u) << line;
        if (f.size() != 6) continue;
        out.push_back({f[0], f[1], f[2], f[5], std::stoi(f[3]), std::stoi(f[4])});
    }
    return out;
}

// Trains at most once per run, into a scratch directory, when a test first
// needs the models.
class SpeechTier : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_manifest = new std::vector<Rendition>(ReadManifest()); }
    static void TearDownTestSuite()
    {
        delete s_model;
        delete s_manifest;
        s_model = nullptr;
        s_manifest = nullptr;
    }

    // Whether esrtrain made the models; *pLog receives what it printed.
    static bool Train(std::string* pLog)
    {
        static std::string log;
        static int rc = -1;
        if (s_model == nullptr) {
            s_model = new ScratchDir();
            const ScratchDir& d = *s_model;
            std::string list, words;
            const std::filesystem::path rel = std::filesystem::relative(kSpeechDir, d.Path());
            for (const Rendition& r : *s_manifest)
                if (r.split == "train") list += (rel / r.file).string() + "\t" + r.word + "\n";
            for (const std::string& w : kVocabulary) words += w + "\t" + w + "\n";
            d.WriteFile("train.tsv", list);
            d.WriteFile("words.tsv", words);
            const std::vector<std::string> args = {"-o",        d.Path(), "--list",         d.Join("train.tsv"),
                                                   "--words",   d.Join("words.tsv"), "--lexicon", "words",
                                                   "--default-states", std::to_string(kWordStates)};
            std::ostringstream out, err;
            rc = esrtrain::RunEsrTrain(args, out, err);
            log = out.str() + err.str();
        }
        *pLog = log;
        return rc == 0;
    }

    // An engine over the trained files and the grammar "cmds": one
    // sentence of one slot, a reference to the stored lexicon "words".
    struct Engine {
        TestHost host;
        EsrObj* pObj = nullptr;
        Engine()
        {
            for (const std::string& name : s_model->List())
                if (name != "train.tsv" && name != "words.tsv") {
                    const std::string bytes = s_model->ReadFile(name);
                    host.PutFile(name, std::vector<u8>(bytes.begin(), bytes.end()));
                }
            vqPCUserOS record = host.Record();
            EXPECT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
            EXPECT_EQ(EsrSetParam(pObj, EsrParam_Sensitivity, kSensitivity), vqErr_Success);
            const std::string gml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<scene name=\"cmds\">\n"
                                    "<sentence ID=\"7\">\n<listref ref=\"words\"/>\n</sentence>\n</scene>\n</ESRGrammar>\n";
            EXPECT_EQ(EsrBuildGrammar(pObj, reinterpret_cast<const u8*>(gml.c_str())), vqErr_Success);
        }
        ~Engine() { EsrDestroy(pObj); }

        // The best hypothesis's words, joined by spaces; "" when there is none.
        std::string Recognise(const std::string& file, u32* pnSyntax = nullptr)
        {
            const esrfeat::WavSamples wav = esrfeat::ReadWav(kSpeechDir + "/" + file);
            u32 n = 0;
            EsrResult* pRes = nullptr;
            EXPECT_EQ(EsrRecognize(pObj, U16Name("cmds"), wav.pData, static_cast<u32>(wav.nSamples), &n, &pRes),
                      vqErr_Success)
                << file;
            if (n == 0 || pRes == nullptr) return "";
            if (pnSyntax != nullptr) *pnSyntax = pRes[0].iSyntaxID;
            std::string words;
            for (u32 s = 0; s < pRes[0].SlotNum; ++s)
                for (u32 i = 0; i < pRes[0].pSlots[s].nItemNum; ++i) {
                    if (!words.empty()) words += ' ';
                    for (const u16* p = pRes[0].pSlots[s].pItems[i].Text; p != nullptr && *p != 0; ++p)
                        words += *p < 0x80 ? static_cast<char>(*p) : '?';
                }
            return words;
        }
    };

    static std::vector<Rendition> Split(const std::string& split)
    {
        std::vector<Rendition> out;
        for (const Rendition& r : *s_manifest)
            if (r.split == split) out.push_back(r);
        return out;
    }

    static inline ScratchDir* s_model = nullptr;
    static inline std::vector<Rendition>* s_manifest = nullptr;
};

} // namespace

// The data keeps its promises: every word has renditions in both splits,
// no test voice is trained on, and each file is 8 kHz mono 16-bit PCM.
TEST_F(SpeechTier, HeldOutVoicesAreNeverTrainedOn)
{
    std::set<std::string> trainVoices, testVoices;
    std::map<std::string, int> trainCount, testCount;
    for (const Rendition& r : *s_manifest) {
        (r.split == "train" ? trainVoices : testVoices).insert(r.voice);
        if (r.split == "train") ++trainCount[r.word];
        if (r.split == "test") ++testCount[r.word];
        EXPECT_NO_THROW(esrfeat::ReadWav(kSpeechDir + "/" + r.file)) << r.file;
    }
    for (const std::string& v : testVoices) EXPECT_EQ(trainVoices.count(v), 0u) << v;
    for (const std::string& w : kVocabulary) {
        EXPECT_GE(trainCount[w], 16) << w;
        EXPECT_GE(testCount[w], 5) << w;
    }
    EXPECT_EQ(trainCount.size(), kVocabulary.size());
    EXPECT_GE(Split("oov").size(), 25u);
}

// At least 95% of the held-out utterances of the ten words are recognised
// as the word spoken, with the sentence's syntax ID.
TEST_F(SpeechTier, RecognisesHeldOutVoices)
{
    std::string log;
    ASSERT_TRUE(Train(&log)) << log;
    Engine e;
    const std::vector<Rendition> test = Split("test");
    size_t nRight = 0;
    std::string wrong;
    for (const Rendition& r : test) {
        u32 nSyntax = 0;
        const std::string got = e.Recognise(r.file, &nSyntax);
        if (got == r.word && nSyntax == 7)
            ++nRight;
        else
            wrong += "\n  " + r.file + ": \"" + got + "\" syntax " + std::to_string(nSyntax);
    }
    EXPECT_GE(nRight * 100, test.size() * 95) << nRight << " of " << test.size() << " right; wrong:" << wrong;
    std::printf("speech tier: %zu of %zu held-out words right; wrong:%s\n", nRight, test.size(), wrong.c_str());
}

// At least 80% of the words outside the vocabulary get no result.
TEST_F(SpeechTier, RejectsOtherWords)
{
    std::string log;
    ASSERT_TRUE(Train(&log)) << log;
    Engine e;
    const std::vector<Rendition> oov = Split("oov");
    size_t nRejected = 0;
    std::string taken;
    for (const Rendition& r : oov) {
        const std::string got = e.Recognise(r.file);
        if (got.empty())
            ++nRejected;
        else
            taken += "\n  " + r.file + ": \"" + got + "\"";
    }
    EXPECT_GE(nRejected * 100, oov.size() * 80) << nRejected << " of " << oov.size() << " rejected; taken:" << taken;
    std::printf("speech tier: %zu of %zu other words rejected; taken:%s\n", nRejected, oov.size(), taken.c_str());
}
