// The speech tier: whole-word models trained by esrtrain on the committed
// espeak-ng and flite words of the training voices (tests/data/speech) and
// on noisy copies of them, then every file of the held-out voices, clean
// and at 20 dB, recognised through EsrRecognize over a grammar whose one
// slot lists the ten words, each file by a freshly created engine. The
// expected word of each file comes from the generator's manifest, never
// from a run.
#include "common/vqerrorcode.h"
#include "tools/common/wavreader.h"
#include "tools/esrtrain/esrtrain.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/scratchdir.h"
#include "support/testhost.h"
#include "tools/speechnoise/speechnoise.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// States of every whole-word unit, chosen on the training voices alone
// when they were all espeak-ng voices (trained on fifteen and tested on the
// sixteenth, in turn, 12 states did best). Checked again on today's voices
// with five Gaussians a state, sums as below at the best of sensitivities 3
// to 5: 9 states 848 (level 4), 16 states 892 (level 4), 12 states 888:
// too little to take a third more states to train, store and score. The Gaussians a state, the
// variance floor and the sensitivity are chosen on today's training voices
// by tools/speech_lovo.sh (each of the twenty left out in turn, both its
// speeds, recognised clean and at 20 dB; each word left out of the
// vocabulary in turn, its training renditions to be rejected), by the sum
// of words right clean, right at 20 dB and rejected, of 400 each, at the
// best of sensitivities 2 to 5 for each set of options:
//   Gaussians  variance floor  best level  right  at 20 dB  rejected  sum
//       2           0              4        343     325       142     810
//       2           0.1            5        366     355       101     822
//       2           0.2            4        352     327       142     821
//       3           0              4        348     328       169     845
//       3           0.1            5        373     357       121     851
//       4           0              4        349     334       178     861
//       4           0.1            4        357     331       183     871
//       5           0              4        349     336       203     888
//       6           0              4        350     341       201     892
// More Gaussians can hold the training voices' several timbres (sixteen
// espeak-ng voices and four flite voices) apart instead of averaging them:
// a voice left out then scores nearer a heard one, while a word left out
// still scores below the vocabulary's. Five, without a floor: six gain 4
// of 1,200 for a fifth more Gaussians to train, store and score.
constexpr int kWordStates = 12;
constexpr int kMixtures = 5;
// Sensitivity 4 rejects a sentence scoring below T3, the 10th percentile
// of the scores of renditions by speakers the scoring model never heard;
// with the options above the same check gives 304 + 270 + 254 at level 2,
// 320 + 303 + 239 at 3, 349 + 336 + 203 at 4 and 377 + 361 + 128 at 5.
// The words of a flite voice left out are mostly refused, not mistaken:
// with two Gaussians a state and no floor, the best guess (every threshold
// lowered) is the word spoken for 69 of the four flite voices' 80 words
// (4 find no speech), but level 3 lets 9 of them through and level 4 35.
constexpr i32 kSensitivity = 4;

// Noisy copies: training rendition i (in manifest order) is also heard with
// white noise at kTrainSnrDb[i % 3] (seed 2i + 1) and pink noise at
// kTrainSnrDb[(i + 1) % 3] (seed 2i + 2); held-out rendition j with white
// noise at 20 dB (seed 100001 + j). tools/speech_lovo.sh and the bench
// against pocketsphinx make the same copies.
constexpr double kTrainSnrDb[3] = {30, 20, 10};
constexpr double kHeldOutSnrDb = 20;
constexpr u64 kHeldOutSeed = 100001;
// The longest run of zero samples a file may hold: 10 ms.
constexpr size_t kMaxZeroRun = 80;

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
            size_t i = 0;
            for (const Rendition& r : *s_manifest) {
                if (r.split != "train") continue;
                list += (rel / r.file).string() + "\t" + r.word + "\t" + r.voice + "\n";
                const esrfeat::WavSamples wav = esrfeat::ReadWav(kSpeechDir + "/" + r.file);
                const std::span<const i16> clean(wav.pData, wav.nSamples);
                const struct {
                    speechnoise::Noise kind;
                    const char* tag;
                    double snr;
                    u64 seed;
                } copies[] = {{speechnoise::Noise::White, "white", kTrainSnrDb[i % 3], 2 * i + 1},
                              {speechnoise::Noise::Pink, "pink", kTrainSnrDb[(i + 1) % 3], 2 * i + 2}};
                for (const auto& c : copies) {
                    const std::string name = "noisy_" + std::string(c.tag) + "_" + r.file;
                    const std::vector<u8> image = speechnoise::WavImage(speechnoise::AddNoise(clean, c.kind, c.snr, c.seed));
                    d.WriteFile(name, std::string(image.begin(), image.end()));
                    list += name + "\t" + r.word + "\t" + r.voice + "\n";
                }
                ++i;
            }
            for (const std::string& w : kVocabulary) words += w + "\t" + w + "\n";
            d.WriteFile("train.tsv", list);
            d.WriteFile("words.tsv", words);
            const std::vector<std::string> args = {"-o",        d.Path(), "--list",         d.Join("train.tsv"),
                                                   "--words",   d.Join("words.tsv"), "--lexicon", "words",
                                                   "--default-states", std::to_string(kWordStates),
                                                   "--mixtures", std::to_string(kMixtures)};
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
                if (!name.ends_with(".tsv") && !name.ends_with(".wav")) {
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

        // The best hypothesis's words for samples, joined by spaces; "" when
        // there is none.
        std::string Recognise(std::span<const i16> samples, const std::string& file, u32* pnSyntax = nullptr)
        {
            u32 n = 0;
            EsrResult* pRes = nullptr;
            EXPECT_EQ(EsrRecognize(pObj, U16Name("cmds"), samples.data(), static_cast<u32>(samples.size()), &n, &pRes),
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

    // The best result for a held-out file, clean or with white noise at
    // kHeldOutSnrDb (seed kHeldOutSeed + its index j), from an engine
    // created for it alone, as a freshly started device hears it.
    static std::string RecogniseFresh(const Rendition& r, size_t j, bool bNoisy, u32* pnSyntax = nullptr)
    {
        const esrfeat::WavSamples wav = esrfeat::ReadWav(kSpeechDir + "/" + r.file);
        std::vector<i16> samples(wav.pData, wav.pData + wav.nSamples);
        if (bNoisy) samples = speechnoise::AddNoise(samples, speechnoise::Noise::White, kHeldOutSnrDb, kHeldOutSeed + j);
        Engine e;
        return e.Recognise(samples, r.file, pnSyntax);
    }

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

// The data keeps its promises: every word has renditions in both splits;
// both synthesizers speak in training and among the held-out voices, and
// no held-out voice is trained on; flite speaks in training only through
// kal, kal16, awb and rms; each file is 8 kHz mono 16-bit PCM whose noise
// floor leaves no run of digital silence longer than 10 ms.
TEST_F(SpeechTier, HeldOutVoicesAreNeverTrainedOn)
{
    std::set<std::string> trainVoices, testVoices;
    std::map<std::string, int> trainCount, testCount;
    const std::set<std::string> kTrainFlite = {"flite-kal", "flite-kal16", "flite-awb", "flite-rms"};
    for (const Rendition& r : *s_manifest) {
        (r.split == "train" ? trainVoices : testVoices).insert(r.voice);
        if (r.split == "train") ++trainCount[r.word];
        if (r.split == "test") ++testCount[r.word];
        esrfeat::WavSamples wav;
        ASSERT_NO_THROW(wav = esrfeat::ReadWav(kSpeechDir + "/" + r.file)) << r.file;
        size_t run = 0, longest = 0;
        for (size_t i = 0; i < wav.nSamples; ++i) longest = std::max(longest, run = wav.pData[i] == 0 ? run + 1 : 0);
        EXPECT_LE(longest, kMaxZeroRun) << r.file << ": zero samples in a row";
    }
    for (const std::string& v : testVoices) EXPECT_EQ(trainVoices.count(v), 0u) << v;
    for (const std::string& v : trainVoices)
        if (v.starts_with("flite-")) {
            EXPECT_EQ(kTrainFlite.count(v), 1u) << v;
        }
    for (const std::set<std::string>* voices : {&trainVoices, &testVoices}) {
        const auto flite = std::count_if(voices->begin(), voices->end(), [](const std::string& v) { return v.starts_with("flite-"); });
        EXPECT_GE(flite, 1) << "no flite voice";
        EXPECT_GE(static_cast<long>(voices->size()) - flite, 1) << "no espeak-ng voice";
    }
    for (const std::string& w : kVocabulary) {
        EXPECT_GE(trainCount[w], 24) << w;
        EXPECT_GE(testCount[w], 7) << w;
    }
    EXPECT_EQ(trainCount.size(), kVocabulary.size());
    EXPECT_GE(Split("oov").size(), 35u);
}

// Shares of the held-out renditions of the ten words that must be
// recognised as the word spoken, with the sentence's syntax ID, in percent.
// The aim is 90 clean and 75 at 20 dB; these floors lie a little under
// what the models reach today (60 and 63 of 80), so that a change that
// loses words fails: every espeak-ng held-out voice is recognised, but
// flite's slt, the only female flite voice, mostly scores below the
// threshold and is rejected.
constexpr size_t kCleanFloor = 70;
constexpr size_t kNoisyFloor = 75;
TEST_F(SpeechTier, RecognisesHeldOutVoicesCleanAndAt20dB)
{
    std::string log;
    ASSERT_TRUE(Train(&log)) << log;
    const std::vector<Rendition> test = Split("test");
    for (const bool bNoisy : {false, true}) {
        size_t nRight = 0;
        std::string wrong;
        for (size_t j = 0; j < test.size(); ++j) {
            const Rendition& r = test[j];
            u32 nSyntax = 0;
            const std::string got = RecogniseFresh(r, j, bNoisy, &nSyntax);
            if (got == r.word && nSyntax == 7)
                ++nRight;
            else
                wrong += "\n  " + r.file + ": \"" + got + "\" syntax " + std::to_string(nSyntax);
        }
        const char* what = bNoisy ? "at 20 dB" : "clean";
        EXPECT_GE(nRight * 100, test.size() * (bNoisy ? kNoisyFloor : kCleanFloor))
            << what << ": " << nRight << " of " << test.size() << " right; wrong:" << wrong;
        std::printf("speech tier, %s: %zu of %zu held-out words right; wrong:%s\n", what, nRight, test.size(),
                    wrong.c_str());
    }
}

// At least 90% of the words outside the vocabulary get no result.
TEST_F(SpeechTier, RejectsOtherWords)
{
    std::string log;
    ASSERT_TRUE(Train(&log)) << log;
    const std::vector<Rendition> oov = Split("oov");
    size_t nRejected = 0;
    std::string taken;
    for (size_t j = 0; j < oov.size(); ++j) {
        const std::string got = RecogniseFresh(oov[j], j, false);
        if (got.empty())
            ++nRejected;
        else
            taken += "\n  " + oov[j].file + ": \"" + got + "\"";
    }
    EXPECT_GE(nRejected * 100, oov.size() * 90) << nRejected << " of " << oov.size() << " rejected; taken:" << taken;
    std::printf("speech tier: %zu of %zu other words rejected; taken:%s\n", nRejected, oov.size(), taken.c_str());
}
