/*
 * Checks what an engine sends its host when it logs, reports errors, locks, sleeps and yields, and
 * how it reacts to the replies. A reply of 0 accepts; a nonzero one counts as a refusal and
 * switches that service off, so replies are set up before the call under test and the order of
 * calls matters. A log record travels as two messages, header and then data, which the test host
 * joins again in LogRecords. The fixture starts an engine for each test and expects no messages
 * from the start, so a test can count from zero.
 */
#include "common/vqlog.h"

#include "common/vqerrorcode.h"
#include "common/vqmem.h"
#include "common/vquseroswrapper.h"
#include "support/checksumref.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

class LogTest : public testing::Test {
protected:
    void SetUp() override { Start(); }
    void Start()
    {
        ASSERT_EQ(host.Start(&pSys), vqErr_Success);
        EXPECT_TRUE(host.Messages().empty()) << "the start-up itself sends nothing";
    }
    void TearDown() override
    {
        // Runs after a failed start too, when pSys may still be null.
        if (pSys != nullptr) host.Stop(pSys);
    }
    // The data of the only record sent since the last clear, as text.
    std::string OnlyRecordText()
    {
        const std::vector<HostLogRecord> records = host.LogRecords();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? "<none>" : records[0].Text();
    }

    TestHost host;
    UserSystemState* pSys = nullptr;
};

} // namespace

TEST_F(LogTest, LineFormatting)
{
    struct Case {
        const char* name;
        // vqLog takes variable arguments, so each case wraps its whole call instead of listing a
        // format and values.
        std::function<void(UserSystemState*)> log;
        std::string line;  // as sent, newline included; "" = nothing sent
    };
    const std::string k600(600, 'a');
    // Two lengths meet here. 600 characters are cut to 512 and then get a newline, 513 in all; 511
    // characters with their own newline are exactly 512 and pass unchanged.
    const std::string k512(512, 'a');
    const Case kCases[] = {
        {"plain text gets a newline", [](UserSystemState* s) { vqLog(s, "Open files peak value : 3"); },
         "Open files peak value : 3\n"},
        {"a newline is not doubled", [](UserSystemState* s) { vqLog(s, "done\n"); }, "done\n"},
        {"empty format", [](UserSystemState* s) { vqLog(s, ""); }, "\n"},
        {"percent sign", [](UserSystemState* s) { vqLog(s, "100%% sure"); }, "100% sure\n"},
        // conversions
        {"signed decimal", [](UserSystemState* s) { vqLog(s, "%d|%d|%d", 42, -7, INT_MIN); },
         "42|-7|-2147483648\n"},
        {"unsigned decimal", [](UserSystemState* s) { vqLog(s, "%u", 4000000000u); }, "4000000000\n"},
        {"hex both cases", [](UserSystemState* s) { vqLog(s, "%x %X", 0xBEEFu, 0xBEEFu); }, "beef BEEF\n"},
        {"zero flag and width 4", [](UserSystemState* s) { vqLog(s, "%04x", 0x1Fu); }, "001f\n"},
        {"width without zero flag pads with zeros", [](UserSystemState* s) { vqLog(s, "%5u", 42u); },
         "00042\n"},
        {"width counts digits only", [](UserSystemState* s) { vqLog(s, "%2d", -5); }, "-05\n"},
        {"width below the digits", [](UserSystemState* s) { vqLog(s, "%2u", 12345u); }, "12345\n"},
        {"read position line", [](UserSystemState* s) { vqLog(s, "ReadPos 0x%08x", 0x3FCu); },
         "ReadPos 0x000003fc\n"},
        {"pointer", [](UserSystemState* s) { vqLog(s, "%p", reinterpret_cast<void*>(0x1234)); },
         "0x00001234\n"},
        {"pointer upper case", [](UserSystemState* s) { vqLog(s, "%P", reinterpret_cast<void*>(0xABCDEF)); },
         "0X00ABCDEF\n"},
        {"pointer wider than 8 digits", [](UserSystemState* s) { vqLog(s, "%p", reinterpret_cast<void*>(0x123456789Aull)); },
         "0x123456789a\n"},
        {"strings", [](UserSystemState* s) { vqLog(s, "Error! Can NOT find file: %s|%S", "grm.vrf", "x"); },
         "Error! Can NOT find file: grm.vrf|x\n"},
        {"null string", [](UserSystemState* s) { vqLog(s, "[%s]", static_cast<const char*>(nullptr)); },
         "[(null)]\n"},
        // lines that are dropped
        {"floating point drops the line", [](UserSystemState* s) { vqLog(s, "%f", 1.5); }, ""},
        {"unknown conversion drops the line", [](UserSystemState* s) { vqLog(s, "a %q b", 1); }, ""},
        {"percent at the end drops the line", [](UserSystemState* s) { vqLog(s, "100%"); }, ""},
        // the line's length
        {"cut at 512 characters", [&](UserSystemState* s) { vqLog(s, k600.c_str()); }, k512 + "\n"},
        {"long argument cut", [&](UserSystemState* s) { vqLog(s, "%s%s", k600.c_str(), "tail"); }, k512 + "\n"},
        {"exactly 512 with its newline", [&](UserSystemState* s) { vqLog(s, (k512.substr(1) + "\n").c_str()); },
         k512.substr(1) + "\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases share one engine, so the messages of the previous case have to go first.
        host.ClearMessages();
        c.log(pSys);
        const std::vector<HostLogRecord> records = host.LogRecords();
        if (c.line.empty()) {
            // A dropped line sends no message at all, neither a header nor the part in front of
            // the bad conversion.
            EXPECT_TRUE(host.Messages().empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Text(), c.line);
        EXPECT_EQ(records[0].nCode, vqLogCode_Text);
        EXPECT_EQ(records[0].nKind, vqLogKind_Platform);
    }
}

TEST_F(LogTest, RecordHeaderDescribesItsData)
{
    // The zero in the middle shows that the given size, and not a terminator, decides how much is
    // sent.
    static const u8 kData[] = {1, 2, 3, 250, 0, 7};
    vqLogData(pSys, kData, sizeof(kData), 4242, 5);
    const std::vector<HostMessage> messages = host.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].nMessage, vqMsg_LogData);
    // The header message carries its size in wParam, 36 bytes, just as the data message carries
    // the data's size.
    EXPECT_EQ(messages[0].wParam, 36u);
    EXPECT_EQ(messages[1].wParam, sizeof(kData));
    EXPECT_EQ(messages[1].lParam, reinterpret_cast<uintptr_t>(kData)) << "the data is sent in place";
    EXPECT_EQ(messages[0].pObject, pSys);
    u32 nSum = 0, nCount = 0;
    // The expected sum comes from the test support's reference and not from the code under test,
    // so an error in the engine's sum cannot hide itself.
    CheckSumReference(kData, &nSum, &nCount);
    const HostLogRecord r = host.LogRecords().at(0);
    EXPECT_EQ(r.nCheckSum, nSum);
    EXPECT_EQ(r.nCode, 4242u);
    EXPECT_EQ(r.nKind, 5u);
    EXPECT_EQ(r.nSize, sizeof(kData));
    EXPECT_EQ(r.data, std::vector<u8>(kData, kData + sizeof(kData)));
}

TEST_F(LogTest, ErrorReportsGoToTheLogAndAsErrorMessages)
{
    vqPrintError(pSys, "Error: %s...........not found!!", "grm.vrf");
    const std::string kLine = "Error: grm.vrf...........not found!!\n";
    const HostLogRecord r = host.LogRecords().at(0);
    EXPECT_EQ(r.nKind, vqLogKind_Error);
    EXPECT_EQ(r.nCode, vqLogCode_Text);
    // Unlike a vqLog line, whose record ends with the newline, this record includes the
    // terminating zero in its size.
    EXPECT_EQ(r.Text(), kLine + std::string(1, '\0')) << "the zero byte travels with the text";
    EXPECT_EQ(host.Errors(), std::vector<std::string>{kLine});
    // The record's header and data go out before the error message, so the log already holds the
    // text when the host is told of the error.
    EXPECT_EQ(host.MessageIds(), (std::vector<u32>{vqMsg_LogData, vqMsg_LogData, vqMsg_Error}));
}

TEST_F(LogTest, LogSwitchesOffWhenTheHostRefusesData)
{
    // the header's reply does not count, the data part's does
    host.QueueReplies(vqMsg_LogData, {7, 0, 0, 1});
    // The four replies serve two records. "first" gets 7 for its header, which is ignored, and 0
    // for its data; "second" gets 0 and then 1. That refusal arrives when the line has already
    // been sent, so "second" is still seen and only "third" is held back.
    vqLog(pSys, "first");
    vqLog(pSys, "second");
    vqLog(pSys, "third");
    EXPECT_EQ(host.LogLines(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(host.CountMessages(vqMsg_LogData), 4u);
    // error reports still reach the host, without their log record
    vqPrintError(pSys, "broken %d", 1);
    EXPECT_EQ(host.Errors(), std::vector<std::string>{"broken 1\n"});
    // Still 4: a refused log silences the record of an error report but not the report itself.
    EXPECT_EQ(host.CountMessages(vqMsg_LogData), 4u);
}

TEST_F(LogTest, LockSwitchesOffAfterARefusal)
{
    host.SetReply(vqMsg_Lock, 1);
    // With locking on, two allocations and two releases would send a pair of messages each. Here
    // the first lock is refused, so neither its unlock nor a later lock follows.
    vqFree(pSys, vqMalloc(pSys, 10));
    vqFree(pSys, vqMalloc(pSys, 10));
    EXPECT_EQ(host.MessageIds(), std::vector<u32>{vqMsg_Lock});
    EXPECT_EQ(host.LockDepth(), 0);
}

TEST_F(LogTest, UnlockRefusalAlsoEndsLocking)
{
    host.SetReply(vqMsg_Unlock, 3);
    // The first lock is granted and its unlock refused, so each message is seen once and the three
    // calls after it send none.
    vqFree(pSys, vqMalloc(pSys, 10));
    vqFree(pSys, vqMalloc(pSys, 10));
    EXPECT_EQ(host.MessageIds(), (std::vector<u32>{vqMsg_Lock, vqMsg_Unlock}));
}

TEST_F(LogTest, SleepAndYield)
{
    struct Case {
        const char* name;
        // Replies are used up in order. Once the list is empty the host accepts, which is why the
        // second case needs no sleep replies for its three sleeps.
        std::vector<u32> yieldReplies;
        std::vector<u32> sleepReplies;
        int nYields;                  // vqServiceYield calls
        std::vector<HostMessage> expected;  // nMessage and wParam only
    };
    const Case kCases[] = {
        {"host yields: no sleep", {0, 0}, {}, 2, {{nullptr, vqMsg_Yield, 0, 0}, {nullptr, vqMsg_Yield, 0, 0}}},
        {"refused yield turns into sleeping 1 ms", {5}, {}, 3,
         {{nullptr, vqMsg_Yield, 0, 0}, {nullptr, vqMsg_Sleep, 1, 0}, {nullptr, vqMsg_Sleep, 1, 0},
          {nullptr, vqMsg_Sleep, 1, 0}}},
        {"and a refused sleep ends it all", {5}, {2}, 3,
         {{nullptr, vqMsg_Yield, 0, 0}, {nullptr, vqMsg_Sleep, 1, 0}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost h;
        UserSystemState* s = nullptr;
        ASSERT_EQ(h.Start(&s), vqErr_Success);
        h.QueueReplies(vqMsg_Yield, c.yieldReplies);
        h.QueueReplies(vqMsg_Sleep, c.sleepReplies);
        // In the second case the first call sends two messages, the refused yield and at once a
        // sleep of 1 ms. The next two calls go straight to sleeping, which makes four messages
        // from three calls.
        for (int i = 0; i < c.nYields; i++) vqServiceYield(s);
        const std::vector<HostMessage> got = h.Messages();
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // count.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].nMessage, c.expected[i].nMessage) << i;
            EXPECT_EQ(got[i].wParam, c.expected[i].wParam) << i;
        }
        h.Stop(s);
    }
}

TEST_F(LogTest, SleepCarriesItsTimeUntilRefused)
{
    // The 9 answers the sleep of 30, which has been sent by then; only the sleep of 40 is
    // withheld.
    host.QueueReplies(vqMsg_Sleep, {0, 9});
    vqSleep(pSys, 20);
    vqSleep(pSys, 30);
    vqSleep(pSys, 40);
    const std::vector<HostMessage> got = host.Messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, 20u);
    EXPECT_EQ(got[1].wParam, 30u);
}

TEST_F(LogTest, SendMessageReturnsTheReply)
{
    host.SetReply(0x555, 42);
    // A message number unknown to the log, lock and sleep services passes through with both
    // parameters and the host's reply unchanged.
    EXPECT_EQ(vqSendMessage(pSys, 0x555, 1, 2), 42u);
    const HostMessage m = host.Messages().at(0);
    EXPECT_EQ(m.pObject, pSys);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 2u);
}

TEST(LogWithoutHost, NothingIsSentAndSendGivesOne)
{
    TestHost host;
    // Set before Start, because the four switches are already expected to be off when it returns.
    host.bMessage = false;
    UserSystemState* pSys = nullptr;
    ASSERT_EQ(host.Start(&pSys), vqErr_Success);
    // The OR is 0 only if each of the four switches is 0.
    EXPECT_EQ(pSys->bLogOn | pSys->bLockOn | pSys->bSleepOn | pSys->bYieldOn, 0u);
    // Without a callback the answer is 1, the same kind of nonzero reply that counts as a refusal
    // elsewhere.
    EXPECT_EQ(vqSendMessage(pSys, 0x555, 0, 0), 1u);
    vqLog(pSys, "nobody hears this");
    vqPrintError(pSys, "nor this");
    vqServiceYield(pSys);
    vqFree(pSys, vqMalloc(pSys, 8));
    EXPECT_TRUE(host.Messages().empty());
    // A plain TEST has no TearDown, so the engine is stopped here and its result checked on the
    // way.
    EXPECT_EQ(host.Stop(pSys), 1u) << "the end's reply without a message callback";
}

TEST_F(LogTest, BrokenInvariantsAreReportedNotFatal)
{
    EXPECT_TRUE(VQ_CHECK(pSys, true, "fine"));
    EXPECT_TRUE(host.Messages().empty());
    // VQ_CHECK hands back its condition, so calling code can leave early on false while the engine
    // goes on.
    EXPECT_FALSE(VQ_CHECK(pSys, false, "the thing holds"));
    const std::vector<std::string> asserts = host.Asserts();
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_NE(asserts[0].find("the thing holds"), std::string::npos);
    // The report names the source file of the check, so renaming this file means changing the
    // expected text.
    EXPECT_NE(asserts[0].find("vqlog_test.cpp"), std::string::npos);
}

TEST(VqNarrowName, AsciiPassesOthersBecomeQuestionMarks)
{
    // Eight bytes hold seven characters and the terminator, so the 13 characters of
    // "vqCMNParam.vrf" up to its last letter cannot fit and seven are kept.
    char aOut[8];
    vqNarrowName(U16Name("grm.vrf"), aOut, sizeof(aOut));
    EXPECT_STREQ(aOut, "grm.vrf");
    const u16 kWide[] = {'a', 0x4E2D, 'b', 0};
    vqNarrowName(kWide, aOut, sizeof(aOut));
    EXPECT_STREQ(aOut, "a?b");
    vqNarrowName(U16Name("vqCMNParam.vrf"), aOut, sizeof(aOut));
    EXPECT_STREQ(aOut, "vqCMNPa") << "cut to fit";
    // aOut still holds the previous name, so the empty result shows that a null name writes a
    // terminator instead of leaving the buffer alone.
    vqNarrowName(nullptr, aOut, sizeof(aOut));
    EXPECT_STREQ(aOut, "");
}
