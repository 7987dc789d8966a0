// Tests of the grammar build: GML texts compiled into stored lexicons and
// grammars, with the pronunciations scripted (a table of states per word
// text in place of the text front end). Expected files are laid out by hand
// from the lexicon and grammar layouts.

#include "vqesrkernel/grmengine.h"

#include "buildengine.h"
#include "common/vqbyteorder.h"
#include "support/scriptedstates.h"
#include "support/bytebuilder.h"
#include "support/checksumref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr u32 kFileHeader = 28;

const char* const kV1 =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
    "<ESRGrammar>\n"
    "<list name=\"rooms\">\n"
    "<word ID=\"1\">kitchen</word>\n"
    "<word ID=\"2\" text=\"hall\"/>\n"
    "</list>\n"
    "<scene name=\"home\">\n"
    "<sentence ID=\"10\">\n"
    "open`switch on\n"
    "<listref ref=\"rooms\"/>\n"
    "</sentence>\n"
    "{(close`shut) [rooms]}:\"11\"\n"
    "</scene>\n"
    "</ESRGrammar>\n";


struct BuildEnv {
    BuildEnv()
    {
        e.pObj->nModelType = 1;
        Grm()->pfnStates = &ScriptedStates::Source;
        Grm()->pStatesUser = &script;
        script.states = {{"kitchen", {10, 11}}, {"hall", {12}},  {"open", {20}},
                         {"switch on", {21, 22}}, {"close", {30}}, {"shut", {31}}};
    }
    GrmEngine* Grm() { return e.Grm(); }
    u32 Build(const std::string& text) { return GrmBuildGrammar(Grm(), reinterpret_cast<const u8*>(text.c_str())); }
    std::vector<u8> Payload(const std::string& name)
    {
        const std::vector<u8> f = e.host.GetFile(name);
        return f.size() < kFileHeader ? std::vector<u8>{} : std::vector<u8>(f.begin() + kFileHeader, f.end());
    }
    BuildEngine e;
    ScriptedStates script;
};

u32 Sum(const std::vector<u8>& bytes)
{
    u32 s = 0, c = 0;
    CheckSumReference(bytes, &s, &c);
    return s;
}
std::vector<u8> U16(const std::string& s)
{
    std::vector<u8> v;
    for (char c : s) v.insert(v.end(), {static_cast<u8>(c), 0});
    return v;
}
std::vector<u8> Cat(std::initializer_list<std::vector<u8>> parts)
{
    std::vector<u8> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}
std::vector<u8> Le32(u32 x) { return {static_cast<u8>(x), static_cast<u8>(x >> 8), static_cast<u8>(x >> 16), static_cast<u8>(x >> 24)}; }

ByteBuilder& Name40(ByteBuilder& b, const std::string& name)
{
    b.Bytes(U16(name));
    return b.Zeros(40 - 2 * name.size());
}

// A lexicon node: chain, words, link, sibling, first state.
void LexNode(ByteBuilder& b, u8 nChain, u8 nWords, u32 nLink, u32 nSibling, u32 nFirst)
{
    b.U8(nChain).U8(nWords).U16Le(0).U32Le(nLink).U32Le(nSibling).U32Le(nFirst);
}

// A grammar node: index, next, alt, kind, end, join, syntax ID, name, lexicon offset.
void GrmNodeBytes(ByteBuilder& b, u8 i, u8 next, u8 alt, u8 kind, u8 end, u8 join, u32 sid, const std::string& name,
                  u32 nLexAt)
{
    b.U8(i).U8(next).U8(alt).U8(kind).U8(end).U8(join).U16Le(0).U32Le(sid);
    Name40(b, name).U32Le(nLexAt).Zeros(92);
}

TEST(GrmBuildGrammar, V1GivesRoomsItsRecordAndHome)
{
    BuildEnv env;
    ASSERT_EQ(env.Build(kV1), vqErr_Success);

    // "rooms": named; kitchen {10, 11} id 1 and hall {12} id 2 sort as
    // [10 11] < [12]: root -> node 1 (10 11, kitchen) and node 2 (12, hall).
    const u32 nRoomsCrc = Sum(Cat({U16("rooms"), {'k', 'i', 't', 'c', 'h', 'e', 'n'}, Le32(1), {'h', 'a', 'l', 'l'}, Le32(2)}));
    ByteBuilder rooms;
    rooms.U32Le(0);
    Name40(rooms, "rooms").U32Le(3).U32Le(68 + 48).U32Le(68).U32Le(nRoomsCrc).U32Le(8000).U32Le(1);
    LexNode(rooms, 0, 0, 1, 0, 0);
    LexNode(rooms, 2, 1, 12, 2, 0);
    LexNode(rooms, 1, 1, 12 + 20, 0, 2);
    rooms.U16Le(10).U16Le(11).U16Le(12).Zeros(2);
    EXPECT_EQ(env.Payload("rooms"), rooms.Data());

    ByteBuilder rsl;
    rsl.U32Le(8000).U32Le(1).U32Le(nRoomsCrc);
    rsl.U32Le(1).Bytes(U16("kitchen")).U16Le(0);        // 20 bytes
    rsl.U32Le(2).Bytes(U16("hall")).U16Le(0).Zeros(2);  // 14 + 2
    EXPECT_EQ(env.Payload("rooms.rsl"), rsl.Data());

    // "home": X = "open`switch on" (sentence 10), Y = "close`shut" (11);
    // X's checksum is the greater, so X is node 1 and Y node 2; each runs
    // on to its own "rooms" node (3 and 4); node 5 is final. Zeto_Sil
    // (132 bytes) sits at 24 + 4 * 6 + 148 * 6 = 936, then X, then Y.
    const u32 nX = Sum({'o', 'p', 'e', 'n', '`', 's', 'w', 'i', 't', 'c', 'h', ' ', 'o', 'n'});
    const u32 nY = Sum({'c', 'l', 'o', 's', 'e', '`', 's', 'h', 'u', 't'});
    ASSERT_GT(nX, nY);
    // X's lexicon: open {20} id 1 and switch on {21 22} id 2: lists 16 + 24
    // bytes at 68, three nodes, three states: 68 + 40 + 48 + 6 -> 164.
    ByteBuilder x;
    x.U32Le(0).Zeros(40).U32Le(3).U32Le(68 + 40 + 48).U32Le(68 + 40).U32Le(nX).U32Le(8000).U32Le(1);
    x.U32Le(1).Bytes(U16("open")).U16Le(0).Zeros(2);
    x.U32Le(2).Bytes(U16("switch on")).U16Le(0);
    LexNode(x, 0, 0, 1, 0, 0);
    LexNode(x, 1, 1, 68, 2, 0);
    LexNode(x, 2, 1, 68 + 16, 0, 1);
    x.U16Le(20).U16Le(21).U16Le(22).Zeros(2);
    ASSERT_EQ(x.Size(), 164u);
    // Y's lexicon: close {30} id 1, shut {31} id 2: lists 16 + 16.
    ByteBuilder y;
    y.U32Le(0).Zeros(40).U32Le(3).U32Le(68 + 32 + 48).U32Le(68 + 32).U32Le(nY).U32Le(8000).U32Le(1);
    y.U32Le(1).Bytes(U16("close")).U16Le(0);
    y.U32Le(2).Bytes(U16("shut")).U16Le(0).Zeros(2);
    LexNode(y, 0, 0, 1, 0, 0);
    LexNode(y, 1, 1, 68, 2, 0);
    LexNode(y, 1, 1, 68 + 16, 0, 1);
    y.U16Le(30).U16Le(31);
    ASSERT_EQ(y.Size(), 152u);
    // Zeto_Sil: the word list at 68, root, one node of states 1 2 3.
    ByteBuilder sil;
    sil.U32Le(0).Zeros(40).U32Le(2).U32Le(0x7C).U32Le(0x5C).U32Le(0x2DC7C).U32Le(8000).U32Le(1);
    sil.U32Le(0).Bytes(U16("Zeto_Sil")).U16Le(0).Zeros(2);
    LexNode(sil, 0, 0, 1, 0, 0);
    LexNode(sil, 3, 1, 68, 0, 0);
    sil.U16Le(1).U16Le(2).U16Le(3).Zeros(2);
    ASSERT_EQ(sil.Size(), 132u);

    ByteBuilder home;
    home.U32Le(1).U32Le(48).U32Le(6).U32Le(8000).U32Le(1).U32Le(0).Zeros(24);
    GrmNodeBytes(home, 0, 1, 0, 0, 0, 0, 0, "", 936);
    GrmNodeBytes(home, 1, 3, 2, 1, 0, 0, 0, "", 936 + 132);
    GrmNodeBytes(home, 2, 4, 0, 1, 0, 0, 0, "", 936 + 132 + 164);
    GrmNodeBytes(home, 3, 5, 0, 1, 1, 0, 10, "rooms", 0);
    GrmNodeBytes(home, 4, 5, 0, 1, 1, 0, 11, "rooms", 0);
    GrmNodeBytes(home, 5, 0, 0, 0, 0, 1, 0, "", 936);
    home.Bytes(sil.Data()).Bytes(x.Data()).Bytes(y.Data());
    EXPECT_EQ(env.Payload("home"), home.Data());
    EXPECT_TRUE(env.e.HasLine("Build grammar success!!!!"));
}

TEST(GrmBuildGrammar, UnchangedListIsNotRebuilt)
{
    BuildEnv env;
    ASSERT_EQ(env.Build(kV1), vqErr_Success);
    const size_t nAsked = env.script.asked.size();
    const std::vector<u8> before = env.e.host.GetFile("rooms");
    ASSERT_EQ(env.Build(kV1), vqErr_Success);
    // The second build asks for the slot words again, never for the list's.
    std::vector<std::string> second(env.script.asked.begin() + static_cast<long>(nAsked), env.script.asked.end());
    EXPECT_EQ(std::count(second.begin(), second.end(), "kitchen"), 0);
    EXPECT_EQ(std::count(second.begin(), second.end(), "open"), 1);
    EXPECT_EQ(env.e.host.GetFile("rooms"), before);
    // A changed list is built again.
    std::string changed = kV1;
    changed.replace(changed.find("hall"), 4, "hallway");
    env.script.states["hallway"] = {13};
    ASSERT_EQ(env.Build(changed), vqErr_Success);
    EXPECT_NE(env.e.host.GetFile("rooms"), before);
}

TEST(GrmBuildGrammar, SlotsWithOneChecksumKeepTheirOwnWords)
{
    // "af" and "fd" have one checksum.
    ASSERT_EQ(Sum({'a', 'f'}), Sum({'f', 'd'}));
    BuildEnv env;
    env.script.states["af"] = {40};
    env.script.states["fd"] = {41};
    ASSERT_EQ(env.Build("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n"
                        "{(af)}:\"1\"\n{(fd)}:\"2\"\n</scene>\n</ESRGrammar>\n"),
              vqErr_Success);
    const std::vector<u8> g = env.Payload("s");
    ASSERT_GE(g.size(), 24u + 4 * 4 + 148 * 4);
    EXPECT_EQ(g[8], 4);  // start, af, fd, final
    const u32 nNodesAt = 24 + 16;
    const auto lexAt = [&](u32 i) { return g[nNodesAt + 148 * i + 52] | g[nNodesAt + 148 * i + 53] << 8; };
    EXPECT_NE(lexAt(1), lexAt(2));
    // Each embedded slot lexicon holds its own word's state.
    const auto firstState = [&](u32 nLex) {
        const u32 nStatesAt = g[nLex + 48] | g[nLex + 49] << 8;
        return g[nLex + nStatesAt] | g[nLex + nStatesAt + 1] << 8;
    };
    std::vector<int> states = {firstState(lexAt(1)), firstState(lexAt(2))};
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<int>{40, 41}));
}

// Slots take checksums in document order: each walks up from its own
// through the checksums taken (the silence's too) to the first whose first
// slot holds the same words, or to the first free one. One word list comes
// here in three forms with three checksums of its own (a text line with its
// alternatives, a line that a <word> element extends, an instant), beside
// slots of short words whose checksums crowd together. Each sentence's
// second slot must get the lexicon checksum the step-by-step walk gives.
TEST(GrmBuildGrammar, SlotChecksumsFollowTheWalkInDocumentOrder)
{
    using Items = std::vector<std::pair<u32, std::string>>;
    struct Slot {
        u32 nStart;
        Items items;
    };
    const std::vector<std::string> pool = {"a", "b", "af", "fd", "ab", "ba"};
    BuildEnv env;
    u16 nState = 100;
    for (const std::string& w : pool) env.script.states[w] = {nState++};
    std::string gml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n";
    std::vector<Slot> slots;         // in document order
    std::map<u32, size_t> secondOf;  // sentence ID -> its second slot in slots
    const auto bytes = [](const std::string& t) { return std::vector<u8>(t.begin(), t.end()); };
    for (u32 i = 0; i < 100; ++i) {
        const std::string u = "u" + std::to_string(i);
        env.script.states[u] = {static_cast<u16>(200 + i)};
        const std::string w1 = pool[i % pool.size()], w2 = pool[(i / pool.size() + 1 + i) % pool.size()];
        const u32 nId = 1000 + i;
        slots.push_back({Sum(bytes(u)), {{1, u}}});
        const Items items = {{1, w1}, {2, w2}};
        switch (i % 4) {
        case 0:
            gml += "{(" + u + ") (" + w1 + "`" + w2 + ")}:\"" + std::to_string(nId) + "\"\n";
            slots.push_back({Sum(bytes(w1 + "`" + w2)), items});
            break;
        case 1:
            gml += "<sentence ID=\"" + std::to_string(nId) + "\">\n" + u + "\n" + w1 + "`" + w2 + "\n</sentence>\n";
            slots.push_back({Sum(bytes(w1 + "`" + w2)), items});
            break;
        case 2:
            gml += "<sentence ID=\"" + std::to_string(nId) + "\">\n" + u + "\n" + w1 + "\n<word ID=\"2\" text=\"" + w2 +
                   "\"/>\n</sentence>\n";
            slots.push_back({Sum(bytes(w1)), items});
            break;
        default:
            gml += "<sentence ID=\"" + std::to_string(nId) + "\">\n" + u + "\n<instant>\n<word ID=\"1\" text=\"" + w1 +
                   "\"/>\n<word ID=\"2\">" + w2 + "</word>\n</instant>\n</sentence>\n";
            slots.push_back({Sum(bytes(w1 + w2)), items});
            break;
        }
        secondOf[nId] = slots.size() - 1;
    }
    gml += "</scene>\n</ESRGrammar>\n";
    // The walk, step by step.
    std::map<u32, Items> taken;
    std::vector<u32> want;
    size_t nMoved = 0, nSharedAfterSteps = 0;
    for (const Slot& slot : slots) {
        u32 nId = slot.nStart;
        for (;; ++nId) {
            if (nId == 0x2DC7Cu || nId == 0x4CFFC93Au || nId == 0xBF62834Du) continue;
            const auto it = taken.find(nId);
            if (it == taken.end()) {
                taken[nId] = slot.items;
                break;
            }
            if (it->second == slot.items) {
                nSharedAfterSteps += nId != slot.nStart ? 1 : 0;
                break;
            }
        }
        nMoved += nId != slot.nStart ? 1 : 0;
        want.push_back(nId);
    }
    // The walk must matter: slots step past others, and some share a
    // checksum found past their own.
    ASSERT_GT(nMoved, 10u);
    ASSERT_GT(nSharedAfterSteps, 0u);

    ASSERT_EQ(env.Build(gml), vqErr_Success);
    const std::vector<u8> g = env.Payload("s");
    ASSERT_GE(g.size(), 24u);
    const u32 N = g[8] | g[9] << 8;
    ASSERT_EQ(N, 202u);  // start, 100 first slots, 100 second slots, final
    ASSERT_GE(g.size(), 24u + 152 * N);
    const u8* nodes = g.data() + 24 + 4 * N;
    u32 nEnds = 0;
    for (u32 i = 1; i + 1 < N; ++i) {
        const u8* q = nodes + 148 * i;
        if (q[4] == 0) continue;
        ++nEnds;
        const u32 nSid = q[8] | q[9] << 8 | q[10] << 16 | static_cast<u32>(q[11]) << 24;
        ASSERT_EQ(secondOf.count(nSid), 1u) << nSid;
        const u32 nLexAt = q[52] | q[53] << 8 | q[54] << 16;
        ASSERT_LE(nLexAt + 68u, g.size());
        const u32 nCrc = g[nLexAt + 56] | g[nLexAt + 57] << 8 | g[nLexAt + 58] << 16 | static_cast<u32>(g[nLexAt + 59]) << 24;
        EXPECT_EQ(nCrc, want[secondOf[nSid]]) << "sentence " << nSid;
    }
    EXPECT_EQ(nEnds, 100u);
}

TEST(GrmBuildGrammar, RefusedScenes)
{
    struct Case {
        const char* name;
        std::string body;
        u32 nCode;
        const char* szLine;
    };
    std::string slots16, slots17;
    for (int i = 0; i < 16; ++i) slots16 += "(a) ";
    const std::vector<Case> cases = {
        {"two sentences with one slot sequence", "{(open)}:\"1\"\n{(open)}:\"2\"\n", vqErr_Failed,
         "GrmGrmGrammarBuild: sentences 1 and 2 have the same slots!"},
        {"17 slots", "{" + slots16 + "(a)}\n", vqErr_Failed, "GrmGrmAddSyntaxs: Number of slots more than 16!"},
        {"ZetoFM without vqFM.vrf", "{[ZetoFM]}\n", vqErr_NotFound, "GrmGrmGrammarLoadZETOFMRes:pFMLex is out of memory!"},
        {"ZetoNumb without vqNumb.vrf", "{[ZetoNumb]}\n", vqErr_NotFound,
         "GrmGrmGrammarLoadZETONumbRes:pZETONumbGrm is out of memory!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildEnv env;
        env.script.states["a"] = {5};
        const u32 rc = env.Build("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n" + c.body +
                                 "</scene>\n</ESRGrammar>\n");
        EXPECT_EQ(rc, c.nCode);
        EXPECT_TRUE(env.e.HasLine(c.szLine)) << c.szLine;
        EXPECT_FALSE(env.e.host.HasFile("s"));
        EXPECT_EQ(env.Grm()->bBusy, 0u);
        EXPECT_EQ(env.Grm()->m_ppLexicon, nullptr);
        EXPECT_EQ(env.Grm()->tGmlParser.pGmlParBuf, nullptr);
    }
    BuildEnv env;
    env.script.states["a"] = {5};
    EXPECT_EQ(env.Build("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n{" + slots16 +
                        "}\n</scene>\n</ESRGrammar>\n"),
              vqErr_Success);
    env.e.pObj->nModelType = 3;
    EXPECT_EQ(env.Build("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"t\">\n{[ZetoFM]}\n"
                        "</scene>\n</ESRGrammar>\n"),
              vqErr_Failed);
    EXPECT_TRUE(env.e.HasLine("GrmGrmGrammarBuild: Use PE or CN resoure, can't use ZetoFM!"));
}

TEST(GrmBuildGrammar, ASecondBuildWhileALexiconIsOpenIsRefused)
{
    BuildEnv env;
    const u16 name[] = {'L', 0};
    ASSERT_EQ(GrmBeginLexicon(env.Grm(), name, 0), vqErr_Success);
    EXPECT_EQ(env.Build(kV1), vqErr_InvCall);
    EXPECT_TRUE(env.e.HasLine("GrmBuildGrammar: This function is reentered!"));
    EXPECT_FALSE(env.e.host.HasFile("home"));
    EXPECT_EQ(GrmEndLexicon(env.Grm()), vqErr_Success);
}

TEST(GrmLexiconCalls, CheckName)
{
    struct Case {
        std::vector<u16> name;
        bool bOk;
    };
    const Case cases[] = {{{'a'}, true},           {{'A', '1', '_', 'z'}, true}, {{'a', '-'}, false},
                          {{}, false},             {{'1', '2', '3', '4', '5', '6', '7', '8'}, true},
                          {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, false}, {{'[', 'x'}, true}, {{'a', ' '}, false}};
    for (const Case& c : cases) {
        std::vector<u16> z = c.name;
        z.push_back(0);
        EXPECT_EQ(GrmCheckName(z.data()) != 0, c.bOk) << z.size();
    }
    EXPECT_EQ(GrmCheckName(nullptr), 0u);
}

TEST(GrmLexiconCalls, LexiconIsBuiltOnceAndStoredWithItsRecord)
{
    BuildEnv env;
    const u16 name[] = {'c', 'o', 'n', 't', 0};
    const u16 tom[] = {'k', 'i', 't', 'c', 'h', 'e', 'n', 0};
    std::vector<u16> longText(129, 'w');
    longText.push_back(0);
    env.script.states[std::string(128, 'w')] = {7};
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(GrmBeginLexicon(env.Grm(), name, 0), vqErr_Success);
        ASSERT_EQ(GrmAddLexiconItemW(env.Grm(), tom, 3), vqErr_Success);
        ASSERT_EQ(GrmAddLexiconItemW(env.Grm(), longText.data(), 4), vqErr_Success);
        ASSERT_EQ(GrmEndLexicon(env.Grm()), vqErr_Success);
        if (round == 0) {
            EXPECT_EQ(env.script.asked.size(), 2u);
        }
    }
    EXPECT_EQ(env.script.asked.size(), 2u) << "the unchanged lexicon was built again";
    EXPECT_EQ(env.script.asked[1], std::string(128, 'w'));
    EXPECT_TRUE(env.e.HasLine("GrmAddLexiconItemW: the length of pContent is 129, but we only process 128 string!"));
    const std::vector<u8> rec = env.Payload("cont.rsl");
    ASSERT_GE(rec.size(), 12u);
    const std::vector<u8> lex = env.Payload("cont");
    ASSERT_GE(lex.size(), 68u);
    EXPECT_EQ(std::vector<u8>(rec.begin() + 8, rec.begin() + 12), std::vector<u8>(lex.begin() + 56, lex.begin() + 60));
    EXPECT_EQ(GrmEndLexicon(env.Grm()), vqErr_InvCall);
}

}  // namespace

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n";
const std::string kEnd = "</scene>\n</ESRGrammar>\n";

// A lexicon without words (68 bytes) carrying the checksum nCrc.
std::vector<u8> BlankLexicon(u32 nCrc, u32 nModelType = 1)
{
    ByteBuilder b;
    b.U32Le(0).Zeros(40).U32Le(0).U32Le(68).U32Le(68).U32Le(nCrc).U32Le(8000).U32Le(nModelType);
    return b.Data();
}

struct NodeView {
    u8 i, next, alt, kind, end, join;
    u32 sid;
    bool named;
    u32 lexAt;
};
std::vector<NodeView> Nodes(const std::vector<u8>& g)
{
    std::vector<NodeView> out;
    if (g.size() < 24) return out;
    const u32 n = g[8] | g[9] << 8;
    for (u32 i = 0; i < n && 24 + 4 * n + 148 * (i + 1) <= g.size(); ++i) {
        const u8* p = g.data() + 24 + 4 * n + 148 * i;
        out.push_back({p[0], p[1], p[2], p[3], p[4], p[5], static_cast<u32>(p[8] | p[9] << 8 | p[10] << 16 | p[11] << 24),
                       p[12] != 0, static_cast<u32>(p[52] | p[53] << 8 | p[54] << 16 | p[55] << 24)});
    }
    return out;
}
u32 CrcAt(const std::vector<u8>& g, u32 nAt)
{
    return g[nAt + 56] | g[nAt + 57] << 8 | g[nAt + 58] << 16 | static_cast<u32>(g[nAt + 59]) << 24;
}

TEST(GrmNetwork, ASentenceEndingInsideALongerOne)
{
    BuildEnv env;
    env.script.states = {{"a", {1}}, {"b", {2}}};
    ASSERT_EQ(env.Build(kDecl + "{(a) (b)}:\"1\"\n{(a)}:\"2\"\n" + kEnd), vqErr_Success);
    const auto n = Nodes(env.Payload("s"));
    ASSERT_EQ(n.size(), 4u);
    // A ends sentence 2 and leads on to B; B ends sentence 1 and may be
    // left for the final node.
    EXPECT_EQ(n[0].next, 1);
    EXPECT_EQ(n[1].next, 2);
    EXPECT_EQ(n[1].alt, 0);
    EXPECT_EQ(n[1].end, 1);
    EXPECT_EQ(n[1].sid, 2u);
    EXPECT_EQ(n[2].next, 3);
    EXPECT_EQ(n[2].alt, 3);
    EXPECT_EQ(n[2].end, 1);
    EXPECT_EQ(n[2].sid, 1u);
    EXPECT_EQ(n[3].join, 1);
}

TEST(GrmNetwork, SharedFirstSlotHoldsTheSecondsAsAlternatives)
{
    BuildEnv env;
    env.script.states = {{"a", {1}}, {"b", {2}}, {"c", {3}}};
    ASSERT_EQ(env.Build(kDecl + "{(a) (b)}:\"1\"\n{(a) (c)}:\"2\"\n" + kEnd), vqErr_Success);
    const auto n = Nodes(env.Payload("s"));
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n[1].next, 2);
    EXPECT_EQ(n[1].end, 0);
    EXPECT_EQ(n[2].alt, 3);
    EXPECT_EQ(n[3].alt, 0);
    // The greater checksum comes first.
    const u32 nB = Sum({'b'}), nC = Sum({'c'});
    EXPECT_EQ(n[2].sid, nB > nC ? 1u : 2u);
    EXPECT_EQ(n[3].sid, nB > nC ? 2u : 1u);
}

TEST(GrmNetwork, TwoHundredFiftySixNodesAreSavedAndOneMoreIsRefused)
{
    for (int nSentences : {254, 255}) {
        SCOPED_TRACE(nSentences);
        BuildEnv env;
        std::string body;
        for (int i = 0; i < nSentences; ++i) {
            const std::string w = std::string("w").append(std::to_string(i));
            env.script.states[w] = {static_cast<u16>(i + 1)};
            body += "{(" + w + ")}\n";
        }
        const u32 rc = env.Build(kDecl + body + kEnd);
        if (nSentences == 254) {
            ASSERT_EQ(rc, vqErr_Success);
            EXPECT_EQ(Nodes(env.Payload("s")).size(), 256u);
        } else {
            EXPECT_EQ(rc, vqErr_Failed);
            EXPECT_TRUE(env.e.HasLine("GrmGrmGrammarBuild: Grammar node number is more than 256!"));
        }
    }
}

TEST(GrmNetwork, BandLexiconsAreEmbeddedAndCheckedByChecksum)
{
    struct Case {
        const char* name;
        std::vector<u8> fm;
        u32 nCode;
    };
    std::vector<u8> shortFM = BlankLexicon(kZetoFMCrc);
    shortFM.resize(60);
    const std::vector<Case> cases = {
        {"suited", BlankLexicon(kZetoFMCrc), vqErr_Success},
        {"other model type", BlankLexicon(kZetoFMCrc, 2), vqErr_InvResource},
        {"other checksum", BlankLexicon(0x1234), vqErr_InvResource},
        {"short", shortFM, vqErr_InvResource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildEnv env;
        env.script.states = {{"radio", {9}}};
        env.e.host.PutFile("vqFM.vrf", kores::WrapDataFile(c.fm, false, true));
        const u32 rc = env.Build(kDecl + "{(radio) [ZetoFM]}:\"4\"\n" + kEnd);
        EXPECT_EQ(rc, c.nCode);
        if (rc != vqErr_Success) {
            EXPECT_TRUE(env.e.HasLine("GrmGrmGrammarLoadZETOFMRes:vqFM.vrf is not suited!"));
            continue;
        }
        const std::vector<u8> g = env.Payload("s");
        const auto n = Nodes(g);
        ASSERT_EQ(n.size(), 4u);
        EXPECT_EQ(n[2].kind, 4);
        EXPECT_FALSE(n[2].named);
        EXPECT_EQ(n[2].sid, 4u);
        EXPECT_EQ(CrcAt(g, n[2].lexAt), kZetoFMCrc);
        EXPECT_EQ(std::vector<u8>(g.begin() + n[2].lexAt, g.begin() + n[2].lexAt + 68), c.fm);
    }
}

// The next-level and alternative links of a four-node number grammar's
// inner nodes D1 and D2 (node 3 is its final node).
struct NumbLinks {
    u8 d1Next, d1Alt, d2Next, d2Alt;
};

// A number grammar of four nodes, by hand: start, D1, D2, final; its two
// lexicons behind the nodes. Both inner nodes are number ends.
std::vector<u8> NumbGrammarOf(const NumbLinks& l, u32 nModelType = 1, u32 nD1Crc = 0xD1D1D1D1)
{
    const u32 M = 4, nD1 = 24 + 4 * M + 148 * M, nD2 = nD1 + 68;
    ByteBuilder b;
    b.U32Le(1).U32Le(24 + 4 * M).U32Le(M).U32Le(8000).U32Le(nModelType).U32Le(0).Zeros(4 * M);
    GrmNodeBytes(b, 0, 1, 0, 0, 0, 0, nD1, "", 0);
    GrmNodeBytes(b, 1, l.d1Next, l.d1Alt, 2, 1, 0, nD2, "", nD1Crc);
    GrmNodeBytes(b, 2, l.d2Next, l.d2Alt, 2, 1, 0, 0, "", 0xD2D2D2D2);
    GrmNodeBytes(b, 3, 0, 0, 0, 0, 1, 0, "", 0);
    b.Bytes(BlankLexicon(nD1Crc)).Bytes(BlankLexicon(0xD2D2D2D2));
    return b.Data();
}

// D1 (a number may end here or go on) leads to D2, which leads to the end.
std::vector<u8> NumbGrammar(u32 nModelType = 1, u32 nLinkToNodeOne = 2, u32 nD1Crc = 0xD1D1D1D1)
{
    return NumbGrammarOf({static_cast<u8>(nLinkToNodeOne), 0, 3, 3}, nModelType, nD1Crc);
}

TEST(GrmNetwork, NumberGrammarIsSplicedInPlaceOfItsReference)
{
    BuildEnv env;
    env.script.states = {{"call", {9}}};
    env.e.host.PutFile("vqNumb.vrf", kores::WrapDataFile(NumbGrammar(), false, true));
    ASSERT_EQ(env.Build(kDecl + "{(call) [ZetoNumb]}:\"3\"\n" + kEnd), vqErr_Success);
    const std::vector<u8> g = env.Payload("s");
    const auto n = Nodes(g);
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n[1].next, 2);
    // D1 in the reference's place, D2 over the old final slot, final at 4.
    EXPECT_EQ(n[2].kind, 2);
    EXPECT_FALSE(n[2].named);
    EXPECT_EQ(n[2].end, 1);
    EXPECT_EQ(n[2].sid, 3u);
    EXPECT_EQ(n[2].next, 3);
    EXPECT_EQ(n[2].alt, 0);
    EXPECT_EQ(n[3].i, 3);
    EXPECT_EQ(n[3].kind, 2);
    EXPECT_EQ(n[3].sid, 3u);
    EXPECT_EQ(n[3].next, 4);
    EXPECT_EQ(n[3].alt, 4);
    EXPECT_EQ(n[4].i, 4);
    EXPECT_EQ(n[4].join, 1);
    EXPECT_EQ(CrcAt(g, n[2].lexAt), 0xD1D1D1D1u);
    EXPECT_EQ(CrcAt(g, n[3].lexAt), 0xD2D2D2D2u);
    EXPECT_EQ(CrcAt(g, n[4].lexAt), kZetoSilCrc);
    EXPECT_EQ(n[0].lexAt, n[4].lexAt);

    struct Bad {
        const char* name;
        std::vector<u8> file;
    };
    std::vector<u8> cut = NumbGrammar();
    cut.resize(24 + 16 + 148 * 3);
    const std::vector<Bad> bad = {
        {"model type 2", NumbGrammar(2)},
        {"link to its node 1", NumbGrammar(1, 1)},
        {"cut inside its nodes", cut},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        BuildEnv e2;
        e2.script.states = {{"call", {9}}};
        e2.e.host.PutFile("vqNumb.vrf", kores::WrapDataFile(b.file, false, true));
        EXPECT_EQ(e2.Build(kDecl + "{(call) [ZetoNumb]}:\"3\"\n" + kEnd), vqErr_InvResource);
        EXPECT_TRUE(e2.e.HasLine("GrmGrmGrammarLoadZETONumbRes:vqNumb.vrf is not suited!"));
        EXPECT_FALSE(e2.e.host.HasFile("s"));
    }
}

// Two number slots in a row, with a number grammar whose two inner nodes
// both lead to its end: the node that follows the first splice is the
// second slot's D1, which must keep the join flag (byte 5) that the first
// splice gave it when the second splice writes D1 in its place.
TEST(GrmNetwork, AdjacentNumberSlotsKeepTheJoinOfTheSecond)
{
    BuildEnv env;
    env.script.states = {{"call", {9}}};
    env.e.host.PutFile("vqNumb.vrf", kores::WrapDataFile(NumbGrammarOf({3, 2, 3, 0}), false, true));
    ASSERT_EQ(env.Build(kDecl + "{(call) [ZetoNumb] [ZetoNumb]}:\"3\"\n" + kEnd), vqErr_Success);
    const std::vector<u8> g = env.Payload("s");
    // Base network: start, call, number 2, number 3 (sentence end), final 4.
    // Each splice adds M - 3 = 1 node: the first puts its D2 over the old
    // final slot (4), the second at 5; the final node moves to 6.
    struct Row {
        u8 i, next, alt, kind, end, join;
        u32 sid, crc;
    };
    const u32 nCall = Sum({'c', 'a', 'l', 'l'});
    const Row rows[] = {
        {0, 1, 0, 0, 0, 0, 0, kZetoSilCrc},
        {1, 2, 0, 1, 0, 0, 0, nCall},
        {2, 3, 4, 2, 1, 0, 0, 0xD1D1D1D1},   // first D1: not a sentence end of the scene
        {3, 6, 5, 2, 1, 1, 3, 0xD1D1D1D1},   // second D1: both nodes of the first number lead here
        {4, 3, 0, 2, 1, 0, 0, 0xD2D2D2D2},   // first D2, over the old final slot
        {5, 6, 0, 2, 1, 0, 3, 0xD2D2D2D2},   // second D2
        {6, 0, 0, 0, 0, 1, 0, kZetoSilCrc},  // final
    };
    const u32 N = 7;
    ASSERT_EQ(Nodes(g).size(), N);
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.i));
        const u8* p = g.data() + 24 + 4 * N + 148 * r.i;
        std::vector<u8> want = {r.i, r.next, r.alt, r.kind, r.end, r.join, 0, 0};
        const std::vector<u8> sid = Le32(r.sid);
        want.insert(want.end(), sid.begin(), sid.end());
        want.resize(12 + 40, 0);  // no name: every lexicon is embedded
        EXPECT_EQ(std::vector<u8>(p, p + want.size()), want);
        EXPECT_EQ(CrcAt(g, vqRdU32Le(p + 52)), r.crc);
    }
}

// A slot whose checksum equals that of a number lexicon: each node gets the
// lexicon it came with, and both are embedded. The slot's sentence comes
// first and last, so that either node may be the first to need its lexicon.
TEST(GrmNetwork, ASlotAndANumberLexiconWithOneChecksumKeepTheirOwnWords)
{
    const u32 nRing = Sum({'r', 'i', 'n', 'g'});
    for (const char* szScene : {"{(ring)}:\"1\"\n{(call) [ZetoNumb]}:\"3\"\n", "{(call) [ZetoNumb]}:\"3\"\n{(ring)}:\"1\"\n"}) {
        SCOPED_TRACE(szScene);
        BuildEnv env;
        env.script.states = {{"call", {9}}, {"ring", {7}}};
        env.e.host.PutFile("vqNumb.vrf", kores::WrapDataFile(NumbGrammar(1, 2, nRing), false, true));
        ASSERT_EQ(env.Build(kDecl + szScene + kEnd), vqErr_Success);
        const std::vector<u8> g = env.Payload("s");
        const auto n = Nodes(g);
        ASSERT_EQ(n.size(), 6u);  // start, call, ring, D1, D2, final
        const std::vector<u8> d1 = BlankLexicon(nRing);
        u32 nSlotAt = 0, nNumberAt = 0;
        for (const NodeView& v : n) {
            ASSERT_LE(v.lexAt + 68, g.size());
            const std::vector<u8> lex(g.begin() + v.lexAt, g.begin() + v.lexAt + 68);
            if (v.kind == 2 && CrcAt(g, v.lexAt) == nRing) {
                nNumberAt = v.lexAt;
                EXPECT_EQ(lex, d1);
            } else if (v.kind == 1 && CrcAt(g, v.lexAt) == nRing) {
                nSlotAt = v.lexAt;
                // The slot's lexicon holds "ring" and its state.
                const u32 nStatesAt = vqRdU32Le(g.data() + v.lexAt + 48);
                ASSERT_LT(v.lexAt + nStatesAt + 1, g.size());
                EXPECT_EQ(vqRdU16Le(g.data() + v.lexAt + nStatesAt), 7);
            }
        }
        EXPECT_NE(nSlotAt, 0u);
        EXPECT_NE(nNumberAt, 0u);
        EXPECT_NE(nSlotAt, nNumberAt);
    }
}

}  // namespace

namespace {

TEST(GrmBuildGrammar, BigEndianTextsStoreLittleEndianWords)
{
    BuildEnv env;
    env.script.states = {{"hi", {3}}};
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>\n<ESRGrammar>\n<list name=\"w\">\n"
                             "<word ID=\"1\" text=\"hi\"/>\n</list>\n</ESRGrammar>\n";
    std::vector<u8> text = {0xFE, 0xFF};
    for (char c : body) text.insert(text.end(), {0, static_cast<u8>(c)});
    text.insert(text.end(), {0, 0});
    ASSERT_EQ(GrmBuildGrammar(env.Grm(), text.data()), vqErr_Success);
    // The word list: id 1, then "hi" as little-endian units and a zero unit.
    const std::vector<u8> rec = env.Payload("w.rsl");
    ASSERT_EQ(rec.size(), 12u + 12u);
    EXPECT_EQ(std::vector<u8>(rec.begin() + 12, rec.end()), (std::vector<u8>{1, 0, 0, 0, 'h', 0, 'i', 0, 0, 0, 0, 0}));
    EXPECT_EQ(env.script.asked, std::vector<std::string>{"hi"});
}

TEST(GrmBuildGrammar, AStoredLexiconShorterThanItsHeaderIsBuiltAgain)
{
    BuildEnv env;
    ASSERT_EQ(env.Build(kV1), vqErr_Success);
    // A damaged "rooms" of 40 bytes, whose checksum field would lie past its end.
    std::vector<u8> cut = env.Payload("rooms");
    cut.resize(40);
    env.e.host.PutFile("rooms", kores::WrapDataFile(cut, false, true));
    const size_t nAsked = env.script.asked.size();
    ASSERT_EQ(env.Build(kV1), vqErr_Success);
    const std::vector<std::string> second(env.script.asked.begin() + static_cast<long>(nAsked), env.script.asked.end());
    EXPECT_EQ(std::count(second.begin(), second.end(), "kitchen"), 1);
    EXPECT_EQ(env.Payload("rooms").size(), 124u);
}

}  // namespace

#include "common/vqmem.h"
#include "vqesrkernel/esrsession.h"

namespace {

TEST(GrmBuildGrammar, AListChangedByAVoiceTagIsRebuiltAndLeavesTheSessionList)
{
    BuildEnv env;
    ASSERT_EQ(env.Build(kV1), vqErr_Success);
    // A session record of capacity 1 naming "rooms" as changed.
    auto* pSes = static_cast<u8*>(vqMalloc(EsrSys(env.e.pObj), 144));
    ASSERT_NE(pSes, nullptr);
    std::fill(pSes, pSes + 144, 0);
    const u32 aWords[][2] = {{kSesTagAt, 8000}, {kSesModelTypeAt, 1}, {kSesNameCountAt, 1}, {kSesNameCapacityAt, 1}};
    for (const auto& w : aWords) std::memcpy(pSes + w[0], &w[1], 4);
    const u16 rooms[] = {'r', 'o', 'o', 'm', 's', 0};
    std::memcpy(pSes + kSesNamesAt, rooms, sizeof(rooms));
    env.e.pObj->lpSession = pSes;
    const size_t nAsked = env.script.asked.size();
    ASSERT_EQ(env.Build(kV1), vqErr_Success);
    const std::vector<std::string> second(env.script.asked.begin() + static_cast<long>(nAsked), env.script.asked.end());
    EXPECT_EQ(std::count(second.begin(), second.end(), "kitchen"), 1);
    u32 nCount = 7;
    std::memcpy(&nCount, pSes + kSesNameCountAt, 4);
    EXPECT_EQ(nCount, 0u);
    // Unchanged and no longer listed: not built a third time.
    const size_t nAsked2 = env.script.asked.size();
    ASSERT_EQ(env.Build(kV1), vqErr_Success);
    const std::vector<std::string> third(env.script.asked.begin() + static_cast<long>(nAsked2), env.script.asked.end());
    EXPECT_EQ(std::count(third.begin(), third.end(), "kitchen"), 0);
}

}  // namespace
