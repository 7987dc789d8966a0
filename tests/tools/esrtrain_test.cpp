// Tests of esrtrain's pieces: the files it writes, checked byte by byte
// against values worked out from their layouts and read back through the
// engine's readers; its list reader; its command line; its determinism.

#include "tools/esrtrain/esrtrain.h"

#include "common/vqerrorcode.h"
#include "support/scratchdir.h"
#include "support/synthwords.h"
#include "support/testhost.h"
#include "support/wavfile.h"
#include "vqesrkernel/esrsearch.h"
#include "vqesrkernel/vqesrapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Little-endian read with no bounds check: at + 4 must not pass the end of b. The top byte is made
// unsigned before the shift, because a byte of 0x80 or more shifted left by 24 does not fit a
// signed int. Bytes 40 1F 00 00 give 0x1F40, or 8000.
u32 Le32(const std::vector<u8>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<u32>(b[at + 3]) << 24);
}
// The result is unsigned, so a stored negative i16 comes back as its bit pattern: a weight of -1
// reads as 0xFFFF, and the expected values below are written that way.
u16 Le16(const std::vector<u8>& b, size_t at) { return static_cast<u16>(b[at] | (b[at + 1] << 8)); }

// A model of two states, one Gaussian each, every field set by hand.
esrtrain::Model HandModel()
{
    esrtrain::Model m;
    m.nModelType = 1;
    // The order is strictly falling, as the trained models' thresholds are checked to be, and the
    // last two are negative so that the signed storage is tested as well.
    m.thresholds = {50000, 40000, 30000, -20000, -70000};
    m.maxActive = 300;
    m.tokenPool = 2000;
    m.groupPool = 1000;
    for (u32 i = 0; i < 16; ++i) m.front.scales[i] = static_cast<i16>(1000 + i);
    m.front.shifts = {18, 19, 19, 20, 21, 21};
    m.front.cmnStart = {-1, 2, -3, 4, -5, 6, -7, 8};
    m.qstates.resize(2);
    for (u32 s = 0; s < 2; ++s) {
        esrtrain::QGauss g;
        g.gconst = s == 0 ? -123456 : 654321;
        for (u32 i = 0; i < 16; ++i) {
            // State 0 gets means 0, -1, .. -15 and state 1 gets 0, 100, .. 1500, so a value shows
            // which Gaussian it came from: mean[3] of the second is 300.
            g.mean[i] = static_cast<i16>(s == 0 ? -(i16)i : 100 * (i16)i);
            g.index[i] = static_cast<u8>(i + s);
        }
        g.entry = static_cast<u16>(7 + s);
        g.weight = static_cast<i16>(-2 + s);
        // Four different bytes, so a wrong byte order shows. The two states differ only in the
        // lowest byte, 04 and 05.
        g.offset = 0x01020304u + s;
        // Only the first and the last mask byte are set, so a mask that is shifted or cut short
        // shows at one of its ends.
        g.mask = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
        m.qstates[s].selfCost = static_cast<u16>(100 + s);
        m.qstates[s].exitCost = static_cast<u16>(200 + s);
        m.qstates[s].gauss.push_back(g);
    }
    for (u32 k = 0; k < 256; ++k) m.precision[k] = static_cast<u16>(256 + k);
    for (u32 i = 0; i < 16; ++i) m.weights[i] = static_cast<u16>(4096 + i);
    // Each mean is its own position in the table, c * 16 + i, running from 0 to 1279, so swapped
    // rows and columns cannot pass. The index bytes hold just the row number.
    for (u32 c = 0; c < 80; ++c)
        for (u32 i = 0; i < 16; ++i) {
            m.cbMeans[c][i] = static_cast<i16>(c * 16 + i);
            m.cbIndex[c][i] = static_cast<u8>(c);
        }
    return m;
}

TEST(EsrTrainFiles, DataFileHeaderIsLaidOutByHand)
{
    const std::vector<u8> payload = {'a', 'b', 'c'};
    // "abc" sums to 1971 (0x7B3).
    const std::vector<u8> want = {'C', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'F', 'i', 'l', 'e', 0xFF, 0, 0, 0,
                                  0xAA, 0x55, 0xFE, 0xFF, 3, 0, 0, 0, 0xB3, 0x07, 0, 0, 'a', 'b', 'c'};
    // The header takes 28 bytes and the payload follows it unchanged. OptionsReachTheModel relies
    // on this when it drops the first 28 bytes of vqModel.vrf.
    EXPECT_EQ(esrtrain::DataFile(payload), want);
}

TEST(EsrTrainFiles, ModelPayloadPutsEveryFieldAtItsOffset)
{
    const std::vector<u8> p = esrtrain::ModelPayload(HandModel());
    // Gaussians at 112 (2 x 72), states at 256 (2 x 8), precisions at 272
    // (512), constants at 784 (12), weights at 796 (32), means at 828
    // (2560), indices at 3388 (1280), end 4668.
    ASSERT_EQ(p.size(), 4668u);
    // Seventeen words fill bytes 0 to 67: 8000, the model type, the five thresholds, then table
    // offsets mixed with counts. The word at 44 is the last state's number, 1 here for two states.
    // The negative thresholds are cast because the words are compared as unsigned.
    const u32 header[] = {8000, 1, 50000, 40000, 30000, static_cast<u32>(-20000), static_cast<u32>(-70000),
                          112, 256, 272, 784, 1, 4, 80, 796, 828, 3388};
    for (size_t k = 0; k < std::size(header); ++k) EXPECT_EQ(Le32(p, 4 * k), header[k]) << "word " << k;
    // Four u16 values follow the words at 68, 70, 72 and 74: the active limit, the two pools and
    // scales[0]. The sixteen scales run from 74 to 105, so scales[15] = 1015 lies at 104.
    EXPECT_EQ(Le16(p, 68), 300);
    EXPECT_EQ(Le16(p, 70), 2000);
    EXPECT_EQ(Le16(p, 72), 1000);
    EXPECT_EQ(Le16(p, 74), 1000);
    EXPECT_EQ(Le16(p, 104), 1015);
    // The six shifts are single bytes at 106 to 111, which is why the first Gaussian can start at
    // 112, already a multiple of 4.
    EXPECT_EQ(std::vector<u8>(p.begin() + 106, p.begin() + 112), (std::vector<u8>{18, 19, 19, 20, 21, 21}));
    // The second Gaussian, at 112 + 72.
    const size_t g = 184;
    // Within a 72-byte Gaussian the constant is at 0, the means at 4 to 35, the indices at 36 to
    // 51, the entry at 52, the weight at 54, the offset at 56, the mask at 60 to 69 and a zero u16
    // at 70.
    EXPECT_EQ(Le32(p, g), 654321u);
    EXPECT_EQ(Le16(p, g + 4 + 2 * 3), 300);          // mean[3]
    EXPECT_EQ(p[g + 36 + 5], 6);                     // index[5]
    EXPECT_EQ(Le16(p, g + 52), 8);                   // codebook entry
    EXPECT_EQ(Le16(p, g + 54), 0xFFFF);              // weight -1
    EXPECT_EQ(Le32(p, g + 56), 0x01020305u);         // offset
    EXPECT_EQ(p[g + 60], 0x01);                      // mask byte 0
    EXPECT_EQ(p[g + 69], 0x80);                      // mask byte 9
    EXPECT_EQ(Le16(p, g + 70), 0);
    // The first Gaussian's gconst, -123456.
    EXPECT_EQ(Le32(p, 112), static_cast<u32>(-123456));
    // States: costs, one Gaussian, first Gaussian 0 and 1.
    EXPECT_EQ(std::vector<u16>({Le16(p, 256), Le16(p, 258), Le16(p, 260), Le16(p, 262)}),
              (std::vector<u16>{100, 200, 1, 0}));
    EXPECT_EQ(std::vector<u16>({Le16(p, 264), Le16(p, 266), Le16(p, 268), Le16(p, 270)}),
              (std::vector<u16>{101, 201, 1, 1}));
    EXPECT_EQ(Le16(p, 272 + 2 * 255), 511);          // precision[255]
    EXPECT_EQ(Le32(p, 784), 0u);
    EXPECT_EQ(Le16(p, 796 + 2 * 15), 4111);          // weight[15]
    // The last mean is number 1279, at 828 + 2558 = 3386. It ends at 3388, exactly where the
    // indices begin.
    EXPECT_EQ(Le16(p, 828 + 2 * (79 * 16 + 15)), 79 * 16 + 15);
    // This is the last byte of the payload: 3388 + 1279 = 4667, one less than the size.
    EXPECT_EQ(p[3388 + 79 * 16 + 15], 79);
}

TEST(EsrTrainFiles, FallbackAndMeanFilesAreLaidOutByHand)
{
    const esrtrain::Model m = HandModel();
    // 8000, type 1, two u16 zeros: 12 bytes, a multiple of 4.
    EXPECT_EQ(esrtrain::MHTabPayload(m), (std::vector<u8>{0x40, 0x1F, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // Two leading words and eight start values make 10 words, 40 bytes. Each start value is
    // widened to 32 bits with its sign, so -1 at offset 8 reads as 0xFFFFFFFF and the eighth, 8,
    // lies at 8 + 4 * 7 = 36.
    const std::vector<u8> c = esrtrain::CmnPayload(m);
    ASSERT_EQ(c.size(), 40u);
    EXPECT_EQ(Le32(c, 0), 8000u);
    EXPECT_EQ(Le32(c, 4), 1u);
    EXPECT_EQ(Le32(c, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(c, 36), 8u);
}

// The engine's reader takes the hand model's file (grown to five states,
// so that the background state 4 exists) and decodes its fields.
TEST(EsrTrainFiles, TheEngineReadsTheModelBack)
{
    esrtrain::Model m = HandModel();
    // States 2 to 4 become copies of state 1, each with its own Gaussian, which makes five of
    // both. States 0 and 1 keep their numbers, so the checks on index 1 below still see the
    // hand-set values.
    m.qstates.resize(5, m.qstates[1]);
    TestHost host;
    host.PutFile("vqModel.vrf", esrtrain::DataFile(esrtrain::ModelPayload(m)));
    host.PutFile("vqMHTab.vrf", esrtrain::DataFile(esrtrain::MHTabPayload(m)));
    host.PutFile("vqCMNParam.vrf", esrtrain::DataFile(esrtrain::CmnPayload(m)));
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
    // A failed ASSERT returns from the test at once; the owner then still destroys the engine
    // object. It is declared after host and record, so it goes before them.
    const std::unique_ptr<EsrObj, void (*)(EsrObj*)> destroy(pObj, EsrDestroy);
    EsrSearch s{};
    ASSERT_EQ(EsrSearchInit(&s, pObj), vqErr_Success);
    EXPECT_EQ(s.nStates, 5u);
    EXPECT_EQ(s.nGauss, 5u);
    EXPECT_EQ(s.nBackground, 4);
    EXPECT_EQ(s.aT[3], -20000);
    EXPECT_EQ(s.pGauss[1].nConst, 654321);
    EXPECT_EQ(s.pGauss[1].aMean[3], 300);
    EXPECT_EQ(s.pGauss[1].nWeight, -1);
    EXPECT_EQ(s.pGauss[1].nOffset, 0x01020305u);
    EXPECT_EQ(s.pStates[1].nSelfCost, 101);
    EXPECT_EQ(s.pStates[1].nFirst, 1);
    EXPECT_EQ(s.aPrecModel[255], 511);
    EXPECT_EQ(s.aCbMeans[79][15], 79 * 16 + 15);
    EXPECT_EQ(s.nMaxActive, 300);
    // The field checks above use EXPECT, which carries on after a failure, so this line is still
    // reached. It also runs before destroy releases the engine object the search was set up on.
    EsrSearchUninit(&s);
}

TEST(EsrTrainList, ReadsLinesAndRefusesBadOnes)
{
    // nLines is looked at only when ok is true and error only when it is false, so the other one
    // is just a filler in each row.
    struct Case {
        const char* text;
        bool ok;
        size_t nLines;
        const char* error;  // part of the message
    };
    // The second row packs the tolerated oddities together: a UTF-8 byte order mark, CRLF ends,
    // blank lines, a doubled space and no final newline. Its literal is split after the mark
    // because the "a" of "a.wav" would otherwise be read as another hex digit of \xBF. The speaker
    // rows show that a name may contain a space, but may be neither blank nor followed by another
    // field.
    const Case cases[] = {
        {"a.wav\tlo mid\nb.wav\thi\n", true, 2, ""},
        {"\xEF\xBB\xBF" "a.wav\tlo  mid\r\n\r\n  \nb.wav\thi", true, 2, ""},
        {"a.wav lo mid\n", false, 0, "line 1: expected"},
        {"a.wav\tlo\n\tmid\n", false, 0, "line 2: expected"},
        {"a.wav\tlo mi-d\n", false, 0, "line 1: bad unit name \"mi-d\""},
        {"a.wav\t  \n", false, 0, "line 1: no units"},
        {"a.wav\tlo mid\tvoice 1\nb.wav\thi\n", true, 2, ""},
        {"a.wav\tlo\t \n", false, 0, "line 1: expected one speaker name"},
        {"a.wav\tlo\tv1\tv2\n", false, 0, "line 1: expected one speaker name"},
        {"", true, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<esrtrain::ListLine> lines;
        std::string why;
        EXPECT_EQ(esrtrain::ParseListText(c.text, &lines, &why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(lines.size(), c.nLines) << c.text;
        } else {
            EXPECT_NE(why.find(c.error), std::string::npos) << why;
        }
    }
    std::vector<esrtrain::ListLine> lines;
    std::string why;
    // The tab alone ends the file name, so "x y.wav" keeps its space. The trailing space after the
    // speaker is dropped, and a line without a third field leaves the speaker empty.
    ASSERT_TRUE(esrtrain::ParseListText("x y.wav\tlo  mid\ny.wav\thi lo\ten-us+f1 \n", &lines, &why));
    EXPECT_EQ(lines[0].first, "x y.wav");
    EXPECT_EQ(lines[0].units, (std::vector<std::string>{"lo", "mid"}));
    EXPECT_EQ(lines[0].speaker, "");
    EXPECT_EQ(lines[1].units, (std::vector<std::string>{"hi", "lo"}));
    EXPECT_EQ(lines[1].speaker, "en-us+f1");
}

// Training refuses what it cannot use, and says which file it left out.
TEST(EsrTrainModel, RefusesUnusableInputAndNamesSkippedFiles)
{
    esrtrain::Model m;
    esrtrain::TrainReport report;
    std::string why;
    const std::vector<i16> silence = synthwords::Render({}, 7);
    // When silent files are all there is, training fails as a whole; a silent file next to a
    // usable one is only skipped, as checked further down.
    EXPECT_FALSE(esrtrain::TrainModel({{"quiet.wav", silence, {"lo"}}}, {}, &m, &report, &why));
    EXPECT_NE(why.find("no training file holds speech"), std::string::npos) << why;
    // The audio is the same silence, yet the message is about the unit name: names are checked
    // before the lack of speech is reported. The mixture count below is likewise refused first.
    EXPECT_FALSE(esrtrain::TrainModel({{"a.wav", silence, {"l-o"}}}, {}, &m, &report, &why));
    EXPECT_NE(why.find("a.wav: bad unit name \"l-o\""), std::string::npos) << why;
    esrtrain::TrainOptions o;
    o.mixtures = 9;
    EXPECT_FALSE(esrtrain::TrainModel({{"a.wav", silence, {"lo"}}}, o, &m, &report, &why));
    EXPECT_NE(why.find("9 Gaussians per state"), std::string::npos) << why;
    // One good file and one silent one: trained on the first, the second named.
    ASSERT_TRUE(esrtrain::TrainModel({{"good.wav", synthwords::Render({{"lo", "hi"}}, 3), {"lo", "hi"}},
                                      {"quiet.wav", silence, {"lo"}}},
                                     {}, &m, &report, &why))
        << why;
    EXPECT_EQ(report.nFiles, 1u);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0], "quiet.wav: no speech found");
    // Silence 1-3, background 4, lo and hi of 3 states each.
    EXPECT_EQ(m.qstates.size(), 11u);
    // State 0 belongs to no unit, and the units follow the background in name order, not in order
    // of use: hi takes 5 to 7 and lo 8 to 10. That gives 5 + 2 * 3 = 11 states.
    EXPECT_EQ(esrtrain::UnitState(m, "hi", 0), 5);
    EXPECT_EQ(esrtrain::UnitState(m, "lo", 2), 10);
    // Positions count from 0, so 3 is past the end of a three-state unit, and the answer is 0, the
    // state that no unit owns.
    EXPECT_EQ(esrtrain::UnitState(m, "lo", 3), 0);
    for (u32 i = 1; i < 5; ++i) EXPECT_LT(m.thresholds[i], m.thresholds[i - 1]);
    // A variance floor of the whole variance: no state is narrower than
    // the background (one Gaussian over all frames).
    esrtrain::TrainOptions floor;
    floor.varianceFloor = 1.0;
    ASSERT_TRUE(esrtrain::TrainModel({{"good.wav", synthwords::Render({{"lo", "hi"}}, 3), {"lo", "hi"}}}, floor, &m,
                                     &report, &why));
    // State 0 is left out of the comparison. The factor just under 1 allows for rounding, since a
    // floored variance may equal the background's exactly.
    for (u32 s = 1; s < m.states.size(); ++s)
        for (u32 i = 0; i < esrtrain::kDim; ++i)
            EXPECT_GE(m.states[s].gauss[0].var[i], m.states[esrtrain::kBackground].gauss[0].var[i] * (1 - 1e-12));
}

// With speakers named, the thresholds come from renditions scored by
// models that never heard their speaker: one score per file, folds capped
// by the speakers named, and those scores lower on the whole than the
// training renditions' own. Without speakers, or with one fold, the own
// scores set them as before.
TEST(EsrTrainModel, ThresholdsComeFromSpeakersHeldOut)
{
    const std::vector<std::vector<std::string>> words = {{"lo", "mid"}, {"lo", "hi"}, {"hiss", "lo"}};
    std::vector<esrtrain::TrainItem> items;
    u64 seed = 11;
    // Three speakers each say three words twice, which makes 18 items with seeds 11 to 28. The
    // seed goes on across speakers, so no two renditions share one.
    for (int speaker = 0; speaker < 3; ++speaker)
        for (const auto& units : words)
            for (int k = 0; k < 2; ++k, ++seed)
                items.push_back({std::string("w").append(std::to_string(seed)), synthwords::Render({units}, seed),
                                 units, std::string("s").append(std::to_string(speaker))});
    struct Case {
        bool bSpeakers;
        u32 nFoldsAsked, nFolds;
    };
    // Asking for 5 folds with 3 speakers gives 3, and asking for 2 gives 2. One fold would leave
    // nothing to train on once its speakers are held out, so it counts as 0, as does any number
    // without speakers.
    const Case cases[] = {{true, 5, 3}, {true, 2, 2}, {true, 1, 0}, {false, 5, 0}};
    esrtrain::Model own;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speakers " << c.bSpeakers << ", folds " << c.nFoldsAsked);
        // Each case works on a copy, because the speaker names may be cleared and the other cases
        // need them intact.
        std::vector<esrtrain::TrainItem> set = items;
        if (!c.bSpeakers)
            for (esrtrain::TrainItem& it : set) it.speaker.clear();
        esrtrain::TrainOptions o;
        o.folds = c.nFoldsAsked;
        esrtrain::Model m;
        esrtrain::TrainReport report;
        std::string why;
        ASSERT_TRUE(esrtrain::TrainModel(set, o, &m, &report, &why)) << why;
        EXPECT_EQ(report.nFolds, c.nFolds);
        for (u32 i = 1; i < 5; ++i) EXPECT_LT(m.thresholds[i], m.thresholds[i - 1]);
        if (c.nFolds == 0) {
            EXPECT_TRUE(report.heldOut.empty());
            // A first threshold of 0 marks own as not yet filled. The first case without folds
            // fills it and is compared with itself; the next one is really compared, and must
            // agree although it asked for 5 folds instead of 1.
            if (own.thresholds[0] == 0) own = m;
            EXPECT_EQ(m.thresholds, own.thresholds);  // the folds asked for change nothing
            continue;
        }
        EXPECT_EQ(report.nSpeakers, 3u);
        // The sums below can be compared only if both lists have the same number of scores, so a
        // difference here ends the test.
        ASSERT_EQ(report.heldOut.size(), report.averages.size());
        const double heard = std::accumulate(report.averages.begin(), report.averages.end(), 0.0);
        const double unheard = std::accumulate(report.heldOut.begin(), report.heldOut.end(), 0.0);
        EXPECT_LT(unheard, heard);
        // T0 is the held-out scores' median: half of them lie below it, and
        // at most a tenth (rounded up) below T3.
        const auto below = [&](i32 t) {
            return std::count_if(report.heldOut.begin(), report.heldOut.end(), [&](double a) { return a < t; });
        };
        const long n = static_cast<long>(report.heldOut.size());
        // With 18 scores the count below T0 must be from 8 to 10. The slack of one allows for
        // rounding the threshold to an integer and for scores equal to it.
        EXPECT_NEAR(static_cast<double>(below(m.thresholds[0])), n / 2.0, 1.0);
        // Adding 9 before the integer division rounds up: for 18 scores, 27 / 10 gives 2, so at
        // most two may lie below T3.
        EXPECT_LE(below(m.thresholds[3]), (n + 9) / 10);
    }
}

// A small training set on disk: WAV files of seeded renditions and the two lists.
struct DiskSet {
    ScratchDir dir;
    DiskSet()
    {
        std::string list;
        u64 seed = 1;
        // Three unit pairs with three renditions each make u1.wav to u9.wav, each number being its
        // seed too. The expected "9 files" and "3 units" in the command-line tests follow from
        // this loop.
        for (const auto& units : std::vector<std::vector<std::string>>{{"lo", "mid"}, {"mid", "lo"}, {"lo", "hi"}})
            for (int k = 0; k < 3; ++k, ++seed) {
                const std::string name = std::string("u").append(std::to_string(seed)).append(".wav");
                const std::vector<u8> wav = BuildWav(synthwords::Render({units}, seed));
                // The string is built from a pair of iterators so that it keeps the zero bytes a
                // WAV file contains.
                dir.WriteFile(name, std::string(wav.begin(), wav.end()));
                list += name + "\t" + units[0] + " " + units[1] + "\n";
            }
        dir.WriteFile("train.tsv", list);
        dir.WriteFile("words.tsv", "lo mid\tlo mid\n\xE4\xB8\x8B\tmid lo\n");
        // The folder has to exist before the tool runs: an output path that is no directory is
        // refused, as the "nowhere" case shows.
        platform::MakeDir(dir.Join("out"));
    }
    // Runs the tool inside the test process with string streams for its two outputs. A caller that
    // does not want one of the texts passes null for it and still gets the exit code.
    int Run(std::vector<std::string> args, std::string* pOut = nullptr, std::string* pErr = nullptr)
    {
        std::ostringstream out, err;
        const int rc = esrtrain::RunEsrTrain(args, out, err);
        if (pOut != nullptr) *pOut = out.str();
        if (pErr != nullptr) *pErr = err.str();
        return rc;
    }
    std::vector<std::string> Args()
    {
        return {"-o", dir.Join("out"), "--list", dir.Join("train.tsv"), "--words", dir.Join("words.tsv"),
                "--lexicon", "cmds"};
    }
};

TEST(EsrTrainCli, WritesEveryFileAndTheSameBytesAgain)
{
    DiskSet set;
    std::string out, err;
    ASSERT_EQ(set.Run(set.Args(), &out, &err), 0) << err;
    EXPECT_EQ(set.dir.List("out"), (std::vector<std::string>{"VoiceTagGrm.vrf", "ZetoDefG", "cmds", "cmds.rsl",
                                                             "vqCMNParam.vrf", "vqMHTab.vrf", "vqModel.vrf",
                                                             "vtstates", "vtstates.rsl"}));
    // The 14 states are the five fixed ones, 0 to 4, plus three units of three states each.
    EXPECT_NE(out.find("trained 3 units (14 states) on 9 files"), std::string::npos) << out;
    std::vector<std::string> first;
    for (const std::string& f : set.dir.List("out")) first.push_back(set.dir.ReadFile("out/" + f));
    // The second run writes into the same folder, so it also shows that existing files are
    // replaced and not refused or appended to.
    ASSERT_EQ(set.Run(set.Args()), 0);
    std::vector<std::string> again;
    for (const std::string& f : set.dir.List("out")) again.push_back(set.dir.ReadFile("out/" + f));
    EXPECT_EQ(first, again);
    // The text record holds the second word's UTF-16 text (U+4E0B).
    const std::string rsl = set.dir.ReadFile("out/cmds.rsl");
    // The length 4 is given because the pattern has zeros in it; built from the bare literal, the
    // string would stop after two bytes. U+4E0B is stored low byte first, 0B 4E, and a zero unit
    // ends the text.
    EXPECT_NE(rsl.find(std::string("\x0B\x4E\0\0", 4)), std::string::npos);
}

// The search's pool sizes and the unit's state count reach the model.
TEST(EsrTrainCli, OptionsReachTheModel)
{
    DiskSet set;
    std::vector<std::string> args = set.Args();
    args.insert(args.end(), {"--max-active", "900", "--token-pool", "5000", "--group-pool", "2500", "--states", "hi=5",
                             "--mixtures", "2"});
    std::string out, err;
    ASSERT_EQ(set.Run(args, &out, &err), 0) << err;
    // lo, mid of 3 states and hi of 5 after the five fixed states: 16.
    EXPECT_NE(out.find("trained 3 units (16 states)"), std::string::npos) << out;
    const std::string f = set.dir.ReadFile("out/vqModel.vrf");
    // Dropping the 28-byte header leaves the model payload, so the offsets are the ones
    // ModelPayloadPutsEveryFieldAtItsOffset checks.
    const std::vector<u8> p(f.begin() + 28, f.end());
    // The word holds the last state's number, not the count: 5 + 3 + 3 + 5 = 16 states give 15.
    EXPECT_EQ(Le32(p, 44), 15u);
    EXPECT_EQ(Le16(p, 68), 900);
    EXPECT_EQ(Le16(p, 70), 5000);
    EXPECT_EQ(Le16(p, 72), 2500);
}

TEST(EsrTrainCli, RefusesBadArgumentsAndFilesWithAMessage)
{
    DiskSet set;
    struct Case {
        std::vector<std::string> args;  // replacing or added to the good ones
        int rc;
        const char* message;
    };
    // Replaces the value that follows opt in the good arguments. If opt is not among them the list
    // comes back unchanged, so a new option has to go through plus.
    auto with = [&](const std::string& opt, const std::string& value) {
        std::vector<std::string> a = set.Args();
        for (size_t i = 0; i + 1 < a.size(); ++i)
            if (a[i] == opt) a[i + 1] = value;
        return a;
    };
    auto plus = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = set.Args();
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    set.dir.WriteFile("stereo.wav", [] {
        WavSpec spec;
        spec.nChannels = 2;
        const std::vector<u8> w = BuildWav(std::vector<i16>(1600, 0), spec);
        return std::string(w.begin(), w.end());
    }());
    set.dir.WriteFile("bad.tsv", "stereo.wav\tlo mid\n");
    set.dir.WriteFile("unknown.tsv", "x\tlo zz\n");
    // Exit code 2 stands for a command line that is wrong in itself, 1 for arguments that parse
    // but fail against the files, folders or trained units. So "lo=0" gives 2, while "zz=2" is
    // well formed and gives 1, as zz is missing from the training list. The pool limit of 65535 is
    // the most the model's u16 field can hold.
    const Case cases[] = {
        {{}, 2, "no output folder"},
        {plus({"--frobnicate"}), 2, "unknown argument \"--frobnicate\""},
        {plus({"--states", "lo=0"}), 2, "--states lo needs a number from 1 to 16"},
        {plus({"--iterations"}), 2, "--iterations needs a value"},
        {plus({"--mixtures", "9"}), 2, "--mixtures needs a number from 1 to 8"},
        {plus({"--variance-floor", "1.5"}), 2, "--variance-floor needs a number from 0 to 1, not \"1.5\""},
        {plus({"--token-pool", "70000"}), 2, "--token-pool needs a number from 20 to 65535"},
        {with("--list", set.dir.Join("missing.tsv")), 1, "missing.tsv: cannot be read"},
        {with("--list", set.dir.Join("bad.tsv")), 1, "stereo.wav"},
        {with("--words", set.dir.Join("unknown.tsv")), 1, "word 1 uses a unit that was not trained"},
        {with("--lexicon", "toolongname"), 1, "lexicon name \"toolongname\""},
        {with("-o", set.dir.Join("nowhere")), 1, "not a directory"},
        {plus({"--states", "zz=2"}), 1, "--states names the unit \"zz\""},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(set.Run(c.args, nullptr, &err), c.rc) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // None of the failures wrote anything.
    EXPECT_TRUE(set.dir.List("out").empty());
}

} // namespace
