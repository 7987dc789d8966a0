/*
 * Runs the voice-tag and lexicon-change calls of an engine object and compares the files they
 * leave on a test host byte for byte. A test creates an Engine, puts a stored file on its host
 * where one is needed, makes the call and reads the file back. The wanted bytes come from
 * ByteBuilder directly or through TagRecord and TagFile, and BuildDataFile turns them into the
 * stored form. Refusals are driven by tables that pair bad arguments with a return code; the
 * voice-tag ones also check that no file appears. The session file is read after the engine is
 * destroyed.
 */
#include "common/vqerrorcode.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/vqesrapi.h"
#include "esrresources.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A full engine object of model type 1 over a test host.
struct Engine {
    // Members are destroyed after the destructor's body, so the host is still alive while
    // EsrDestroy runs.
    TestHost host;
    EsrObj* pObj = nullptr;
    explicit Engine(u32 nType = 1)
    {
        // The resources are put on the host before EsrCreate, which has no other source for them
        // here.
        PutEngineResources(host, nType);
        vqPCUserOS record = host.Record();
        // ASSERT_EQ returns from the function and cannot be used in a constructor, so a failed
        // creation is recorded and the test carries on.
        EXPECT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
    }
    // pObj may be null here: a test that destroys the object itself sets the pointer to null
    // first.
    ~Engine() { EsrDestroy(pObj); }
};

// A best result whose slot i holds one item of ID ids[i].
struct Result {
    // slots points into items and result points into slots, so a copied Result would still refer
    // to the vectors of its source.
    std::vector<EsrResultItem> items;
    std::vector<EsrResultSlot> slots;
    EsrResult result{};
    explicit Result(const std::vector<u32>& ids)
    {
        items.reserve(ids.size());
        for (u32 id : ids) items.push_back(EsrResultItem{id, nullptr});
        // Addresses are taken after the last push_back, because a vector that grows may move its
        // elements.
        for (size_t i = 0; i < ids.size(); ++i) slots.push_back(EsrResultSlot{1, 0, 1, &items[i]});
        result = EsrResult{7, 90, static_cast<u32>(slots.size()), slots.data()};
    }
};

// A voice-tag record laid out by hand: lexicon name in 20 bytes, tag in
// 258 bytes, the state count, the states, zeros up to a multiple of 4.
std::vector<u8> TagRecord(const std::string& lex, const std::u16string& tag, const std::vector<u16>& states)
{
    ByteBuilder b;
    for (char c : lex) b.U16Le(static_cast<u16>(c));
    // LEX1 takes 8 bytes and leaves 12 zeros. A name of more than 10 characters would make the
    // unsigned subtraction wrap.
    b.Zeros(20 - 2 * lex.size());
    for (char16_t c : tag) b.U16Le(static_cast<u16>(c));
    // A tag of 128 characters fills 256 bytes, which still leaves one zero unit after it.
    b.Zeros(258 - 2 * tag.size());
    // The fixed part ends with this count at 20 + 258 + 2 = 280 bytes. One state makes 282, padded
    // to 284; two make 284 with no padding.
    b.U16Le(static_cast<u16>(states.size()));
    for (u16 s : states) b.U16Le(s);
    while (b.Size() % 4 != 0) b.U8(0);
    return b.Data();
}

// Lays out a whole voice-tag payload: four 32-bit words (8000, the model type, the record count,
// the total size with these 16 bytes) and then the records back to back. The records must already
// be padded, since nothing is added between them.
std::vector<u8> TagFile(u32 nType, const std::vector<std::vector<u8>>& records)
{
    size_t nTotal = 16;
    for (const auto& r : records) nTotal += r.size();
    ByteBuilder b;
    b.U32Le(8000).U32Le(nType).U32Le(static_cast<u32>(records.size())).U32Le(static_cast<u32>(nTotal));
    for (const auto& r : records) b.Bytes(r);
    return b.Data();
}

} // namespace

// The wanted file is spelled out field by field, so this test does not depend on TagRecord and
// TagFile being right.
TEST(EsrAddVoiceTag, WritesANewFileByteForByte)
{
    Engine e;
    Result r({0x10005, 9, 12});  // only the low 16 bits of an ID are a state
    // The U16Name temporaries live until the end of the full expression, so their pointers stay
    // valid for the whole call.
    ASSERT_EQ(EsrAddVoiceTag(e.pObj, U16Name("LEX1"), &r.result, U16Name("ab")), vqErr_Success);

    // 16 + (280 + 3 x 2 rounded up to 4 = 288) = 304 bytes.
    ByteBuilder want;
    want.U32Le(8000).U32Le(1).U32Le(1).U32Le(304);
    want.U16Le('L').U16Le('E').U16Le('X').U16Le('1').Zeros(12);
    want.U16Le('a').U16Le('b').Zeros(254);
    // The count 3 comes first, then the states; 0x10005 is stored as 5.
    want.U16Le(3).U16Le(5).U16Le(9).U16Le(12).Zeros(2);
    ASSERT_EQ(want.Size(), 304u);
    EXPECT_EQ(e.host.GetFile("vqEsrVoiceTag"), BuildDataFile(want.Data()));
    // The last file opened during the call must have been opened as user data.
    EXPECT_EQ(e.host.Opens().back().nDataType, vqDataType_UserData);
}

// A slot that repeats the state of the slot before it (the search left the
// state and came back) adds no state; a state that comes back later does.
TEST(EsrAddVoiceTag, MergesAStateRepeatedInTheNextSlot)
{
    Engine e;
    // 0x10009 and the 9 after it differ as item IDs but share their low 16 bits, so the repeat is
    // judged on the state and not on the ID.
    Result r({5, 5, 9, 5, 0x10009, 9, 12});  // states 5 5 9 5 9 9 12
    ASSERT_EQ(EsrAddVoiceTag(e.pObj, U16Name("LEX1"), &r.result, U16Name("ab")), vqErr_Success);
    // 16 + (280 + 5 x 2 = 290, rounded up to 292) = 308 bytes.
    ByteBuilder want;
    want.U32Le(8000).U32Le(1).U32Le(1).U32Le(308);
    want.U16Le('L').U16Le('E').U16Le('X').U16Le('1').Zeros(12);
    want.U16Le('a').U16Le('b').Zeros(254);
    // The first 5 is the count and the second is the first state. The runs 5 5 and 9 9 shrink to
    // one state each, while the 5 and the 9 that come back after another state are kept.
    want.U16Le(5).U16Le(5).U16Le(9).U16Le(5).U16Le(9).U16Le(12).Zeros(2);
    ASSERT_EQ(want.Size(), 308u);
    EXPECT_EQ(e.host.GetFile("vqEsrVoiceTag"), BuildDataFile(want.Data()));
}

TEST(EsrAddVoiceTag, ATagWithTheSameNamesReplacesTheFirst)
{
    Engine e;
    const std::vector<u8> first = TagRecord("LEX1", u"ab", {7});
    // This record shares the tag with the first one, and the third shares the lexicon. Both must
    // survive, because a record is replaced when both names match. It also has no states, so it is
    // a valid record of exactly 280 bytes.
    const std::vector<u8> other = TagRecord("LEX2", u"ab", {});
    const std::vector<u8> third = TagRecord("LEX1", u"abc", {1, 2});
    e.host.PutFile("vqEsrVoiceTag", BuildDataFile(TagFile(1, {first, other, third})));
    Result r({4, 3, 2});
    ASSERT_EQ(EsrAddVoiceTag(e.pObj, U16Name("LEX1"), &r.result, U16Name("ab")), vqErr_Success);
    const std::vector<u8> added = TagRecord("LEX1", u"ab", {4, 3, 2});
    // The old record is taken out and the new one goes to the end, so the two records that stay
    // move up.
    EXPECT_EQ(e.host.GetFile("vqEsrVoiceTag"), BuildDataFile(TagFile(1, {other, third, added})));

    // A new pair of names is appended.
    Result r2({8});
    ASSERT_EQ(EsrAddVoiceTag(e.pObj, U16Name("LEX2"), &r2.result, U16Name("b")), vqErr_Success);
    EXPECT_EQ(e.host.GetFile("vqEsrVoiceTag"),
              BuildDataFile(TagFile(1, {other, third, added, TagRecord("LEX2", u"b", {8})})));
}

// A stored file of another model type, or one whose counts disagree with
// its size, is replaced by a file of the new tag alone; nothing is read
// past its end (run under the sanitizers).
TEST(EsrAddVoiceTag, ReplacesAForeignOrDamagedFile)
{
    // Three states make a record of 288 bytes, so the intact file has 304 bytes, a count of 1 and
    // a total of 304.
    const std::vector<u8> rec = TagRecord("LEX1", u"zz", {1, 2, 3});
    // Overwrites one little-endian 32-bit word of the intact file: offset 0 holds 8000, 8 the
    // record count and 12 the total size.
    auto patched = [&](size_t at, u32 v) {
        std::vector<u8> f = TagFile(1, {rec});
        for (int k = 0; k < 4; ++k) f[at + k] = static_cast<u8>(v >> (8 * k));
        return f;
    };
    struct Case {
        const char* what;
        std::vector<u8> payload;
    };
    // The truncated file also gets its total set to 200, so header and size agree and the fault
    // shows in the record alone: 184 bytes are left where at least 280 are needed. In the next
    // case the low byte of the state count at offset 294 becomes 255, which asks for 280 + 510
    // bytes. The last payload stops after 8 bytes, with a matching rate and type but no count or
    // total.
    const std::vector<Case> cases = {
        {"other model", TagFile(2, {rec})},
        {"other rate", patched(0, 16000)},
        {"count too large", patched(8, 2)},
        {"count zero with a record", patched(8, 0)},
        {"total too large", patched(12, 400)},
        {"total too small", patched(12, 20)},
        {"truncated record", [&] { auto f = TagFile(1, {rec}); f.resize(200); f[12] = 200; f[13] = 0; return f; }()},
        {"state count beyond the end", [&] { auto f = TagFile(1, {rec}); f[16 + 278] = 0xFF; return f; }()},
        {"header only, short", std::vector<u8>{0x40, 0x1F, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        // BuildDataFile wraps the payload after it was damaged, so the disagreement lies inside
        // the payload.
        e.host.PutFile("vqEsrVoiceTag", BuildDataFile(c.payload));
        Result r({6});
        ASSERT_EQ(EsrAddVoiceTag(e.pObj, U16Name("LEX1"), &r.result, U16Name("t")), vqErr_Success);
        // The old record zz is gone even where its own bytes were intact and the header alone was
        // wrong.
        EXPECT_EQ(e.host.GetFile("vqEsrVoiceTag"), BuildDataFile(TagFile(1, {TagRecord("LEX1", u"t", {6})})));
    }
}

TEST(EsrAddVoiceTag, CutsTheTagNameTo128Characters)
{
    Engine e;
    Result r({1});
    // One character over the limit: the call succeeds and stores 128 of the 129.
    const std::string longTag(129, 'q');
    ASSERT_EQ(EsrAddVoiceTag(e.pObj, U16Name("LEX1"), &r.result, U16Name(longTag)), vqErr_Success);
    const std::u16string kept(128, u'q');
    EXPECT_EQ(e.host.GetFile("vqEsrVoiceTag"), BuildDataFile(TagFile(1, {TagRecord("LEX1", kept, {1})})));
}

TEST(EsrAddVoiceTag, RefusedArgumentsWriteNothing)
{
    Engine e;
    Result good({1, 2});
    Result empty({1, 2});
    // The slot count stays 2 and the first slot is good, so the check has to look past the first
    // slot.
    empty.slots[1].nItemNum = 0;  // a slot without items
    struct Case {
        const char* what;
        EsrObj* pObj;
        const u16* lex;
        const EsrResult* res;
        const u16* tag;
        u32 rc;
    };
    // The table below keeps the pointers these objects convert to, so they are named locals that
    // outlive it.
    const U16Name lex("LEX1"), tag("t"), bad("LEX-1"), longName("ABCDEFGHI");
    // A zeroed EsrObj is a non-null pointer to something that was never created, which gives
    // vqErr_InvCall and not vqErr_InvArg.
    EsrObj stale{};
    const std::vector<Case> cases = {
        {"null object", nullptr, lex, &good.result, tag, vqErr_InvArg},
        {"not an object", &stale, lex, &good.result, tag, vqErr_InvCall},
        {"null lexicon", e.pObj, nullptr, &good.result, tag, vqErr_InvArg},
        {"null result", e.pObj, lex, nullptr, tag, vqErr_InvArg},
        {"null tag", e.pObj, lex, &good.result, nullptr, vqErr_InvArg},
        {"slot without items", e.pObj, lex, &empty.result, tag, vqErr_InvArg},
        {"invalid lexicon name", e.pObj, bad, &good.result, tag, vqErr_InvName},
        {"nine characters", e.pObj, longName, &good.result, tag, vqErr_InvName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EsrAddVoiceTag(c.pObj, c.lex, c.res, c.tag), c.rc);
        // The cases share one engine and host, so a file written by an earlier case would show up
        // here as well.
        EXPECT_FALSE(e.host.HasFile("vqEsrVoiceTag"));
    }
}

TEST(EsrAddVoiceTag, AFailedSaveGives16)
{
    Engine e;
    e.host.bWrite = true;
    Result r({1});
    // The failures are switched on after the engine was created, so they meet the save and not the
    // creation.
    e.host.FailFileCalls(0, 1000);
    EXPECT_EQ(EsrAddVoiceTag(e.pObj, U16Name("LEX1"), &r.result, U16Name("t")), vqErr_CanNotSaveFile);
    // Switched off before the destructor calls EsrDestroy on the same host.
    e.host.FailFileCalls(0, 0);
}

TEST(EsrSaveLexChangeToSession, MarksStoredLexiconsOnly)
{
    Engine e;
    const std::vector<u8> lexicon = {0, 0, 0, 0, 1, 2, 3, 4};  // a stored lexicon begins with 0
    // Differs from the lexicon in its first byte alone, which is what makes it count as a grammar.
    const std::vector<u8> grammar = {1, 0, 0, 0, 1, 2, 3, 4};
    for (const char* name : {"LEXA", "LEXB", "LEXC"}) e.host.PutFile(name, BuildDataFile(lexicon));
    e.host.PutFile("GRMA", BuildDataFile(grammar));
    EXPECT_EQ(EsrSaveLexChangeToSession(e.pObj, U16Name("LEXA")), vqErr_Success);
    EXPECT_EQ(EsrSaveLexChangeToSession(e.pObj, U16Name("GRMA")), vqErr_Success);  // a grammar: unchanged
    EXPECT_EQ(EsrSaveLexChangeToSession(e.pObj, U16Name("NONE")), vqErr_Success);  // not stored: unchanged
    EXPECT_EQ(EsrSaveLexChangeToSession(e.pObj, U16Name("LEXB")), vqErr_Success);
    EXPECT_EQ(EsrSaveLexChangeToSession(e.pObj, U16Name("LEXA")), vqErr_Success);  // marked already
    EXPECT_EQ(EsrSaveLexChangeToSession(e.pObj, U16Name("LEXC")), vqErr_Success);
    // The session file is compared after the object is destroyed. pObj is then set to null so that
    // the destructor of Engine does not destroy it a second time.
    EsrDestroy(e.pObj);
    e.pObj = nullptr;

    // 124 + 3 x 20 = 184 bytes: three names, capacity 3.
    std::vector<u8> want = FreshSessionPayload(1);
    // The first 116 bytes of a fresh session stay as they are. The two words added next end at
    // 124, and each name takes 8 bytes of characters and 12 zeros.
    want.resize(116);
    ByteBuilder tail;
    tail.U32Le(3).U32Le(3);
    for (const char* name : {"LEXA", "LEXB", "LEXC"}) {
        for (const char* p = name; *p != 0; ++p) tail.U16Le(static_cast<u16>(*p));
        tail.Zeros(12);
    }
    want.insert(want.end(), tail.Data().begin(), tail.Data().end());
    ASSERT_EQ(want.size(), 184u);
    EXPECT_EQ(e.host.GetFile("vqEsrSes"), BuildDataFile(want));
}

TEST(EsrSaveLexChangeToSession, Refusals)
{
    Engine e;
    EsrObj* pBuild = nullptr;
    // The build object gets a host of its own, and is destroyed at the end of the test while that
    // host still exists.
    TestHost buildHost;
    vqPCUserOS record = buildHost.Record();
    ASSERT_EQ(EsrCreateForBuild(&pBuild, &record), vqErr_Success);
    EsrObj stale{};
    struct Case {
        const char* what;
        EsrObj* pObj;
        const char* name;  // null: a null name
        u32 rc;
    };
    const std::vector<Case> cases = {
        {"null object", nullptr, "LEXA", vqErr_InvArg},
        {"not an object", &stale, "LEXA", vqErr_InvCall},
        {"null name", e.pObj, nullptr, vqErr_InvArg},
        {"empty name", e.pObj, "", vqErr_InvName},
        {"nine characters", e.pObj, "ABCDEFGHI", vqErr_InvName},
        {"invalid character", e.pObj, "LE X", vqErr_InvName},
        {"no session", pBuild, "LEXA", vqErr_InvCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null name is passed directly, because U16Name is built from a string.
        if (c.name == nullptr) {
            EXPECT_EQ(EsrSaveLexChangeToSession(c.pObj, nullptr), c.rc);
        } else {
            EXPECT_EQ(EsrSaveLexChangeToSession(c.pObj, U16Name(c.name)), c.rc);
        }
    }
    EsrDestroy(pBuild);
}

// Each refusal, in the order the checks run, leaves the object as it was
// and writes no file.
TEST(EsrMakeVoicetag, ChecksItsArgumentsInOrder)
{
    const std::vector<i16> samples(800, 0);
    struct Case {
        const char* what;
        u32 nType;
        u32 EsrObj::*pBusy;  // a flag set while the call runs, or null
        const char* lex;     // null: a null name
        const char* tag;
        bool bSamples;
        u32 rc;
        const char* line;
    };
    // Several rows break more than one rule to prove the order. The PE row passes nulls and still
    // gives 5, the busy rows pass empty names and still give 11, and the empty-tag row has the
    // invalid lexicon name LE X and still gives 3 instead of 17.
    const std::vector<Case> cases = {
        {"PE model first", 2, nullptr, nullptr, nullptr, false, 5,
         "EsrMakeVoicetag: Use PE resoure, can't make voicetag!\n\r\n"},
        {"null lexicon", 1, nullptr, nullptr, "t", true, 3, "EsrMakeVoicetag: exist param is null!\n\r\n"},
        {"null samples", 1, nullptr, "LEX1", "t", false, 3, "EsrMakeVoicetag: exist param is null!\n\r\n"},
        {"loop running", 1, &EsrObj::bRunSerive, "", "", true, 11,
         "EsrMakeVoicetag: failed! EsrRunSerive or EsrRunSeriveStep is running!\r\n"},
        {"step mode", 1, &EsrObj::bStepMode, "", "", true, 11,
         "EsrMakeVoicetag: failed! EsrRunSerive or EsrRunSeriveStep is running!\r\n"},
        {"append call running the recogniser", 1, &EsrObj::bAppendRuns, "", "", true, 11,
         "EsrMakeVoicetag: failed! EsrRunSerive or EsrRunSeriveStep is running!\r\n"},
        {"empty lexicon", 1, nullptr, "", "t", true, 17,
         "EsrMakeVoicetag: lpLexName is blank string or more than 8 char!\n\r\n"},
        {"nine characters", 1, nullptr, "ABCDEFGHI", "t", true, 17,
         "EsrMakeVoicetag: lpLexName is blank string or more than 8 char!\n\r\n"},
        {"empty tag", 1, nullptr, "LE X", "", true, 3, "EsrMakeVoicetag: lpVTName is blank string !\n\r\n"},
        {"invalid lexicon", 1, nullptr, "LE X", "t", true, 17, "EsrMakeVoicetag: lpLexName isn't valid!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e(c.nType);
        if (c.pBusy != nullptr) e.pObj->*c.pBusy = 0xFFFFFFFFu;
        // The copy is taken after the busy flag is set, so the flag is part of the state that must
        // not change. It covers the bytes of EsrObj itself, not what its pointers lead to.
        const std::vector<u8> before(reinterpret_cast<const u8*>(e.pObj),
                                     reinterpret_cast<const u8*>(e.pObj) + sizeof(EsrObj));
        // Drops the messages of the engine's creation, so a match below comes from the call.
        e.host.ClearMessages();
        const U16Name lex(c.lex == nullptr ? "" : c.lex), tag(c.tag == nullptr ? "" : c.tag);
        const u32 rc = EsrMakeVoicetag(e.pObj, c.lex == nullptr ? nullptr : lex.Get(),
                                       c.tag == nullptr ? nullptr : tag.Get(), c.bSamples ? samples.data() : nullptr,
                                       static_cast<u32>(samples.size()));
        EXPECT_EQ(rc, c.rc);
        // The wanted line may stand anywhere among the log records of the call.
        bool bFound = false;
        for (const HostLogRecord& r : e.host.LogRecords()) bFound = bFound || r.Text() == c.line;
        EXPECT_TRUE(bFound);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), reinterpret_cast<const u8*>(e.pObj)));
        // The flag is cleared so that EsrDestroy meets an object that is not marked as running.
        if (c.pBusy != nullptr) e.pObj->*c.pBusy = 0;
        EXPECT_FALSE(e.host.HasFile("vqEsrVoiceTag"));
    }
}
