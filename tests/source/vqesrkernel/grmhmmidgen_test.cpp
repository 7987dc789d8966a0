/*
 * Tests the path from front-end phone ids to HMM state ids, and the life cycle of the HmmIdGen
 * record that carries it. The tree tests build a small decision tree byte by byte, hand it to the
 * record and compare the returned states with the leaves a walk should reach. The remaining tests
 * start the text front end through GrmHmmIdGen_Init and check refusals, log lines and block
 * counts. In both halves GrmHmmIdGen_Uninit releases what the record holds, even after an init
 * that failed halfway.
 */
#include "vqesrkernel/grmhmmidgen.h"

#include "buildengine.h"
#include "common/vqerrorcode.h"
#include "common/vqmem.h"
#include "support/bytebuilder.h"
#include "vqesrkernel/esrphonename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr u8 E = kTtsPhoneEndOfWord;

// Front-end ids of the phones the tests use.
constexpr u8 kA = EsrPhoneIdOf("ESR_CnPhone_a");    // 22
constexpr u8 kB = EsrPhoneIdOf("ESR_CnPhone_b");    // 11
constexpr u8 kL = EsrPhoneIdOf("ESR_CnPhone_l");    // 21
constexpr u8 kEi = EsrPhoneIdOf("ESR_CnPhone_ei");  // 30
constexpr u8 kEh = EsrPhoneIdOf("ESR_EnPhone_eh");  // 116
constexpr u8 kS = EsrPhoneIdOf("ESR_EnPhone_s");    // 81
constexpr u8 kEy = EsrPhoneIdOf("ESR_EnPhone_ey");  // 117
constexpr u8 kM = EsrPhoneIdOf("ESR_EnPhone_m");    // 101
constexpr u8 kIy = EsrPhoneIdOf("ESR_EnPhone_iy");  // 124
constexpr u8 kD = EsrPhoneIdOf("ESR_EnPhone_d");    // 99: mapped outside the mono phones
// Pins ids that the comments above quote, so a change in the phone name table stops the build here
// instead of showing up as odd state numbers.
static_assert(kA == 22 && kB == 11 && kEi == 30 && kEh == 116 && kEy == 117 && kIy == 124);

// A small decision tree. Mono phones: 1 (a, two states), 2 (b), 3 (l),
// 4 (the unit of a zero initial before a), 5-10 (eh, s, ey, m, iy, ei), one
// state each. Question 0 asks whether the right neighbour is mono 2,
// question 1 whether the left neighbour is mono 1.
//   node 0: leaf 101                      a, state 0
//   node 1: Q0 right, no -> node 3, yes 102   a, state 1
//   node 2: Q1 left, no 201, yes 202       b
//   node 3: leaf 103
//   node 4: leaf 301                      l
//   node 5: leaf 401                      zero initial before a
//   nodes 6-11: leaves 501 ... 1001       monos 5-10
struct TreeSpec {
    u32 nNodeCount = 12;
    u16 nNode1Question = 1;
    // A negative branch value names another node and a positive one is a state id: -3 continues at
    // node 3, while 102 on the yes side ends the walk.
    u16 nNode1No = static_cast<u16>(-3);
    u16 nLeafOfL = 301;
    u16 nFirstNodeOfL = 4;
};

// Lays out a header of 720 bytes: six u32 fields (24), two tables of 110 u16 (440) and two byte
// tables of 128 (256). Twelve nodes of 6 bytes follow, then two masks of 14 bytes, 820 bytes in
// all. The two offsets in the header must be changed together with this layout.
std::vector<u8> buildTree(const TreeSpec& t = {})
{
    constexpr u32 kNodes = 12;
    ByteBuilder b;
    b.U32Le(0xDEADBEEF).U32Le(0xDEADBEEF);  // not read
    b.U32Le(720);                            // node array right after the header
    b.U32Le(720 + 6 * kNodes);               // then the masks
    b.U32Le(t.nNodeCount);
    b.U32Le(2);
    // Indexed by mono phone: first holds the node of a phone's state 0 and states the number of
    // states, whose nodes lie next to each other. Mono 1 starts at node 0 with two states, so its
    // second state begins at node 1.
    const u16 first[11] = {0, 0, 2, t.nFirstNodeOfL, 5, 6, 7, 8, 9, 10, 11};
    const u16 states[11] = {0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (u32 p = 0; p < 110; ++p) b.U16Le(p < 11 ? first[p] : 0);
    for (u32 p = 0; p < 110; ++p) b.U16Le(p < 11 ? states[p] : 0);
    // Indexed by front-end id, giving the mono phone.
    u8 mono[128] = {};
    mono[kA] = 1;
    mono[kB] = 2;
    mono[kL] = 3;
    mono[kEh] = 5;
    mono[kS] = 6;
    mono[kEy] = 7;
    mono[kM] = 8;
    mono[kIy] = 9;
    mono[kEi] = 10;
    // 120 fits in a byte but lies past the 110 entries of the node and state tables, which makes
    // this phone the out-of-range case.
    mono[kD] = 120;
    b.Bytes(mono);
    // Indexed by the mono phone that follows the zero initial, not by a front-end id: before mono
    // 1 the unit is 4.
    u8 zeroInit[128] = {};
    zeroInit[1] = 4;
    b.Bytes(zeroInit);
    // Question 0 marks a leaf whose state id sits in the no field. Otherwise the low bits hold the
    // question number plus one, and the top bit selects the left neighbour instead of the right.
    // So 1 is question 0 on the right, and 0x8000 | 2 is question 1 on the left.
    auto node = [&b](u16 q, u16 no, u16 yes) { b.U16Le(q).U16Le(no).U16Le(yes); };
    node(0, 101, 0);
    node(t.nNode1Question, t.nNode1No, 102);
    node(0x8000 | 2, 201, 202);
    node(0, 103, 0);
    node(0, t.nLeafOfL, 0);
    node(0, 401, 0);
    for (u16 s = 501; s <= 1001; s += 100) node(0, s, 0);
    // A mask has one bit per mono phone, and 14 bytes give 112 bits, enough for all 110.
    b.U8(0x04).Zeros(13);  // Q0: mono 2 is bit 2 of byte 0
    b.U8(0x02).Zeros(13);  // Q1: mono 1 is bit 1 of byte 0
    return b.Data();
}

class HmmIdGenTest : public testing::Test {
protected:
    // Hands the generator a copy of the tree from the engine heap, as a
    // loader would.
    void SetTree(const std::vector<u8>& tree)
    {
        gen.pEsrObj = e.pObj;
        // The tree must come from the engine heap because GrmHmmIdGen_Uninit releases it along
        // with the record.
        gen.pDTHdr = static_cast<u8*>(vqMalloc(EsrSys(e.pObj), static_cast<u32>(tree.size())));
        ASSERT_NE(gen.pDTHdr, nullptr);
        std::memcpy(gen.pDTHdr, tree.data(), tree.size());
        gen.nDTBytes = static_cast<u32>(tree.size());
    }
    // Runs while e is still alive, which the release needs, as the tree block belongs to that
    // engine's heap.
    void TearDown() override { EXPECT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success); }

    BuildEngine e;
    HmmIdGen gen{};
};

struct StateResult {
    u32 rc;
    std::vector<u16> states;
    bool operator==(const StateResult&) const = default;
};

// Found by googletest through the namespace of StateResult, so a failed comparison prints the code
// and the states instead of raw bytes.
void PrintTo(const StateResult& r, std::ostream* os)
{
    *os << "rc " << r.rc << ":";
    for (u16 s : r.states) *os << " " << s;
}

// Runs one lookup and returns its code with the states written. The count goes in as the room in
// out and comes back as the number of states, so nRoom must not exceed 64. The ids are taken by
// value, which keeps the case tables unchanged whatever the call does to its buffer.
StateResult statesOf(HmmIdGen* pGen, std::vector<u8> ids, u16 nRoom = 64)
{
    std::vector<u16> out(64, 0xEEEE);
    u16 n = nRoom;
    const u32 rc = GrmGetHMMStateID_ByDTree(pGen, ids.data(), static_cast<u32>(ids.size()), out.data(), &n);
    return {rc, std::vector<u16>(out.begin(), out.begin() + n)};
}

} // namespace

TEST_F(HmmIdGenTest, PhonesToStatesThroughTheTree)
{
    SetTree(buildTree());
    struct Case {
        const char* name;
        std::vector<u8> ids;
        StateResult expected;
    };
    // Take b before a: b has no left neighbour, so question 1 is answered no and gives 201. State
    // 0 of a is the leaf 101. Its state 1 has no right neighbour, so question 0 is answered no and
    // node 3 gives 103.
    const Case kCases[] = {
        {"a alone: a leaf, then a right question answered no", {kA}, {0, {101, 103}}},
        {"a before b: the right question answered yes; b after a", {kA, kB}, {0, {101, 102, 202}}},
        {"b before a: the left question answered no", {kB, kA}, {0, {201, 101, 103}}},
        {"a zero initial before a takes a's zero-initial unit", {0, kA}, {0, {401, 101, 103}}},
        {"word ends are dropped; neighbours run across them", {kA, E, kB, E}, {0, {101, 102, 202}}},
        {"eh s ey eh m as a word: ey becomes ei", {kEh, kS, kEy, kEh, kM, E}, {0, {501, 601, 1001, 501, 801}}},
        {"ey s iy eh m as a word: ey becomes ei", {kEy, kS, kIy, kEh, kM}, {0, {1001, 601, 901, 501, 801}}},
        {"the same phones inside a longer word stay",
         {kA, kEh, kS, kEy, kEh, kM, E},
         {0, {101, 103, 501, 601, 701, 501, 801}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statesOf(&gen, c.ids), c.expected);
    }
    // Room for exactly the states, and for one less.
    EXPECT_EQ(statesOf(&gen, {kA, kB}, 3), (StateResult{0, {101, 102, 202}}));
    // An empty list here means the count came back as 0, so a caller never sees a partial sequence
    // as a result.
    EXPECT_EQ(statesOf(&gen, {kA, kB}, 2), (StateResult{vqErr_OutOfMemory, {}}));
}

TEST_F(HmmIdGenTest, BadIdsAndTreesAreRefused)
{
    struct Case {
        const char* name;
        TreeSpec spec;
        std::vector<u8> ids;
        u32 nExpected;
        std::string line;
    };
    TreeSpec zeroState;
    zeroState.nLeafOfL = 0;
    TreeSpec nodePast;
    // The count is 12, so the highest valid index is 11.
    nodePast.nFirstNodeOfL = 12;
    TreeSpec questionPast;
    // A stored 3 means question index 2, one past the two questions present.
    questionPast.nNode1Question = 3;
    TreeSpec cycle;
    // Node 1 now branches to itself on no. With a alone the answer is no at every visit, so the
    // walk has to be cut off by a limit.
    cycle.nNode1No = static_cast<u16>(-1);
    TreeSpec tooManyNodes;
    // 1000 nodes would end at byte 6720, far beyond the 820 bytes that nDTBytes reports.
    tooManyNodes.nNodeCount = 1000;
    const Case kCases[] = {
        {"front-end id of 128 or more", {}, {kA, 200}, vqErr_InvCall,
         "GrmGetHMMStateID_ByDTree: GrmGonvertBiToMonoID return error, tts phone is wrong"},
        {"mono phone outside the tables", {}, {kD}, vqErr_InvCall,
         "GrmGetHMMStateID_ByDTree: mono phone 120 is out of range, error!"},
        {"state id 0", zeroState, {kL}, vqErr_InvCall, "GrmGetHMMStateID_ByDTree: exist StateID=0, error!"},
        {"node index past the count", nodePast, {kL}, vqErr_InvCall,
         "GrmGetHMMStateID_ByDTree: iNode >= pDTHdr->nDTNodeNum, error!"},
        {"question past the count", questionPast, {kA}, vqErr_InvCall,
         "GrmGetHMMStateID_ByDTree: nQSId >= pDTHdr->nQuesNum, error!"},
        {"a walk that never ends", cycle, {kA}, vqErr_InvCall,
         "GrmGetHMMStateID_ByDTree: the tree walk does not end, error!"},
        {"nodes beyond the data", tooManyNodes, {kA}, vqErr_InvCall,
         "GrmGetHMMStateID_ByDTree: the decision tree is damaged!"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Without this, a line logged by an earlier case could satisfy the check below.
        e.host.ClearMessages();
        // Releases the previous case's tree before SetTree overwrites the pointer. On the first
        // pass the record is still empty, and that has to succeed too.
        ASSERT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success);
        SetTree(buildTree(c.spec));
        EXPECT_EQ(statesOf(&gen, c.ids), (StateResult{c.nExpected, {}}));
        EXPECT_TRUE(e.HasLine(c.line));
    }
}

TEST_F(HmmIdGenTest, NoTreeNoStates)
{
    gen.pEsrObj = e.pObj;
    EXPECT_EQ(statesOf(&gen, {kA}), (StateResult{vqErr_InvResource, {}}));
    EXPECT_TRUE(e.HasLine("GrmGetHMMStateID_ByDTree: no decision tree is loaded!"));
    u16 n = 4;
    u16 out[4];
    u8 ids[1] = {kA};
    // The record still has no tree, yet these calls expect vqErr_InvCall and not
    // vqErr_InvResource: the pointer checks come before the check for a tree.
    EXPECT_EQ(GrmGetHMMStateID_ByDTree(nullptr, ids, 1, out, &n), vqErr_InvCall);
    EXPECT_EQ(GrmGetHMMStateID_ByDTree(&gen, nullptr, 1, out, &n), vqErr_InvCall);
    EXPECT_EQ(GrmGetHMMStateID_ByDTree(&gen, ids, 1, nullptr, &n), vqErr_InvCall);
    EXPECT_EQ(GrmGetHMMStateID_ByDTree(&gen, ids, 1, out, nullptr), vqErr_InvCall);
}

TEST(GrmGonvertBiToMonoID, MapsInPlace)
{
    const std::vector<u8> tree = buildTree();
    struct Case {
        const char* name;
        std::vector<u8> ids;
        u32 nExpected;
        std::vector<u8> after;
    };
    const Case kCases[] = {
        {"ids to mono phones", {kB, kA}, vqErr_Success, {2, 1}},
        {"a zero initial before a phone", {0, kA}, vqErr_Success, {4, 1}},
        {"a zero initial at the end stays", {kA, 0}, vqErr_Success, {1, 0}},
        {"only the zero right before the phone", {0, 0, kA}, vqErr_Success, {0, 4, 1}},
        {"an id of 128 stops the mapping", {kA, 128, kB}, vqErr_InvCall, {1, 128, kB}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> ids = c.ids;
        // The mapping overwrites ids as it goes, so after a refusal the entries before the bad one
        // are already mono phones and those after it are still front-end ids. A caller cannot
        // simply retry with the same buffer.
        EXPECT_EQ(GrmGonvertBiToMonoID(tree.data(), static_cast<u32>(tree.size()), ids.data(),
                                       static_cast<u32>(ids.size())),
                  c.nExpected);
        EXPECT_EQ(ids, c.after);
    }
    u8 id = kA;
    EXPECT_EQ(GrmGonvertBiToMonoID(nullptr, 720, &id, 1), vqErr_InvCall);
    // One byte short of the header, so the mapping tables would not be complete.
    EXPECT_EQ(GrmGonvertBiToMonoID(tree.data(), 719, &id, 1), vqErr_InvCall);
    EXPECT_EQ(GrmGonvertBiToMonoID(tree.data(), 720, nullptr, 1), vqErr_InvCall);
}

// ---- The front-end half.

TEST(HmmIdGen, InitAndUninitGiveEverythingBack)
{
    BuildEngine e;
    const size_t nBlocks = e.host.BlocksOutstanding();
    HmmIdGen gen{};
    ASSERT_EQ(GrmHmmIdGen_Init(&gen, e.pObj, 1), vqErr_Success);
    ASSERT_NE(gen.pTts, nullptr);
    // The front end works in the record's own buffer, so the buffer has to outlive pTts.
    EXPECT_EQ(gen.pTts->pWorkBuffer, gen.pWorkBuffer);
    EXPECT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success);
    EXPECT_EQ(gen.pTts, nullptr);
    EXPECT_EQ(gen.pWorkBuffer, nullptr);
    EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
    // Uninit clears the pointers it released, which is why a second call is harmless.
    EXPECT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success);
    EXPECT_EQ(GrmHmmIdGen_Uninit(nullptr), vqErr_InvCall);
    EXPECT_EQ(GrmHmmIdGen_Init(nullptr, e.pObj, 1), vqErr_InvCall);
    EXPECT_EQ(GrmHmmIdGen_Init(&gen, nullptr, 1), vqErr_InvCall);
}

TEST(HmmIdGen, InitFailures)
{
    {
        SCOPED_TRACE("no memory for the work buffer");
        BuildEngine e;
        const size_t nBlocks = e.host.BlocksOutstanding();
        e.host.FailAllocCalls(e.host.AllocCalls(), 2);
        HmmIdGen gen{};
        EXPECT_EQ(GrmHmmIdGen_Init(&gen, e.pObj, 1), vqErr_OutOfMemory);
        // A failed init is still followed by an uninit; the pairing holds for every outcome.
        EXPECT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success);
        EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
    }
    {
        SCOPED_TRACE("no grm.vrf: the buffer waits for the uninit");
        BuildEngine e(false);
        const size_t nBlocks = e.host.BlocksOutstanding();
        HmmIdGen gen{};
        EXPECT_EQ(GrmHmmIdGen_Init(&gen, e.pObj, 1), vqErr_NotFound);
        EXPECT_TRUE(e.HasLine("GrmHmmIdGen_Init: TTS create failure!"));
        EXPECT_EQ(gen.pTts, nullptr);
        // Here init stops after the buffer was allocated and leaves it in the record, so a caller
        // that skips the uninit after a failure would leak it.
        EXPECT_NE(gen.pWorkBuffer, nullptr);
        EXPECT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success);
        EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
    }
}

TEST(HmmIdGen, InputRefusals)
{
    BuildEngine e;
    HmmIdGen gen{};
    // Two UTF-16 units, so the length passed with them is 4: it counts bytes, not characters.
    const u16 text[] = {'h', 'i'};
    EXPECT_EQ(GrmHmmIdGen_InputCmd(&gen, text, 4, 0, 1200), vqErr_InvCall);  // not started
    EXPECT_EQ(GrmHmmIdGen_SetCodePage(&gen, 1200), vqErr_InvCall);
    ASSERT_EQ(GrmHmmIdGen_Init(&gen, e.pObj, 1), vqErr_Success);
    struct Case {
        const char* name;
        const void* pText;
        i32 nBytes;
        u16 nCodePage;
        u32 nExpected;
        const char* szLine;
    };
    const Case kCases[] = {
        {"null text", nullptr, 4, 1200, vqErr_InvCall, nullptr},
        {"unknown code page", text, 4, 1234, vqErr_InvCall, "GrmHmmIdGen_InputCmd: TTS set codepage error!"},
        {"length below -1", text, -2, 1200, vqErr_InvCall, "GrmHmmIdGen_InputCmd: TTS input command error!"},
        {"a text", text, 4, 1200, vqErr_Success, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        e.host.ClearMessages();
        EXPECT_EQ(GrmHmmIdGen_InputCmd(&gen, c.pText, c.nBytes, 0, c.nCodePage), c.nExpected);
        // A null szLine means no particular log line is expected, not that the log must be empty.
        if (c.szLine != nullptr) {
            EXPECT_TRUE(e.HasLine(c.szLine));
        }
    }
    EXPECT_EQ(GrmHmmIdGen_SetCodePage(&gen, 1234), vqErr_InvCall);
    EXPECT_TRUE(e.HasLine("GrmHmmIdGen_SetCodePage: TTS set codepage error!"));
    EXPECT_EQ(GrmHmmIdGen_SetCodePage(&gen, 65001), vqErr_Success);
    // An accepted code page is stored in the front end itself, so it can be read back there after
    // the refused 1234.
    EXPECT_EQ(gen.pTts->nCodePage, 65001);
    u8 ids[4];
    u32 n = 4, bMore = 0;
    EXPECT_EQ(GrmHmmIdGen_GetID(&gen, nullptr, &n, &bMore), vqErr_InvCall);
    EXPECT_EQ(GrmHmmIdGen_GetID(&gen, ids, nullptr, &bMore), vqErr_InvCall);
    EXPECT_EQ(GrmHmmIdGen_GetID(&gen, ids, &n, nullptr), vqErr_InvCall);
    EXPECT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success);
}
