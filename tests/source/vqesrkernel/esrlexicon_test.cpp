// Lexicons and grammars built through the public calls alone, end to end:
// the files they leave, what an unchanged lexicon writes (nothing), a voice
// tag that joins its word on the next build, and the log records of each
// call. Pronunciations come from a table of states per word text in place
// of the text front end; expected lexicons come from the slow reference
// builder (support/grmlexref.h), their checksums from the byte-wise
// reference (support/checksumref.h).

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/grmlexicon.h"
#include "vqesrkernel/vqesrapi.h"
#include "buildengine.h"
#include "esrresources.h"
#include "support/scriptedstates.h"
#include "support/checksumref.h"
#include "support/datafile.h"
#include "support/grmlexref.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {


// A full engine object of model type 1 (the three resources and "grm.vrf"
// on its host) whose grammar engine takes its pronunciations from a script.
struct FullEngine {
    FullEngine()
    {
        PutEngineResources(host, 1);
        host.PutFile("grm.vrf", BuildEngine::GrmVrf());
        vqPCUserOS record = host.Record();
        EXPECT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
        if (pObj == nullptr) return;
        pObj->pGrmEngine->pfnStates = &ScriptedStates::Source;
        pObj->pGrmEngine->pStatesUser = &script;
        script.states = {{"kitchen", {10, 11}}, {"hall", {12}}, {"open", {20}}, {"close", {30}}};
    }
    ~FullEngine() { EsrDestroy(pObj); }
    FullEngine(const FullEngine&) = delete;
    FullEngine& operator=(const FullEngine&) = delete;

    // Begin, one item per word, end: the first failing code, or 0.
    u32 BuildLexicon(const std::string& name, const std::vector<std::pair<std::string, u32>>& words)
    {
        u32 rc = EsrBeginLexicon(pObj, U16Name(name), 0);
        for (const auto& [text, id] : words)
            if (rc == vqErr_Success) rc = EsrAddLexiconItem(pObj, U16Name(text), id);
        return rc != vqErr_Success ? rc : EsrEndLexicon(pObj);
    }
    size_t Writes() const
    {
        size_t n = 0;
        for (const HostOpen& o : host.Opens()) n += o.nAccess == vqFileAccess_Write ? 1 : 0;
        return n;
    }
    u32 ChangedNames() const
    {
        u32 n = 0;
        std::memcpy(&n, pObj->lpSession + kSesNameCountAt, 4);
        return n;
    }

    TestHost host;
    ScriptedStates script;
    EsrObj* pObj = nullptr;
};

std::vector<u8> Utf16Bytes(const std::string& ascii)
{
    std::vector<u8> v;
    for (char c : ascii) v.insert(v.end(), {static_cast<u8>(c), 0});
    return v;
}

// The lexicon checksum: the name, then each word's text and its ID.
u32 LexCrc(const std::string& name, const std::vector<std::pair<std::string, u32>>& words)
{
    u32 nSum = 0, nCount = 0;
    CheckSumReference(Utf16Bytes(name), &nSum, &nCount);
    for (const auto& [text, id] : words) {
        CheckSumReference(Utf16Bytes(text), &nSum, &nCount);
        const u8 le[4] = {static_cast<u8>(id), static_cast<u8>(id >> 8), static_cast<u8>(id >> 16),
                          static_cast<u8>(id >> 24)};
        CheckSumReference(le, &nSum, &nCount);
    }
    return nSum;
}

const std::vector<std::pair<std::string, u32>> kRooms = {{"kitchen", 1}, {"hall", 2}};

} // namespace

TEST(EsrLexiconCalls, WriteTheLexiconAndItsRecordAndNothingWhenUnchanged)
{
    FullEngine e;
    ASSERT_EQ(e.BuildLexicon("rooms", kRooms), vqErr_Success);
    const RefLexicon ref = BuildRefLexicon({{1, {10, 11}, u"kitchen"}, {2, {12}, u"hall"}}, u"rooms",
                                           LexCrc("rooms", kRooms), 1, e.pObj->nModelStamp);
    EXPECT_EQ(e.host.GetFile("rooms"), BuildDataFile(ref.lexicon));
    EXPECT_EQ(e.host.GetFile("rooms.rsl"), BuildDataFile(ref.record));
    EXPECT_EQ(e.Writes(), 2u);

    // The same words again: no pronunciation asked, no file opened to write.
    const size_t nAsked = e.script.asked.size();
    ASSERT_EQ(e.BuildLexicon("rooms", kRooms), vqErr_Success);
    EXPECT_EQ(e.script.asked.size(), nAsked);
    EXPECT_EQ(e.Writes(), 2u);

    // Another ID is another lexicon: it is built and written again.
    const std::vector<std::pair<std::string, u32>> changed = {{"kitchen", 1}, {"hall", 3}};
    ASSERT_EQ(e.BuildLexicon("rooms", changed), vqErr_Success);
    EXPECT_EQ(e.Writes(), 4u);
    const RefLexicon ref2 = BuildRefLexicon({{1, {10, 11}, u"kitchen"}, {3, {12}, u"hall"}}, u"rooms",
                                            LexCrc("rooms", changed), 1, e.pObj->nModelStamp);
    EXPECT_EQ(e.host.GetFile("rooms"), BuildDataFile(ref2.lexicon));
}

// A stored lexicon of the same words built for another model (its stamp
// differs) is built again: its states are that model's. One built for no
// model in particular is built again too, and then carries this one's.
TEST(EsrLexiconCalls, BuildAgainALexiconStoredForAnotherModel)
{
    const struct {
        const char* name;
        bool bOther;  // the stored stamp: another model's, or 0
    } cases[] = {{"another model", true}, {"no model", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullEngine e;
        ASSERT_EQ(e.BuildLexicon("rooms", kRooms), vqErr_Success);
        const std::vector<u8> built = e.host.GetFile("rooms");
        std::vector<u8> payload(built.begin() + 28, built.end());
        vqWrU32Le(payload.data() + kLexModelStampAt, c.bOther ? e.pObj->nModelStamp + 1 : 0);
        e.host.PutFile("rooms", BuildDataFile(payload));
        const size_t nWrites = e.Writes();
        ASSERT_EQ(e.BuildLexicon("rooms", kRooms), vqErr_Success);
        EXPECT_EQ(e.Writes(), nWrites + 2);
        EXPECT_EQ(e.host.GetFile("rooms"), built);
    }
}

TEST(EsrLexiconCalls, AVoiceTagJoinsItsWordOnTheNextBuildAndTheMarkIsCleared)
{
    FullEngine e;
    ASSERT_EQ(e.BuildLexicon("rooms", kRooms), vqErr_Success);
    const u32 nCrc = LexCrc("rooms", kRooms);

    // A recognition result of two slots, kept as the tag "hall" of "rooms".
    EsrResultItem items[2] = {{0x30028, nullptr}, {41, nullptr}};  // states are the IDs' low 16 bits
    EsrResultSlot slots[2] = {{1, 0, 1, &items[0]}, {1, 0, 1, &items[1]}};
    const EsrResult result{1, 80, 2, slots};
    ASSERT_EQ(EsrAddVoiceTag(e.pObj, U16Name("rooms"), &result, U16Name("hall")), vqErr_Success);
    ASSERT_EQ(EsrSaveLexChangeToSession(e.pObj, U16Name("rooms")), vqErr_Success);
    EXPECT_EQ(e.ChangedNames(), 1u);

    // Unchanged words, but marked: built again with the tag's states under
    // the ID of "hall", the mark cleared.
    const size_t nWrites = e.Writes();
    ASSERT_EQ(e.BuildLexicon("rooms", kRooms), vqErr_Success);
    EXPECT_EQ(e.Writes(), nWrites + 2);
    const RefLexicon ref =
        BuildRefLexicon({{1, {10, 11}, u"kitchen"}, {2, {12}, u"hall"}, {2, {40, 41}, u"hall"}}, u"rooms", nCrc, 1,
                        e.pObj->nModelStamp);
    EXPECT_EQ(e.host.GetFile("rooms"), BuildDataFile(ref.lexicon));
    EXPECT_EQ(e.host.GetFile("rooms.rsl"), BuildDataFile(ref.record));
    EXPECT_EQ(e.ChangedNames(), 0u);

    // No longer marked: the next build of the same words writes nothing.
    ASSERT_EQ(e.BuildLexicon("rooms", kRooms), vqErr_Success);
    EXPECT_EQ(e.Writes(), nWrites + 2);

    // A tag of another lexicon does not reach this one.
    ASSERT_EQ(EsrAddVoiceTag(e.pObj, U16Name("other"), &result, U16Name("kitchen")), vqErr_Success);
    ASSERT_EQ(EsrSaveLexChangeToSession(e.pObj, U16Name("rooms")), vqErr_Success);
    ASSERT_EQ(e.BuildLexicon("rooms", kRooms), vqErr_Success);
    EXPECT_EQ(e.host.GetFile("rooms"), BuildDataFile(ref.lexicon));
}

// EsrBuildGrammar leaves exactly the files the grammar engine's own build
// leaves (their bytes are worked out by hand in the grammar build's tests).
TEST(EsrBuildGrammar, WritesWhatTheGrammarEngineWrites)
{
    const std::string gml =
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<list name=\"rooms\">\n"
        "<word ID=\"1\">kitchen</word>\n<word ID=\"2\" text=\"hall\"/>\n</list>\n<scene name=\"home\">\n"
        "<sentence ID=\"10\">\nopen`close\n<listref ref=\"rooms\"/>\n</sentence>\n</scene>\n</ESRGrammar>\n";
    const u8* pText = reinterpret_cast<const u8*>(gml.c_str());
    FullEngine pub, own;
    ASSERT_EQ(EsrBuildGrammar(pub.pObj, pText), vqErr_Success);
    ASSERT_EQ(GrmBuildGrammar(own.pObj->pGrmEngine, pText), vqErr_Success);
    for (const char* name : {"rooms", "rooms.rsl", "home"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(own.host.HasFile(name));
        EXPECT_EQ(pub.host.GetFile(name), own.host.GetFile(name));
    }
    EXPECT_EQ(pub.Writes(), own.Writes());
    EXPECT_EQ(pub.script.asked, own.script.asked);

    // Compiled again: the list is unchanged and not written; the scene is.
    const size_t nWrites = pub.Writes();
    ASSERT_EQ(EsrBuildGrammar(pub.pObj, pText), vqErr_Success);
    EXPECT_EQ(pub.Writes(), nWrites + 1);
    EXPECT_EQ(pub.host.Opens().back().name, "home");

    // A refused text: the grammar engine's code and the call's own line.
    const u8* pBad = reinterpret_cast<const u8*>("<ESRGrammar>\n<scene name=\"s\">\n");
    const u32 rcOwn = GrmBuildGrammar(own.pObj->pGrmEngine, pBad);
    EXPECT_NE(rcOwn, vqErr_Success);
    EXPECT_EQ(EsrBuildGrammar(pub.pObj, pBad), rcOwn);
    bool bLine = false;
    for (const std::string& l : pub.host.LogLines()) bLine = bLine || l == "EsrBuildGrammar: GrmBuildGrammar error!\r";
    EXPECT_TRUE(bLine);
}

namespace {

struct Rec {
    u32 nCode;
    std::vector<u8> data;
    bool operator==(const Rec&) const = default;
};

Rec Text(const std::string& s) { return {vqLogCode_Text, std::vector<u8>(s.begin(), s.end())}; }
Rec Number(u32 v) { return {2, {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)}}; }
Rec Wide(u32 nCode, const std::string& ascii) { return {nCode, Utf16Bytes(ascii)}; }

// The records of kind 0 (the calls' argument and success records), in order.
std::vector<Rec> CallRecords(const TestHost& host)
{
    std::vector<Rec> out;
    for (const HostLogRecord& r : host.LogRecords())
        if (r.nKind == 0) out.push_back({r.nCode, r.data});
    return out;
}

} // namespace

TEST(EsrLexiconCalls, LogTheirArgumentsAndSuccessAsRecords)
{
    FullEngine e;
    struct Case {
        const char* what;
        std::function<u32()> call;
        std::vector<Rec> records;
    };
    const std::string gml =
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n<sentence ID=\"1\">\nopen\n"
        "</sentence>\n</scene>\n</ESRGrammar>\n";
    const std::vector<Case> cases = {
        {"begin", [&] { return EsrBeginLexicon(e.pObj, U16Name("rooms"), 0); },
         {Wide(2009, "rooms"), Text("EsrBeginLexicon:Success!"), Text(" ")}},
        {"item", [&] { return EsrAddLexiconItem(e.pObj, U16Name("hall"), 0x01020304); },
         {Number(0x01020304), Wide(1200, "hall"), Text("EsrAddLexiconItem:Success!"), Text(" ")}},
        {"end", [&] { return EsrEndLexicon(e.pObj); }, {Text("EsrEndLexicon:Success!"), Text(" ")}},
        {"grammar", [&] { return EsrBuildGrammar(e.pObj, reinterpret_cast<const u8*>(gml.c_str())); },
         {Text("EsrBuildGrammar:Success!"), Text(" ")}},
        {"convert", [&] {
             u16 out[8];
             u32 n = sizeof(out);
             return EsrConvertAToU(e.pObj, out, &n, "ab", 65001);
         },
         {Text("ab"), Wide(1200, "ab"), Text("EsrConvertAToU:Success!"), Text(" ")}},
        {"user data", [&] {
             EsrSetUserData(e.pObj, EsrGetUserData(e.pObj));
             return vqErr_Success;
         },
         {Text("EsrSetUserData:Success!"), Text(" ")}},
        {"refused item", [&] { return EsrAddLexiconItem(e.pObj, U16Name("hall"), 1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.host.ClearMessages();
        EXPECT_EQ(c.call(), c.what == std::string("refused item") ? vqErr_InvCall : vqErr_Success);
        EXPECT_EQ(CallRecords(e.host), c.records);
    }
}

// Each code's name, as hosts print it.
TEST(EsrGetErrorString, NamesEveryCode)
{
    const std::vector<std::pair<u32, const char*>> names = {
        {0, "No Error"},           {1, "No Error"},          {3, "vqErr_InvArg"},        {4, "vqErr_BufferFull"},
        {5, "vqErr_Failed"},       {6, "vqErr_NotSupport"},  {7, "vqErr_OutOfMemory"},   {8, "vqErr_InvResource"},
        {9, "vqErr_NotFound"},     {10, "vqErr_InvGrmr"},    {11, "vqErr_InvCall"},      {12, "vqErr_SyntaxError"},
        {13, "vqErr_Reset"},       {14, "vqErr_Ended"},      {15, "vqErr_Idle"},         {16, "vqErr_CanNotSaveFile"},
        {17, "vqErr_InvName"},     {18, "Unknown Error"},    {0xFFFFFFFFu, "Unknown Error"},
    };
    for (const auto& [code, name] : names) EXPECT_STREQ(EsrGetErrorString(code), name) << code;
}
