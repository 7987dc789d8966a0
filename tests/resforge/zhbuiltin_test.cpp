// The Mandarin data of the built-in image "grm.vrf", read back through the
// front end's own readers: every character of data/zh/chars.txt with all
// its readings in order, every word of data/zh/words.txt with the reading
// of each of its characters; and the polyphone list of
// tests/data/zh/polyphones.txt (command phrases with readings written by
// hand from a dictionary) read by the segmentation.

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "platform/codepage.h"
#include "support/testhost.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chsdict.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ZhBuiltin : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterBuiltinData();
        const platform::BuiltinResource* r = platform::FindBuiltinFile("grm.vrf");
        ASSERT_NE(r, nullptr);
        host.PutFile("grm.vrf", std::vector<u8>(r->pData, r->pData + r->nSize));
        ASSERT_EQ(host.Start(&pSys), 0u);
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        ASSERT_EQ(vqResGroup_Create(pSys, names, 1, &pGroup), 0u);
    }
    void TearDown() override
    {
        if (pGroup != nullptr) vqResGroup_Destroy(pGroup);
        if (pSys != nullptr) (void)host.Stop(pSys);
        platform::ClearBuiltinResources();
    }

    // The phone pair and tone id a reading such as "hang2" stands for.
    static std::string expected(const std::string& reading)
    {
        const u16 nRow = MandarinSyllable_FindSpelling(reading.data(), static_cast<u8>(reading.size() - 1));
        if (nRow == kSyllableNotFound) return "bad spelling " + reading;
        const u8 nTone = static_cast<u8>(reading.back() - '0');
        return std::to_string(MandarinSyllableTable[nRow].nInitial) + " " +
               std::to_string(MandarinSyllableTable[nRow].nFinal) + " " + std::to_string(nTone + 4);
    }
    static std::string got(ChineseDictionary* d, u32 nAt, u8 i)
    {
        u8 a = 0, f = 0, t = 0;
        ChineseDictionary_GetReading(d, nAt, i, &a, &f, &t);
        return std::to_string(a) + " " + std::to_string(f) + " " + std::to_string(t);
    }
    static std::vector<std::string> lines(const std::string& path)
    {
        std::ifstream in(path);
        EXPECT_TRUE(in.good()) << path;
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') out.push_back(line);
        return out;
    }

    // Reads each phrase of the list at path through the segmentation and
    // counts those whose every syllable has the initial and final of its
    // hand-written reading (the first alternative of every record: what a
    // build uses). Prints the misread ones.
    void readPhrases(const std::string& path, u32* pnPhrases, u32* pnRight)
    {
        readLines(lines(path), pnPhrases, pnRight);
    }
    // The same over phrase lines ("phrase reading...") given in place.
    void readLines(const std::vector<std::string>& phrases, u32* pnPhrases, u32* pnRight)
    {
        std::vector<u8> heap(64 * 1024);
        TtsHeapHolder* pHolder = nullptr;
        ASSERT_EQ(TtsHeapHolder_Create(&pHolder, heap.data(), static_cast<u32>(heap.size())), 0u);
        CeFrontEnd front;
        CeFrontEnd_Create(pHolder, &front, pGroup, nullptr);
        struct Work {
            CeSentence sentence;
            CeSegment seg;
        };
        auto work = std::make_unique<Work>();
        TtsWordRecord words[128];
        u8 nWords = 0;
        u32 nStatus = 0;
        u32 nPhrases = 0, nRight = 0;
        for (const std::string& line : phrases) {
            std::istringstream in(line);
            std::string phrase, r;
            in >> phrase;
            std::string want;
            while (in >> r) {
                const std::string e = expected(r);
                want += (want.empty() ? "" : " | ") + e.substr(0, e.rfind(' '));
            }
            CeFrontEnd_Reset(&work->seg, &work->sentence);
            work->seg.pWords = words;
            work->seg.pnWordCount = &nWords;
            work->seg.pnWordStatus = &nStatus;
            nWords = 0;
            const std::string g = platform::Utf8ToAnsi(phrase);
            ASSERT_EQ(CeFrontEnd_Append(pHolder, &front, &work->seg, kCeKindChinese, reinterpret_cast<const u8*>(g.data()),
                                        static_cast<u32>(g.size())),
                      g.size());
            CeFrontEnd_Flush(pHolder, &front, &work->seg);
            std::string have;
            for (u32 w = 0; w < nWords; w++) {
                const u32 nAlt = words[w].nLength / words[w].nAlternatives;
                for (u32 i = 0; i + 1 < nAlt; i += 2)
                    have += (have.empty() ? "" : " | ") + std::to_string(words[w].aIds[i]) + " " +
                            std::to_string(words[w].aIds[i + 1]);
            }
            nPhrases++;
            if (have == want)
                nRight++;
            else
                std::printf("  misread: %s: %s (want %s)\n", line.c_str(), have.c_str(), want.c_str());
        }
        CeFrontEnd_Destroy(pHolder, &front);
        (void)TtsHeapHolder_Destroy(pHolder);
        *pnPhrases = nPhrases;
        *pnRight = nRight;
    }

    TestHost host;
    UserSystemState* pSys = nullptr;
    vqResGroup* pGroup = nullptr;

    // Reads the list tests/data/zh/<szFile>, prints how many of its phrases
    // read right, and expects at least nMinPhrases phrases, nPercent% of
    // them right.
    void expectList(const char* szFile, const char* szLabel, u32 nMinPhrases, u32 nPercent)
    {
        u32 nPhrases = 0, nRight = 0;
        readPhrases(std::string(VQ_SOURCE_DIR) + "/tests/data/zh/" + szFile, &nPhrases, &nRight);
        std::printf("  %s phrases read right: %u of %u\n", szLabel, nRight, nPhrases);
        EXPECT_GE(nPhrases, nMinPhrases);
        EXPECT_GE(nRight * 100, nPhrases * nPercent) << nRight << " of " << nPhrases;
    }

    // Reads each phrase line ("phrase reading...") on its own and expects
    // every one read right.
    void expectEachRight(const std::vector<std::string>& rows)
    {
        for (const std::string& row : rows) {
            SCOPED_TRACE(row);
            u32 nPhrases = 0, nRight = 0;
            readLines({row}, &nPhrases, &nRight);
            EXPECT_EQ(nRight, 1u);
        }
    }
};

} // namespace

TEST_F(ZhBuiltin, EveryCharacterAndWordReadsBackAsInTheData)
{
    ChineseDictionary d;
    ChineseDictionary_Create(nullptr, &d, pGroup, nullptr);
    ASSERT_NE(d.pReader, nullptr);
    u32 nChars = 0, nWords = 0, nBad = 0;
    for (const std::string& line : lines(std::string(VQ_SOURCE_DIR) + "/data/zh/chars.txt")) {
        std::istringstream in(line);
        std::string c, freq, r;
        in >> c >> freq;
        const std::string g = platform::Utf8ToAnsi(c);
        ChsCandidates k;
        ChineseDictionary_GetWords(nullptr, &d, reinterpret_cast<const u8*>(g.data()), 1, &k);
        u8 i = 0;
        for (; in >> r; i++) {
            if (i >= k.nReadings || got(&d, k.nReadingAt, i) != expected(r)) {
                if (++nBad < 10) ADD_FAILURE() << line << ": reading " << int(i);
            }
        }
        if (i != k.nReadings && ++nBad < 10) ADD_FAILURE() << line << ": " << int(k.nReadings) << " readings";
        if (k.nDefault != 0 && ++nBad < 10) ADD_FAILURE() << line << ": default " << int(k.nDefault);
        nChars++;
    }
    for (const std::string& line : lines(std::string(VQ_SOURCE_DIR) + "/data/zh/words.txt")) {
        std::istringstream in(line);
        std::string w, freq;
        in >> w >> freq;
        const std::string g = platform::Utf8ToAnsi(w);
        const u8 n = static_cast<u8>(g.size() / 2);
        ChsCandidates k;
        ChineseDictionary_GetWords(nullptr, &d, reinterpret_cast<const u8*>(g.data()), n, &k);
        if (k.aWordId[n - 1] == 0) {
            if (++nBad < 10) ADD_FAILURE() << line << ": not found";
            continue;
        }
        const u8* pSel = n == 2 ? k.aSel2 : n == 3 ? k.aSel3 : k.aSel4;
        for (u8 j = 0; j < n; j++) {
            std::string r;
            in >> r;
            ChsCandidates kj;
            ChineseDictionary_GetWords(nullptr, &d, reinterpret_cast<const u8*>(g.data()) + 2 * j, 1, &kj);
            if (got(&d, kj.nReadingAt, pSel[j]) != expected(r) && ++nBad < 10) ADD_FAILURE() << line << ": " << r;
        }
        nWords++;
    }
    EXPECT_EQ(nBad, 0u);
    EXPECT_EQ(nChars, 6763u);
    EXPECT_GT(nWords, 300000u);
    ChineseDictionary_Destroy(nullptr, &d);
}

TEST_F(ZhBuiltin, PolyphonesInCommandPhrasesReadRight)
{
    u32 nPhrases = 0, nRight = 0;
    readPhrases(std::string(VQ_SOURCE_DIR) + "/tests/data/zh/polyphones.txt", &nPhrases, &nRight);
    EXPECT_GE(nPhrases, 60u);
    // At least 98% of the phrases read right in every syllable.
    EXPECT_GE(nRight * 100, nPhrases * 98) << nRight << " of " << nPhrases;
}

// The development list (written by hand like the test list, with the
// phrases that showed each class of misreading) is what the context
// readings and the lexicon are developed against, beside the test list.
TEST_F(ZhBuiltin, PolyphonesInDevelopmentPhrases)
{
    u32 nPhrases = 0, nRight = 0;
    readPhrases(std::string(VQ_SOURCE_DIR) + "/tests/data/zh/polyphones_dev.txt", &nPhrases, &nRight);
    std::printf("  development phrases read right: %u of %u\n", nRight, nPhrases);
    EXPECT_GE(nPhrases, 150u);
    // 783 of 793 (98.7%) when the context readings were written. The ten
    // misread need a word class the data does not give (长了 "grew", 还我钱
    // "give back", 调个头 "turn", 一行人 "a party"), a surname the rules do
    // not read before a given name (曾小明, 老单) or at all (盖, 区), or
    // lose 调 to the word 字调.
    EXPECT_GE(nRight * 100, nPhrases * 98) << nRight << " of " << nPhrases;
}

// Written as a held-out list after the data and its mends, but its misses
// were read before the context readings were written: it is a seen list
// now. 101 of 104 when it was first read (系好 read xi, 得 before a verb
// read de, 地 after a doubled adjective read di); 104 of 104 once the
// context readings were written against those misses. Its floor catches a
// change that loses polyphones read right today.
TEST_F(ZhBuiltin, PolyphonesInSeenPhrases)
{
    expectList("polyphones_seen.txt", "seen", 100, 95);
}

// The held-out list: written by hand before any reading of it was measured,
// and read once when the work on the readings was done. No rule, lexicon
// entry or option was chosen by looking at it. 105 of 105 when it was
// read; the floor, below that, catches a change that loses polyphones the
// data reads right today.
TEST_F(ZhBuiltin, PolyphonesInHeldOutPhrases)
{
    expectList("polyphones_heldout.txt", "held-out", 100, 95);
}


// The held-out list of command phrases (smart home, car, appliances, phone,
// media) written by hand before the dictionary was widened with the phrase
// lists and before the context readings for 调, 只, 行, 着, 种, 数 and the
// verbs' objects around them; read once when that work was done: 325 of
// 332 (97.9%). The floor, below that, catches a change that loses
// polyphones read right today.
TEST_F(ZhBuiltin, PolyphonesInHeldOutCommandPhrases)
{
    expectList("polyphones_commands.txt", "held-out command", 300, 97);
}

// 调 "adjust" before the level a setting is brought to, where the
// segmentation joined it with the character before (声 音调 小) or the
// dictionary lists the word read as "transferred to" (调到); the tone of
// the voice keeps diao4.
TEST_F(ZhBuiltin, AdjustBeforeALevelReadsTiao)
{
    const std::vector<std::string> kRows = {
        "音乐声音调小 yin1 yue4 sheng1 yin1 tiao2 xiao3",
        "铃声音调大 ling2 sheng1 yin1 tiao2 da4",
        "屏幕亮度调到最高 ping2 mu4 liang4 du4 tiao2 dao4 zui4 gao1",
        "音调很高 yin1 diao4 hen3 gao1",
        "语调高昂 yu3 diao4 gao1 ang2",
    };
    expectEachRight(kRows);
}

// 系, 盛 and 还 with what they act on before them or a little after them.
TEST_F(ZhBuiltin, VerbsReadWithTheirObjectAroundThem)
{
    const std::vector<std::string> kRows = {
        "鞋带松了快系上 xie2 dai4 song1 le5 kuai4 ji4 shang4",
        "先系一下领带 xian1 ji4 yi1 xia4 ling3 dai4",
        "汤都盛好了 tang1 dou1 cheng2 hao3 le5",
        "把借来的钱还了 ba3 jie4 lai2 de5 qian2 huan2 le5",
        "钱还没到账 qian2 hai2 mei2 dao4 zhang4",
        "记得还房贷 ji4 de5 huan2 fang2 dai4",
    };
    expectEachRight(kRows);
}
