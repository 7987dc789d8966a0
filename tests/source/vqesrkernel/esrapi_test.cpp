/*
 * Checks the engine's public calls through their return codes, the fields they leave in the engine
 * object and the messages the test host records. The parameter, lexicon and hand-table conversion
 * tests run on a BuildEngine, made anew for each row of a case table so that no row sees another's
 * state. The last two tests convert large batches over the built-in tables and compare them with
 * map files and with iconv. There ConvertEnv owns the engine and BatchCheck collects sequences
 * until a call's text is full, so its user has to flush the last partial batch.
 */
#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"
#include "buildengine.h"
#include "codepagefixture.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Texts of the log records of code 936 (success texts, blanks, failures).
std::vector<std::string> texts(const TestHost& host)
{
    // Keeps the host's order, so a caller can take the first text as the message and the last as
    // the closing blank.
    std::vector<std::string> out;
    for (const HostLogRecord& r : host.LogRecords())
        if (r.nCode == vqLogCode_Text) out.push_back(r.Text());
    return out;
}

// The 4-byte number records (code 2).
std::vector<u32> numbers(const TestHost& host)
{
    std::vector<u32> out;
    for (const HostLogRecord& r : host.LogRecords())
        if (r.nCode == 2 && r.data.size() == 4) {
            // The record's data is a plain byte vector, so the number is copied out instead of
            // being read through a cast pointer.
            u32 v = 0;
            std::memcpy(&v, r.data.data(), 4);
            out.push_back(v);
        }
    return out;
}

} // namespace

TEST(EsrSetParam, FollowsItsTable)
{
    struct Case {
        u32 id;
        i32 value;
        u32 rc;
        // At most one of the two member pointers is set; both are null for a parameter number the
        // engine does not know.
        u32 EsrObj::*field;       // u32 field, or null
        u8 EsrObj::*byteField;    // u8 field, or null
        // For a refused value this is what a new object already holds, such as 4 for Sensitivity
        // or 3000 for ResponseTimeout, which shows that the failure left the field alone.
        u32 stored;
        // Null where a refusal logs nothing but the closing blank.
        const char* text;         // success text or failure line
    };
    // Zero picks a default: 4 for parameter 1 and 0xFFFFFFFF for the two timeouts. AudioDiscard
    // comes in milliseconds and is stored as samples, eight to the millisecond: 125 gives 1000,
    // and 268435455 gives 2147483640, the last product that fits. The byte fields keep the low
    // eight bits, so 0x1FF is stored as 0xFF and 0x102 as 0x02.
    const std::vector<Case> cases = {
        {1, 0, 0, &EsrObj::Sensitivity, nullptr, 4, "EsrSetParam:Sensitivity Success!"},
        {1, 5, 0, &EsrObj::Sensitivity, nullptr, 5, "EsrSetParam:Sensitivity Success!"},
        {1, 6, 3, &EsrObj::Sensitivity, nullptr, 4, nullptr},
        {1, -1, 3, &EsrObj::Sensitivity, nullptr, 4, nullptr},
        {2, 0, 0, &EsrObj::ResponseTimeout, nullptr, 0xFFFFFFFFu, "EsrSetParam:ResponseTimeout Success!"},
        {2, 5000, 0, &EsrObj::ResponseTimeout, nullptr, 5000, "EsrSetParam:ResponseTimeout Success!"},
        {2, 999, 3, &EsrObj::ResponseTimeout, nullptr, 3000,
         "EsrSetParam: failed. Responsetimeout, parameter nVal=999, it is should be [1000,5000]\n\r\n"},
        {2, 5001, 3, &EsrObj::ResponseTimeout, nullptr, 3000,
         "EsrSetParam: failed. Responsetimeout, parameter nVal=5001, it is should be [1000,5000]\n\r\n"},
        {3, 0, 0, &EsrObj::SpeechTimeout, nullptr, 0xFFFFFFFFu, "EsrSetParam:SpeechTimeout Success!"},
        {3, 20000, 0, &EsrObj::SpeechTimeout, nullptr, 20000, "EsrSetParam:SpeechTimeout Success!"},
        {3, 20001, 3, &EsrObj::SpeechTimeout, nullptr, 4000,
         "EsrSetParam: failed. Speechtimeout,parameter nVal=20001, it is should be [1000,20000]\n\r\n"},
        {4, 0x12, 0, &EsrObj::SpeechNotify, nullptr, 0x12, "EsrSetParam:SpeechNotify Success!"},
        {5, 125, 0, &EsrObj::AudioDiscard, nullptr, 1000, "EsrSetParam:AudioDiscard Success!"},
        {5, 7, 0, &EsrObj::AudioDiscard, nullptr, 56, "EsrSetParam:AudioDiscard Success!"},
        {5, -1, 3, &EsrObj::AudioDiscard, nullptr, 0, nullptr},
        {5, 268435455, 0, &EsrObj::AudioDiscard, nullptr, 2147483640u, "EsrSetParam:AudioDiscard Success!"},
        {5, 268435456, 3, &EsrObj::AudioDiscard, nullptr, 0, nullptr},  // 2^31 samples do not fit an i32
        {6, 0x1FF, 0, nullptr, &EsrObj::EnhanceVAD, 0xFF, "EsrSetParam:EnhanceVAD Success!"},
        {7, 0x102, 0, nullptr, &EsrObj::DISABLEVAD, 0x02, "EsrSetParam:DISABLEVAD Success!"},
        {8, 1, 3, nullptr, nullptr, 0, "EsrSetParam: failed. parameter nParamID=8 is not support!\n\r\n"},
        {0, 1, 3, nullptr, nullptr, 0, "EsrSetParam: failed. parameter nParamID=0 is not support!\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value));
        BuildEngine e;
        // Drops what creating the object sent, so that the first message seen below is the call's
        // own lock.
        e.host.ClearMessages();
        EXPECT_EQ(EsrSetParam(e.pObj, c.id, c.value), c.rc);
        if (c.field != nullptr) {
            EXPECT_EQ(e.pObj->*c.field, c.stored);
        }
        if (c.byteField != nullptr) {
            EXPECT_EQ(e.pObj->*c.byteField, c.stored);
        }
        const std::vector<std::string> t = texts(e.host);
        // Stops here on an empty list, because back() below needs an element.
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.back(), " ");  // every path ends with the blank
        if (c.rc == 0) {
            ASSERT_EQ(t.size(), 2u);
            EXPECT_EQ(t[0], c.text);
            // The accepted value as logged: AudioDiscard in ms.
            const u32 logged = c.id == 5 ? static_cast<u32>(c.value) : c.stored;
            // Exactly one number is logged, and it is the value after defaults and narrowing:
            // parameter 1 with 0 logs 4, parameter 6 with 0x1FF logs 0xFF. Parameter 5 with 125
            // logs 125 although its field holds 1000.
            EXPECT_EQ(numbers(e.host), std::vector<u32>{logged});
        } else if (c.text != nullptr) {
            ASSERT_EQ(t.size(), 2u);
            EXPECT_EQ(t[0], c.text);
        } else {
            EXPECT_EQ(t.size(), 1u);
        }
        // One lock around the call, held by nothing afterwards.
        const std::vector<u32> ids = e.host.MessageIds();
        // With two messages or more, the front and the back are different records.
        ASSERT_GE(ids.size(), 2u);
        EXPECT_EQ(ids.front(), vqMsg_Lock);
        EXPECT_EQ(ids.back(), vqMsg_Unlock);
        EXPECT_EQ(e.host.LockDepth(), 0);
    }
    // Without an object there is no host to log to, so the return code is all that can be checked.
    EXPECT_EQ(EsrSetParam(nullptr, 1, 1), vqErr_InvArg);
}

TEST(EsrApi, VersionErrorNamesAndUserData)
{
    // Neither start value is a version number expected below, so a call that wrote nothing would
    // show.
    u8 major = 9, minor = 9;
    EXPECT_EQ(EsrGetVersion(&major, &minor), vqErr_Success);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(EsrGetVersion(nullptr, &minor), vqErr_InvArg);
    EXPECT_EQ(EsrGetVersion(&major, nullptr), vqErr_InvArg);
    EXPECT_STREQ(EsrGetErrorString(0), vqErrorString(0));
    // Codes 3 to 17 each have a text of their own; 18 is the first one past them.
    for (u32 code = 3; code <= 17; ++code) {
        SCOPED_TRACE(code);
        EXPECT_STRNE(EsrGetErrorString(code), "Unknown Error");
        EXPECT_STREQ(EsrGetErrorString(code), vqErrorString(code));
    }
    EXPECT_STREQ(EsrGetErrorString(18), "Unknown Error");

    // The word is the one every host callback receives: a host without a
    // message callback, so that nothing calls back while it is replaced.
    TestHost host;
    host.bMessage = false;
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    void* pInitial = EsrGetUserData(pObj);
    EXPECT_EQ(pInitial, record.pUserData);
    int marker = 0;
    EsrSetUserData(pObj, &marker);
    EXPECT_EQ(EsrGetUserData(pObj), &marker);
    EXPECT_EQ(EsrGetUserData(nullptr), nullptr);
    EsrSetUserData(pObj, pInitial);  // the host's callbacks need their own word back
    EsrDestroy(pObj);
}

// The refused calls come first and must leave no lexicon begun, or the valid begin after them
// would fail. LEX1 is still begun when the fixture destroys the object.
TEST(EsrLexiconCalls, SecondBeginGives11AndNullsAreRefused)
{
    BuildEngine e;
    EXPECT_EQ(EsrBeginLexicon(e.pObj, nullptr, 0), vqErr_InvArg);
    EXPECT_EQ(EsrAddLexiconItem(e.pObj, nullptr, 1), vqErr_InvArg);
    EXPECT_EQ(EsrBuildGrammar(e.pObj, nullptr), vqErr_InvArg);
    EXPECT_EQ(EsrBeginLexicon(e.pObj, U16Name("LEX1"), 0), vqErr_Success);
    EXPECT_EQ(EsrBeginLexicon(e.pObj, U16Name("LEX2"), 0), vqErr_InvCall);
    EXPECT_EQ(EsrBeginLexicon(nullptr, U16Name("LEX2"), 0), vqErr_InvArg);
}

// Conversion over hand-written tables (codepagefixture.h): GB 81 40 ->
// U+1000, Big5 81 41 -> U+20000 through the supplement.
TEST(EsrConvertAToU, Cases)
{
    struct Case {
        const char* what;
        std::string text;
        u16 enc;
        // Room in bytes, not in UTF-16 units.
        u32 cap;
        u32 rc;
        // On success the bytes written; when the buffer is too small, the bytes needed (6 for
        // "abc" with room for 4); after the other failures, the caller's value unchanged.
        u32 size;                 // *pnBufSize afterwards
        std::vector<u16> units;   // written on success
    };
    // F0 9F 98 80 is U+1F600; less 0x10000 that is 0xF600, whose upper bits 0x3D and lower ten
    // bits 0x200 give D83D DE00. C1 9B is dropped because it spells "[" in two bytes where one is
    // enough. The literal after it is split because "b" would otherwise be read as part of the hex
    // escape. The last two rows fix the longest accepted text at 256 bytes.
    const std::vector<Case> cases = {
        {"utf8 abc fits", "abc", 65001, 6, 0, 6, {'a', 'b', 'c'}},
        {"utf8 abc short", "abc", 65001, 4, 5, 6, {}},
        {"utf8 four bytes", "\xF0\x9F\x98\x80", 65001, 8, 0, 4, {0xD83D, 0xDE00}},
        {"utf8 three bytes", "\xE4\xB8\x80", 65001, 8, 0, 2, {0x4E00}},
        {"utf8 overlong dropped", "a\xC1\x9B" "b", 65001, 8, 0, 4, {'a', 'b'}},
        {"gb two bytes", "\x81\x40z", 936, 8, 0, 4, {0x1000, 'z'}},
        {"big5 supplement pair", "\x81\x41", 950, 8, 0, 4, {0xD840, 0xDC00}},
        {"other encoding", "abc", 1252, 8, 3, 8, {}},
        {"256 bytes", std::string(256, 'x'), 65001, 512, 0, 512, std::vector<u16>(256, 'x')},
        {"257 bytes", std::string(257, 'x'), 65001, 1024, 11, 1024, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves out the default "grm.vrf" so that the one with the code tables can be put in its
        // place before the first conversion.
        BuildEngine e(false);
        e.host.PutFile("grm.vrf", FullGrmVrf());
        // Larger than the biggest room passed (1024 bytes are 512 units), and filled with a marker
        // that shows which units were written.
        std::vector<u16> out(600, 0xEEEE);
        u32 size = c.cap;
        EXPECT_EQ(EsrConvertAToU(e.pObj, out.data(), &size, c.text.c_str(), c.enc), c.rc);
        EXPECT_EQ(size, c.size);
        if (c.rc == 0) {
            EXPECT_EQ(std::vector<u16>(out.begin(), out.begin() + c.units.size()), c.units);
            EXPECT_EQ(out[c.units.size()], 0xEEEE);  // no terminator added
        } else {
            EXPECT_EQ(out[0], 0xEEEE);
        }
    }
    // Any one null pointer is enough for a refusal, even with the other arguments valid.
    BuildEngine e;
    u16 out[4];
    u32 size = 8;
    EXPECT_EQ(EsrConvertAToU(e.pObj, nullptr, &size, "a", 65001), vqErr_InvArg);
    EXPECT_EQ(EsrConvertAToU(e.pObj, out, nullptr, "a", 65001), vqErr_InvArg);
    EXPECT_EQ(EsrConvertAToU(e.pObj, out, &size, nullptr, 65001), vqErr_InvArg);
}

// ---- EsrConvertAToU over the built-in tables, against glibc iconv.

#include "iconvmaps.h"

#include <iconv.h>

namespace {

// An engine object for builds whose host maps the built-in "grm.vrf" into
// memory, as a device host does, and switches logging off (a nonzero reply
// to the first log record), as a host that converts many strings would.
struct ConvertEnv {
    // The host is set up completely before the object is made, so the logging reply is in place
    // for the first log record, whenever that comes.
    ConvertEnv()
    {
        host.bMap = true;
        host.PutFile("grm.vrf", BuiltinGrmVrf());
        host.SetReply(vqMsg_LogData, 1);
        vqPCUserOS record = host.Record();
        EXPECT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    }
    ~ConvertEnv() { EsrDestroy(pObj); }
    // The UTF-16 units of szText, or {0xDEAD} when the call fails.
    std::vector<u16> Convert(const std::vector<u8>& text, u16 nEncoding)
    {
        // The copy supplies the terminator the call needs; a zero byte inside the text would end
        // it early.
        std::string z(text.begin(), text.end());
        // Enough for the longest accepted text, since 256 bytes give at most 256 units.
        std::vector<u16> out(300);
        u32 nSize = static_cast<u32>(2 * out.size());
        // 0xDEAD lies among the low surrogates, so no valid result consists of it alone and a
        // failed call cannot match an expected batch.
        if (EsrConvertAToU(pObj, out.data(), &nSize, z.c_str(), nEncoding) != vqErr_Success) return {0xDEAD};
        out.resize(nSize / 2);
        return out;
    }
    TestHost host;
    EsrObj* pObj = nullptr;
};

// Written out here so that the expected units do not come from the engine's own encoder. U+20000
// less 0x10000 is 0x10000, which gives D840 DC00. The code must not exceed 0x10FFFF.
void PutUtf16(std::vector<u16>& out, u32 u)
{
    if (u < 0x10000) {
        out.push_back(static_cast<u16>(u));
    } else {
        out.push_back(static_cast<u16>(0xD800 + ((u - 0x10000) >> 10)));
        out.push_back(static_cast<u16>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    }
}

// Converts whole batches of sequences and compares each batch with the
// code points expected; reports the first few differing batches.
struct BatchCheck {
    BatchCheck(ConvertEnv& e, u16 n) : env(e), nEncoding(n) {}
    ConvertEnv& env;
    u16 nEncoding;
    std::vector<u8> text;
    std::vector<u16> want;
    // nCodes counts single sequences, nBad whole batches.
    size_t nCodes = 0, nBad = 0;
    void Add(const std::vector<u8>& bytes, u32 nCode)
    {
        // Flushing before the sequence is added keeps it in one call and the text within the 256
        // bytes the call accepts: 128 two-byte codes or 64 four-byte ones.
        if (text.size() + bytes.size() > 256) Flush();
        text.insert(text.end(), bytes.begin(), bytes.end());
        // The decoder turns full-width letters and digits into ASCII, so the expected code is
        // folded as well.
        PutUtf16(want, FoldedCode(nCode));
        ++nCodes;
    }
    void Flush()
    {
        // Makes a flush with nothing collected harmless, and text[0] below valid.
        if (text.empty()) return;
        if (env.Convert(text, nEncoding) != want && ++nBad <= 3) {
            ADD_FAILURE() << nEncoding << ": the batch starting with bytes " << std::hex << int{text[0]} << " "
                          << int{text[1]} << " differs";
        }
        text.clear();
        want.clear();
    }
};

} // namespace

// Every two-byte code of the GBK and CP950 maps and every four-byte GB18030
// sequence of the Basic Multilingual Plane, 64 to 128 codes per call.
TEST(EsrConvertAToU, AgreesWithTheIconvMapsOfTheBuiltInTables)
{
    ConvertEnv env;
    for (const auto& [nEncoding, file] : {std::pair<u16, const char*>{936, "gbk.txt"}, {950, "cp950.txt"}}) {
        SCOPED_TRACE(file);
        const std::vector<MapRow> rows = ReadMap(file, false);
        // A missing or cut map file must fail here instead of passing with few codes compared.
        ASSERT_GT(rows.size(), 10000u);
        BatchCheck check{env, nEncoding};
        // A row's code holds the lead in its high byte: 0x8140 becomes 81 40. Codes below 0x100
        // are single bytes and are left out.
        for (const MapRow& r : rows)
            if (r.a >= 0x100) check.Add({static_cast<u8>(r.a >> 8), static_cast<u8>(r.a)}, r.b);
        check.Flush();
        EXPECT_EQ(check.nBad, 0u) << "of " << check.nCodes << " codes";
    }
    const std::vector<MapRow> ranges = ReadMap("gb18030.txt", true);
    ASSERT_GT(ranges.size(), 100u);
    // Page 936 takes the four-byte GB18030 forms too, next to its two-byte codes.
    BatchCheck check{env, 936};
    // A row is a run: r.a is its first four-byte index, r.b its length and r.c the code point of
    // the first index.
    for (const MapRow& r : ranges)
        for (u32 k = 0; k < r.b; ++k) check.Add(Gb18030Bytes(r.a + k), r.c + k);
    check.Flush();
    EXPECT_GT(check.nCodes, 39000u);
    EXPECT_EQ(check.nBad, 0u) << "of " << check.nCodes << " four-byte sequences";
    EXPECT_EQ(env.host.MapCalls(), 1u);  // the tables were read in place
}

// Every Unicode scalar value but 0, as iconv writes it in UTF-8 (one to four
// bytes) and reads it back as UTF-16, 64 code points per call.
TEST(EsrConvertAToU, AgreesWithIconvOnUtf8)
{
    // Names with an explicit byte order keep iconv from putting a byte order mark in front of the
    // output.
    iconv_t toUtf8 = iconv_open("UTF-8", "UTF-32LE");
    iconv_t toUtf16 = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(toUtf8, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(toUtf16, reinterpret_cast<iconv_t>(-1));
    auto run = [](iconv_t cd, const std::vector<u8>& in, size_t nOutRoom) {
        std::vector<u8> out(nOutRoom);
        char* pIn = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        char* pOut = reinterpret_cast<char*>(out.data());
        size_t nIn = in.size(), nOut = out.size();
        const size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        // nOut is the room left over, so the difference is what was written. An error or unread
        // input gives an empty result instead of a partial one.
        out.resize(r == static_cast<size_t>(-1) || nIn != 0 ? 0 : out.size() - nOut);
        return out;
    };
    ConvertEnv env;
    size_t nBad = 0, nBatches = 0;
    std::vector<u8> utf32;
    auto flush = [&] {
        const std::vector<u8> utf8 = run(toUtf8, utf32, 4 * utf32.size());
        const std::vector<u8> utf16 = run(toUtf16, utf8, 2 * utf32.size());
        ASSERT_EQ(utf8.empty(), false);
        // A full-width form is a single UTF-16 unit, so folding unit by unit is enough.
        std::vector<u16> want;
        for (size_t i = 0; i + 1 < utf16.size(); i += 2)
            want.push_back(static_cast<u16>(FoldedCode(static_cast<u32>(utf16[i] | utf16[i + 1] << 8))));
        ++nBatches;
        if (env.Convert(utf8, 65001) != want && ++nBad <= 3) {
            // Three bytes are enough to name the code point, as none exceeds 0x10FFFF.
            const u32 first = static_cast<u32>(utf32[0] | utf32[1] << 8 | utf32[2] << 16);
            ADD_FAILURE() << "the batch from U+" << std::hex << first << " differs";
        }
        utf32.clear();
    };
    // Starts at 1 because a zero byte would end the text.
    for (u32 u = 1; u <= 0x10FFFF; ++u) {
        // Surrogates are no scalar values and have no valid UTF-8 form.
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        for (int k = 0; k < 4; ++k) utf32.push_back(static_cast<u8>(u >> (8 * k)));
        // At most four UTF-8 bytes per code point keep 64 of them within the 256-byte limit.
        if (utf32.size() == 4 * 64) flush();
    }
    // 1112063 code points make 17375 full batches and leave 63 for this one.
    if (!utf32.empty()) flush();
    iconv_close(toUtf8);
    iconv_close(toUtf16);
    EXPECT_GT(nBatches, 17000u);
    EXPECT_EQ(nBad, 0u) << "of " << nBatches << " batches";
}
