#include "vqesrkernel/esrsearch.h"

#include "common/vqerrorcode.h"
#include "vqesrkernel/esrgrammar.h"
#include "vqesrkernel/esrresult.h"
#include "esrnet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr i16 kLevel = 3000;  // a state's mean in its own dimension

// 12 states, each with one Gaussian whose mean is kLevel in dimension
// (state mod 16) and 0 elsewhere; precision 2048 everywhere; costs 100.
// State 4 is the background, with its mean in dimension 15.
TestModel wordModel()
{
    TestModel m = SimpleTestModel(12);
    m.precision[0] = 2048;
    m.thresholds = {100000, 50000, 0, static_cast<u32>(-100000), static_cast<u32>(-200000)};
    m.background = 4;
    for (u32 s = 1; s < 12; ++s) {
        m.states[s].selfCost = 100;
        m.states[s].exitCost = 100;
        m.states[s].gauss[0].mean[s == 4 ? 15 : s] = kLevel;
    }
    return m;
}

std::array<i16, 16> featureOf(u32 nState)
{
    std::array<i16, 16> x{};
    x[nState] = kLevel;
    return x;
}

const std::vector<RefLexWord> kWords = {
    {7, {5, 6, 7}, u"go"},
    {9, {5, 6, 8, 9}, u"gone"},
    {4, {10, 11}, u"up"},
};

// A search over an engine whose model is m, attached to the bare lexicon
// "cmds" framed by ZetoDefG.
struct SearchRig {
    NetEngine e;
    EsrSearch search{};
    GrmGrammar* pGrm = nullptr;
    u32 rcInit = 0;
    explicit SearchRig(const TestModel& m, bool bGrammar = true) : e(m)
    {
        rcInit = EsrSearchInit(&search, e.pObj);
        if (!bGrammar || rcInit != 0) return;
        e.PutLexicon("cmds", kWords);
        EXPECT_EQ(EsrLoadGrammar(e.pObj, &pGrm, U16Name("cmds"), 1), vqErr_Success);
        EsrSearchAttachGrammar(&search, pGrm);
        EsrSearchReset(&search);
    }
    ~SearchRig()
    {
        if (rcInit == 0) EsrSearchUninit(&search);
        EsrUnloadGrammar(e.pObj, pGrm);
    }
    // Feeds nFrames frames of each state's mean in turn.
    void Feed(const std::vector<u32>& states, u32 nFrames)
    {
        for (u32 s : states)
            for (u32 f = 0; f < nFrames; ++f) {
                const std::array<i16, 16> x = featureOf(s);
                std::copy(x.begin(), x.end(), search.aFeature);
                ASSERT_EQ(EsrSearchFrameStep(&search), vqErr_Success);
            }
    }
    // The spoken word's states between two silences.
    void Say(const std::vector<u32>& word)
    {
        Feed({1, 2, 3}, 3);
        Feed(word, 4);
        Feed({1, 2, 3}, 4);
    }
};

std::string text(const u16* t)
{
    std::string s;
    for (; *t != 0; ++t) s += static_cast<char>(*t);
    return s;
}

// A search over the network "net" of the given bytes, on an engine of
// wordModel(), reset for an utterance.
struct NetSearch {
    NetEngine e;
    EsrSearch s{};
    GrmGrammar* pGrm = nullptr;
    explicit NetSearch(const std::vector<u8>& grammar) : e(wordModel())
    {
        e.Put("net", grammar);
        EXPECT_EQ(EsrSearchInit(&s, e.pObj), vqErr_Success);
        EXPECT_EQ(EsrLoadGrammar(e.pObj, &pGrm, U16Name("net"), 1), vqErr_Success);
        if (pGrm == nullptr) return;
        EsrSearchAttachGrammar(&s, pGrm);
        EsrSearchReset(&s);
    }
    ~NetSearch()
    {
        EsrSearchUninit(&s);
        EsrUnloadGrammar(e.pObj, pGrm);
    }
    // Feeds four frames of each state's mean in turn.
    void Feed(const std::vector<u32>& states)
    {
        ASSERT_NE(pGrm, nullptr);
        for (u32 st : states)
            for (int f = 0; f < 4; ++f) {
                const std::array<i16, 16> x = featureOf(st);
                std::copy(x.begin(), x.end(), s.aFeature);
                ASSERT_EQ(EsrSearchFrameStep(&s), vqErr_Success);
            }
    }
};

} // namespace

// ---- Scores.

TEST(EsrLogAdd, AddsInTheLogDomainWithoutOverflow)
{
    // The correction for the difference's 2048-wide step k, which is within
    // one of 8192 ln(1 + e^-((k + 0.5) / 4)).
    const i32 kCorrection[16] = {5182, 4285, 3511, 2854, 2303, 1846, 1472, 1168,
                                 924,  728,  572,  449,  352,  275,  215,  168};
    for (i32 k = 0; k < 16; ++k) {
        EXPECT_NEAR(kCorrection[k], 8192 * std::log(1 + std::exp(-(k + 0.5) / 4)), 1.0) << k;
        EXPECT_EQ(EsrLogAdd(1000, 1000 - 2048 * k), 1000 + kCorrection[k]) << k;
        EXPECT_EQ(EsrLogAdd(1000 - 2048 * k - 2047, 1000), 1000 + kCorrection[k]) << k;
    }
    EXPECT_EQ(EsrLogAdd(1000, 1000 - 32768), 1000);
    // Minus infinity against a large score: the difference needs 33 bits.
    EXPECT_EQ(EsrLogAdd(kEsrMinusInf, 2000000000), 2000000000);
    EXPECT_EQ(EsrLogAdd(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
}

TEST(EsrSearchCache, ScoresExactApproximatedAndFallbackStates)
{
    TestModel m = SimpleTestModel(8);
    m.background = 1;
    m.precision[0] = 4096;
    m.weights.fill(1);
    // State 2: exact, gconst 40000, mean 0.
    m.states[2].gauss[0].gconst = 40000;
    // State 3: two equal exact Gaussians.
    m.states[3].gauss = {m.states[2].gauss[0], m.states[2].gauss[0]};
    // State 4: unmarked for entry 0: approximated by entry 0's distance.
    m.states[4].gauss[0] = TestGauss{.gconst = 40000, .entry = 0, .weight = 2, .offset = 1000, .mask = {}};
    // State 5 falls back on state 6, which matches the frame better.
    m.states[5].gauss[0].gconst = 0;
    m.states[6].gauss[0].gconst = 200000;
    m.fallback = {0, 0, 0, 0, 0, 6, 0, 0};
    SearchRig r(m, false);
    ASSERT_EQ(r.rcInit, vqErr_Success);
    EsrSearch& s = r.search;
    u16 cb[80];
    s.pCbScore = cb;
    s.nFrame = 1;
    s.nPrev = 0;
    s.aFeature[0] = 1600;  // r = 4096 x 1600 >> 16 = 100, d = 10000
    EsrSearchCachePreselect(&s);
    EXPECT_EQ(s.nNearest, 0u);  // all means are 0: the first entry
    EXPECT_EQ(cb[0], 10000 >> 8);
    // (40000 - 10000) >> 2
    EXPECT_EQ(EsrSearchCacheMixtureScore(&s, 2), 7500);
    EXPECT_EQ(EsrSearchCacheMixtureScore(&s, 3), 7500 + 5182);
    // 40000 - (2 x 39 + 1000) = 38922, then >> 2
    EXPECT_EQ(EsrSearchCacheMixtureScore(&s, 4), 38922 >> 2);
    // State 5: (0 - 10000) >> 2 = -2500; state 6: (200000 - 10000) >> 2 = 47500, less 16384.
    EXPECT_EQ(EsrSearchCacheMixtureScore(&s, 5), -2500);
    EXPECT_EQ(EsrSearchCacheGetScore(&s, 5), 47500 - 16384);
    EXPECT_EQ(EsrSearchCacheGetScore(&s, 2), 7500);  // no fallback
    // The previous frame's best is taken off.
    s.nFrame = 2;
    s.nPrev = 1000;
    EXPECT_EQ(EsrSearchCacheGetScore(&s, 2), 6500);
    // A frame far from every mean does not wrap into a good score.
    s.nFrame = 3;
    for (i16& v : s.aFeature) v = 32767;
    r.search.aPrecModel[0] = 65535;
    EsrSearchCachePreselect(&s);
    EXPECT_LT(EsrSearchCacheMixtureScore(&s, 2), -1000000);
    s.pCbScore = nullptr;
}

// ---- Set-up.

TEST(EsrSearchInit, RefusesUnsuitedAndDamagedModels)
{
    struct Case {
        const char* name;
        std::function<void(TestModel&)> change;
        std::function<void(std::vector<u8>&)> damage;
        const char* log;
    };
    const Case cases[] = {
        {"no Gaussians in a state", [](TestModel& m) { m.states[3].gauss.clear(); }, nullptr, nullptr},
        {"codebook of 81", [](TestModel& m) { m.codebookSize = 81; }, nullptr, nullptr},
        {"background beyond the states", [](TestModel& m) { m.background = 12; }, nullptr, nullptr},
        {"no tokens", [](TestModel& m) { m.tokenPool = 0; }, nullptr, nullptr},
        {"fallback beyond the states", [](TestModel& m) { m.fallback = {0, 12}; }, nullptr, nullptr},
        {"approximation entry beyond the codebook", [](TestModel& m) { m.states[2].gauss[0].entry = 80; }, nullptr, nullptr},
        {"state table past the end", nullptr, [](std::vector<u8>& p) { p[34] = 0x10; }, nullptr},
        {"Gaussian table past the end", nullptr, [](std::vector<u8>& p) { p[30] = 0x10; }, nullptr},
        {"first Gaussian past the table", nullptr, [](std::vector<u8>& p) {
             const u32 at = vqRdU32Le(p.data() + 32) + 8 * 5 + 6;
             p[at] = 0xFF;
         }, nullptr},
        {"codebook means past the end", nullptr, [](std::vector<u8>& p) { p[62] = 0x10; }, nullptr},
        {"highest state id 70000", nullptr, [](std::vector<u8>& p) { p[46] = 1; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModel m = SimpleTestModel(12);
        m.background = 4;
        if (c.change) c.change(m);
        NetEngine e(m, false);
        if (c.damage) {
            std::vector<u8> payload = ModelFilePayload(m);
            c.damage(payload);
            e.host.PutFile("vqModel.vrf", BuildDataFile(payload));
        }
        e.Create();
        const size_t nBlocks = e.host.BlocksOutstanding();
        EsrSearch s{};
        EXPECT_EQ(EsrSearchInit(&s, e.pObj), vqErr_InvResource);
        EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
    }
}

TEST(EsrSearchInit, ReportsAModelOfAnotherRateOrType)
{
    TestModel m = SimpleTestModel(12);
    m.background = 4;
    for (int k = 0; k < 2; ++k) {
        NetEngine e(m, false);
        std::vector<u8> payload = ModelFilePayload(m);
        payload[k == 0 ? 1 : 4] = k == 0 ? 0x3E : 2;
        e.host.PutFile("vqModel.vrf", BuildDataFile(payload));
        e.Create();
        EsrSearch s{};
        EXPECT_EQ(EsrSearchInit(&s, e.pObj), vqErr_InvResource);
        const std::vector<std::string> lines = e.host.LogLines();
        const std::string want = k == 0 ? "EsrSearchInit:vqModel.vrf is not suited!"
                                        : "EsrSearchInit:vqModel.vrf is not suited with other model";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(want) == 0; }));
    }
}

TEST(EsrSearchInit, GivesEverythingBackWhenMemoryRunsOut)
{
    bool bDone = false;
    for (size_t nFail = 0; !bDone && nFail < 40; ++nFail) {
        TestModel m = SimpleTestModel(12);
        m.background = 4;
        NetEngine e(m);
        const size_t nBlocks = e.host.BlocksOutstanding();
        e.host.FailAllocCalls(e.host.AllocCalls() + nFail);
        EsrSearch s{};
        const u32 rc = EsrSearchInit(&s, e.pObj);
        e.host.FailAllocCalls(SIZE_MAX, 0);
        if (rc == vqErr_Success) {
            bDone = true;
            EsrSearchUninit(&s);
        } else {
            EXPECT_EQ(rc, vqErr_OutOfMemory);
        }
        EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
    }
    EXPECT_TRUE(bDone);
}

TEST(EsrSearchSetSensitivity, SelectsAThresholdByLevel)
{
    TestModel m = wordModel();
    m.thresholds = {50, 40, 30, 20, 10};
    SearchRig r(m, false);
    ASSERT_EQ(r.rcInit, vqErr_Success);
    EXPECT_EQ(r.search.nRejectThresh, 20);  // level 4 from the start
    const struct {
        u32 level;
        u32 rc;
        i32 thresh;
    } cases[] = {{1, 0, 50}, {5, 0, 10}, {0, 0, 20}, {6, vqErr_InvArg, 20}};
    for (const auto& c : cases) {
        EXPECT_EQ(EsrSearchSetSensitivity(&r.search, c.level), c.rc) << c.level;
        EXPECT_EQ(r.search.nRejectThresh, c.thresh) << c.level;
    }
}

TEST(EsrSearchConfidence, MapsTheAverageThroughTheThresholds)
{
    const i32 T[5] = {1000, 800, 600, 400, 200};
    const struct {
        i32 a;
        u32 conf;
    } cases[] = {
        {1000, 100}, {5000, 100}, {999, 80 + 20 * 199 / 200}, {800, 80}, {900, 90},
        {700, 75},   {600, 70},   {500, 50},                  {400, 30}, {300, 20},
        {200, 10},   {199, 0},    {-100000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(EsrSearchConfidence(T, c.a), c.conf) << c.a;
}

// ---- Utterances.

TEST(EsrSearch, RecognisesEachWordOfALexiconWithSharedPrefixes)
{
    const struct {
        std::vector<u32> states;
        u32 id;
        const char* text;
    } cases[] = {{{5, 6, 7}, 7, "go"}, {{5, 6, 8, 9}, 9, "gone"}, {{10, 11}, 4, "up"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SearchRig r(wordModel());
        r.Say(c.states);
        EXPECT_EQ(EsrSearchCheckEnd(&r.search), -1);
        u32 n = 0;
        EsrResult* pRes = nullptr;
        ASSERT_EQ(EsrSearchGetResult(&r.search, &n, &pRes), vqErr_Success);
        ASSERT_GE(n, 1u);
        ASSERT_EQ(pRes[0].SlotNum, 1u);
        ASSERT_EQ(pRes[0].pSlots[0].nItemNum, 1u);
        EXPECT_EQ(pRes[0].pSlots[0].nKind, 1u);
        EXPECT_EQ(pRes[0].pSlots[0].pItems[0].nID, c.id);
        EXPECT_EQ(text(pRes[0].pSlots[0].pItems[0].Text), c.text);
        EXPECT_GT(pRes[0].nConfidence, 0u);
        // The n-best has no duplicates and its confidences do not rise.
        for (u32 k = 1; k < n; ++k) {
            EXPECT_LE(pRes[k].nConfidence, pRes[k - 1].nConfidence);
            EXPECT_NE(pRes[k].pSlots[0].pItems[0].nID, pRes[k - 1].pSlots[0].pItems[0].nID);
        }
        // No frame after the result until the next reset.
        EXPECT_EQ(EsrSearchFrameStep(&r.search), vqErr_InvCall);
        EsrSearchReset(&r.search);
        EXPECT_EQ(EsrSearchFrameStep(&r.search), vqErr_Success);
    }
}

// Three frames take the start token through the leading silence only: no
// token can be in the final node yet.
TEST(EsrSearch, NoEndAndNoResultBeforeTheFinalSilence)
{
    SearchRig r(wordModel());
    r.Feed({1, 2, 3}, 1);
    EXPECT_EQ(EsrSearchCheckEnd(&r.search), 0);
    u32 n = 7;
    EsrResult* pRes = reinterpret_cast<EsrResult*>(0x1);
    ASSERT_EQ(EsrSearchGetResult(&r.search, &n, &pRes), vqErr_Success);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(pRes, nullptr);
}

TEST(EsrSearch, AResultBelowTheRejectionThresholdIsDropped)
{
    TestModel m = wordModel();
    m.thresholds = {0x7FFFFFF0, 0x7FFFFFE0, 0x7FFFFFD0, 0x7FFFFFC0, 0x7FFFFFB0};
    SearchRig r(m);
    r.Say({10, 11});
    u32 n = 7;
    EsrResult* pRes = nullptr;
    ASSERT_EQ(EsrSearchGetResult(&r.search, &n, &pRes), vqErr_Success);
    EXPECT_EQ(n, 0u);
}

TEST(EsrSearch, AMissingWordTextRecordEndsTheResultWithItsError)
{
    SearchRig r(wordModel());
    std::remove(r.e.host.Dir().Join("cmds.rsl").c_str());
    r.Say({10, 11});
    u32 n = 7;
    EsrResult* pRes = nullptr;
    EXPECT_EQ(EsrSearchGetResult(&r.search, &n, &pRes), vqErr_NotFound);
    EXPECT_EQ(n, 0u);
}

// A frame step logs six lines of the frame's state; a step with no active
// token returns before them, so only the step with its start token logs.
TEST(EsrSearch, AFrameWithoutTokensOnlyAdvancesTheFrameNumber)
{
    SearchRig r(wordModel());
    const auto frameLines = [&r] {
        std::vector<std::string> lines;
        for (const std::string& l : r.e.host.LogLines())
            for (const char* head : {"Frame: ", "nActive: ", "Still in Audio Buffer: ", "Total Audio appended: ",
                                     "Feature buffer frame head: ", "Feature buffer frame tail: "})
                if (l.rfind(head, 0) == 0) lines.push_back(l);
        return lines;
    };
    const struct {
        const char* name;
        bool bTokens;
        size_t nLines;
    } cases[] = {{"start token", true, 6}, {"no token", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EsrSearchReset(&r.search);
        if (!c.bTokens) r.search.pActive = nullptr;  // as after every token was pruned
        r.e.host.ClearMessages();
        const size_t nBlocks = r.e.host.BlocksOutstanding();
        const u16 nFrame = r.search.nFrame;
        ASSERT_EQ(EsrSearchFrameStep(&r.search), vqErr_Success);
        EXPECT_EQ(r.search.nFrame, nFrame + 1);
        if (!c.bTokens) {
            EXPECT_EQ(r.search.nActive, 1u);  // the start token, counted but not touched
        }
        EXPECT_EQ(frameLines().size(), c.nLines);
        EXPECT_EQ(r.e.host.BlocksOutstanding(), nBlocks);  // the frame's blocks are given back
        EXPECT_EQ(r.search.pCbScore, nullptr);
    }
}

TEST(EsrSearch, ClearsTheScoreStampsWhenTheFrameNumberWraps)
{
    SearchRig r(wordModel());
    r.search.pActive = nullptr;
    r.search.nFrame = 0xFFFF;
    r.search.pCombinedStamp[5] = 1;
    r.search.pCombined[5] = 123456;
    ASSERT_EQ(EsrSearchFrameStep(&r.search), vqErr_Success);
    EXPECT_EQ(r.search.nFrame, 1u);
    EXPECT_EQ(r.search.pCombinedStamp[5], 0u);
}

// Pools too small for every hypothesis: the spoken word needs 13 tokens
// and 6 groups at once, the pools hold 12 and 6. Tokens, groups and
// records that cannot be had are not made and every frame step goes on;
// after every frame each pooled thing is either in use or free, with the
// counters telling the lists' lengths, each active token in its group's
// slot and each group in use registered where it belongs. The model is
// sharp enough that tokens in states the frames do not match fall out of
// the beam within a few frames, so tokens die and emptied groups come
// back while the pools are short, and are made again from what came back.
// A reset gives everything back for the next utterance.
TEST(EsrSearch, SmallPoolsLoseHypothesesButNotTheSearch)
{
    TestModel m = wordModel();
    m.precision[0] = 16384;  // eight times wordModel()'s
    m.tokenPool = 12;
    m.groupPool = 6;
    SearchRig r(m);
    const EsrSearch& s = r.search;
    const auto checkPools = [&s] {
        u32 nActive = 0, nFree = 0, nFreeGroups = 0, nFreeRecords = 0, nInUse = 0, nFreePath = 0;
        std::vector<const EsrTokenGroup*> groups;
        for (const EsrToken* t = s.pActive; t != nullptr && nActive <= s.nTokenPool; t = t->pNext, ++nActive) {
            ASSERT_NE(t->pGroup, nullptr);
            EXPECT_EQ(t->pGroup->aSlot[t->nPos & 15], t);
            EXPECT_EQ(t->pGroup->nGrmNode, t->nGrmNode);
            EXPECT_EQ(s.pGrmNodes[t->nGrmNode].ppHMM[t->pGroup->nLexNode], t->pGroup);
            if (std::find(groups.begin(), groups.end(), t->pGroup) == groups.end()) groups.push_back(t->pGroup);
        }
        for (const EsrToken* t = s.pFreeTokens; t != nullptr && nFree <= s.nTokenPool; t = t->pNext) ++nFree;
        for (const EsrTokenGroup* g = s.pFreeGroups; g != nullptr && nFreeGroups <= s.nGroupPool; g = g->pNextFree)
            ++nFreeGroups;
        for (u16 k = s.nFreeRecords; k != 0 && nFreeRecords <= s.nRecordPool; k = s.pRecords[k].nLink) ++nFreeRecords;
        for (u16 k = s.nUsedRecords; k != 0 && nInUse <= s.nRecordPool; k = s.pRecords[k].nLink) ++nInUse;
        for (u16 k = s.nFreePath; k != 0 && nFreePath < kEsrPathNodes; k = s.pPath[k].nLink) ++nFreePath;
        EXPECT_EQ(nActive, s.nActive);
        EXPECT_EQ(nActive + nFree, u32{s.nTokenPool});
        EXPECT_EQ(groups.size(), s.nGroupsUsed);
        EXPECT_EQ(s.nGroupsUsed + nFreeGroups, u32{s.nGroupPool});
        EXPECT_EQ(nInUse, s.nRecordsUsed);
        EXPECT_EQ(nInUse + nFreeRecords, s.nRecordPool - 1u);  // record 0 is never used
        EXPECT_EQ(s.nPathUsed + nFreePath, kEsrPathNodes - 1);  // nor path node 0
    };
    // The tokens and groups in use now.
    const auto inUse = [&s] {
        std::set<const void*> used;
        for (const EsrToken* t = s.pActive; t != nullptr; t = t->pNext) used.insert(t), used.insert(t->pGroup);
        return used;
    };
    const auto isFree = [&s](const void* p) {
        for (const EsrToken* t = s.pFreeTokens; t != nullptr; t = t->pNext)
            if (t == p) return true;
        for (const EsrTokenGroup* g = s.pFreeGroups; g != nullptr; g = g->pNextFree)
            if (g == p) return true;
        return false;
    };
    for (int nUtterance = 0; nUtterance < 2; ++nUtterance) {
        SCOPED_TRACE(nUtterance);
        u32 nPeakTokens = 0, nDied = 0, nGroupsBack = 0;
        for (u32 st : {1u, 2u, 3u, 5u, 6u, 8u, 9u, 1u, 2u, 3u})
            for (int f = 0; f < 4; ++f) {
                const std::set<const void*> before = inUse();
                const std::array<i16, 16> x = featureOf(st);
                std::copy(x.begin(), x.end(), r.search.aFeature);
                ASSERT_EQ(EsrSearchFrameStep(&r.search), vqErr_Success);
                SCOPED_TRACE(testing::Message() << "frame " << s.nFrame);
                checkPools();
                nPeakTokens = std::max(nPeakTokens, s.nActive);
                for (const void* p : before)
                    if (isFree(p)) {
                        const bool bToken = p >= static_cast<const void*>(s.pTokenPool) &&
                                            p < static_cast<const void*>(s.pTokenPool + s.nTokenPool);
                        ++(bToken ? nDied : nGroupsBack);
                    }
            }
        EXPECT_EQ(nPeakTokens, u32{s.nTokenPool});  // the pool ran dry
        EXPECT_GT(nDied, 0u);                        // and tokens died
        EXPECT_GT(nGroupsBack, 0u);                  // and emptied groups came back
        u32 n = 0;
        EsrResult* pRes = nullptr;
        EXPECT_EQ(EsrSearchGetResult(&r.search, &n, &pRes), vqErr_Success);
        EsrSearchReset(&r.search);
        checkPools();
        EXPECT_EQ(s.nActive, 1u);  // the start token
    }
}

// The result follows the model: with the Gaussians of "go" and "up" swapped
// state for state, "go"'s frames are heard as "up" and the other way round.
TEST(EsrSearch, AModelWithTwoWordsStatesSwappedSwapsTheirResults)
{
    const std::vector<RefLexWord> words = {{1, {5, 6}, u"go"}, {2, {10, 11}, u"up"}};
    for (bool bSwap : {false, true}) {
        TestModel m = wordModel();
        if (bSwap) {
            std::swap(m.states[5].gauss, m.states[10].gauss);
            std::swap(m.states[6].gauss, m.states[11].gauss);
        }
        NetEngine e(m);
        e.PutLexicon("two", words);
        EsrSearch s{};
        ASSERT_EQ(EsrSearchInit(&s, e.pObj), vqErr_Success);
        GrmGrammar* pGrm = nullptr;
        ASSERT_EQ(EsrLoadGrammar(e.pObj, &pGrm, U16Name("two"), 1), vqErr_Success);
        EsrSearchAttachGrammar(&s, pGrm);
        for (u32 nSpoken : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "swapped " << bSwap << " spoken " << nSpoken);
            EsrSearchReset(&s);
            std::vector<u32> seq = {1, 2, 3};
            for (u32 st : nSpoken == 1 ? std::vector<u32>{5, 6} : std::vector<u32>{10, 11}) seq.push_back(st);
            for (u32 st : {1u, 2u, 3u}) seq.push_back(st);
            for (u32 st : seq)
                for (int f = 0; f < 4; ++f) {
                    const std::array<i16, 16> x = featureOf(st);
                    std::copy(x.begin(), x.end(), s.aFeature);
                    ASSERT_EQ(EsrSearchFrameStep(&s), vqErr_Success);
                }
            u32 n = 0;
            EsrResult* pRes = nullptr;
            ASSERT_EQ(EsrSearchGetResult(&s, &n, &pRes), vqErr_Success);
            ASSERT_GE(n, 1u);
            const u32 expected = bSwap ? 3 - nSpoken : nSpoken;
            EXPECT_EQ(pRes[0].pSlots[0].pItems[0].nID, expected);
        }
        EsrSearchUninit(&s);
        EsrUnloadGrammar(e.pObj, pGrm);
    }
}

// Sentences of two slots through a network whose lexicons are embedded:
// a lexicon slot gives one slot per word, first word first; a run of
// number-grammar words gives one slot with one item of ID 0 and the
// words' texts joined in time order, up to a word where a number ends, so
// that two numbers in a row stay two slots.
TEST(EsrSearch, FillsSlotsInOrderAndJoinsNumberRuns)
{
    const std::vector<u8> sil = SilLexicon();
    const std::vector<u8> lex = BuildRefLexicon({{1, {5, 6}, u"1"}, {2, {10, 11}, u"2"}}, u"", 0x55, 1).lexicon;
    const struct {
        const char* name;
        u8 kind;
        u8 firstEnds;  // a number may end at the first slot's node
        u32 slots;
        std::vector<u32> ids;
        std::vector<std::string> texts;
    } cases[] = {
        {"lexicon slots", 1, 0, 2, {1, 2}, {"1", "2"}},
        {"number run", 2, 0, 1, {0}, {"12"}},
        {"two numbers in a row", 2, 1, 2, {0, 0}, {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetSearch r(GrammarBytes({{1, 0, 0, 0, 0, "", 0}, {2, 0, c.kind, c.firstEnds, 0, "", 1},
                                  {3, 0, c.kind, 1, 77, "", 1}, {0, 0, 0, 0, 0, "", 0}},
                                 {sil, lex}));
        r.Feed({1, 2, 3, 5, 6, 10, 11, 1, 2, 3});
        u32 n = 0;
        EsrResult* pRes = nullptr;
        ASSERT_EQ(EsrSearchGetResult(&r.s, &n, &pRes), vqErr_Success);
        ASSERT_GE(n, 1u);
        EXPECT_EQ(pRes[0].iSyntaxID, 77u);
        ASSERT_EQ(pRes[0].SlotNum, c.slots);
        for (u32 k = 0; k < c.slots; ++k) {
            EXPECT_EQ(pRes[0].pSlots[k].nKind, c.kind);
            ASSERT_EQ(pRes[0].pSlots[k].nItemNum, 1u);
            EXPECT_EQ(pRes[0].pSlots[k].pItems[0].nID, c.ids[k]);
            EXPECT_EQ(text(pRes[0].pSlots[k].pItems[0].Text), c.texts[k]);
        }
    }
}

// A node that several nodes of a spliced number grammar lead to gathers
// their word ends (its final flag): it is entered once, with every number
// word that ended there as a hypothesis, so the n-best holds both "a w"
// and "b w". Without the flag each number node enters it on its own and
// the better path alone carries on.
TEST(EsrSearch, AJoinNodeGathersTheWordEndsOfEveryNodeLeadingThere)
{
    const struct {
        u8 join;
        std::vector<std::string> nbest;
    } cases[] = {{1, {"a w", "b w"}}, {0, {"a w"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "join " << int{c.join});
        NetSearch r(SplicedJoinGrammar(c.join));
        r.Feed({1, 2, 3, 5, 6, 7, 8, 1, 2, 3});
        EXPECT_EQ(EsrSearchCheckEnd(&r.s), -1);
        u32 n = 0;
        EsrResult* pRes = nullptr;
        ASSERT_EQ(EsrSearchGetResult(&r.s, &n, &pRes), vqErr_Success);
        std::vector<std::string> nbest;
        for (u32 k = 0; k < n; ++k) {
            EXPECT_EQ(pRes[k].iSyntaxID, 9u);
            std::string words;
            for (u32 j = 0; j < pRes[k].SlotNum; ++j)
                words.append(j == 0 ? "" : " ").append(text(pRes[k].pSlots[j].pItems[0].Text));
            nbest.push_back(words);
        }
        EXPECT_EQ(nbest, c.nbest);
    }
}
