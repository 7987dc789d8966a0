/*
 * Drives EsrCreate and EsrDestroy against a simulated host and judges them by what the host saw:
 * return code, log lines, order of messages, allocation counts and the session file written back.
 * A test puts resource files into its own TestHost, takes the host's record, creates the engine
 * and inspects it before destroying it. The block count is read after EsrDestroy, or after a
 * refused creation, because a live engine still holds memory. Session tests compare raw payload
 * bytes, so they depend on the record's exact layout.
 */
#include "common/vqerrorcode.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/vqesrapi.h"
#include "esrresources.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Whether the log holds the text (its line end "\r\n" included).
bool hasLine(const TestHost& host, const std::string& text)
{
    for (const HostLogRecord& r : host.LogRecords()) {
        // The comparison below includes the length, so a terminating NUL kept in the record would
        // make an otherwise equal line differ. Only trailing NULs go; the line end must still
        // match.
        std::string line = r.Text();
        while (!line.empty() && line.back() == '\0') line.pop_back();
        if (line == text) return true;
    }
    return false;
}

// Index of the first message nId, or the message count.
size_t firstMessage(const TestHost& host, u32 nId)
{
    // One local vector supplies both iterators; begin and end taken from two separate calls could
    // belong to different vectors.
    const std::vector<u32> ids = host.MessageIds();
    return static_cast<size_t>(std::find(ids.begin(), ids.end(), nId) - ids.begin());
}

} // namespace

TEST(EsrCreate, RefusesNullArguments)
{
    TestHost host;
    vqPCUserOS record = host.Record();
    EXPECT_EQ(EsrCreate(nullptr, &record), vqErr_InvArg);
    // A non-null dummy, never dereferenced, shows that EsrCreate itself clears the handle even
    // when it refuses the record.
    EsrObj* pObj = reinterpret_cast<EsrObj*>(0x1);
    EXPECT_EQ(EsrCreate(&pObj, nullptr), vqErr_InvArg);
    EXPECT_EQ(pObj, nullptr);
    // Both refusals must come before the first allocation.
    EXPECT_EQ(host.AllocCalls(), 0u);
}

TEST(EsrCreate, CreatesSavesTheSessionAndLoadsItAgain)
{
    TestHost host;
    // Model type 3 comes back below as nModelType 3 and as "CN" in the log line.
    PutEngineResources(host, 3);
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
    ASSERT_NE(pObj, nullptr);
    EXPECT_EQ(pObj->nModelType, 3u);
    EXPECT_NE(pObj->pAudioBuffer, nullptr);
    EXPECT_EQ(pObj->nRingSize, 16384);
    EXPECT_NE(pObj->pModelFile, nullptr);
    EXPECT_NE(pObj->pMHTab, nullptr);
    EXPECT_NE(pObj->pGrmEngine, nullptr);
    EXPECT_EQ(firstMessage(host, vqMsg_Create), 0u);
    EXPECT_TRUE(hasLine(host, "EsrCreate:vqCMNParam.vrf: model is CN, sample is 8000!\r\n"));
    EXPECT_TRUE(hasLine(host, "EsrCreate:Success!\r\n"));
    // No session file exists yet, so a load line here would mean an absent file was reported as
    // loaded.
    EXPECT_FALSE(hasLine(host, "EsrCreate: Load Session File vqEsrSes!\r\n"));
    EsrDestroy(pObj);
    EXPECT_LT(firstMessage(host, vqMsg_Create), firstMessage(host, vqMsg_Destroy));
    EXPECT_EQ(host.BlocksOutstanding(), 0u);

    // 144 bytes: tag at 64, type at 68, the values at 72, 3000000 at 104,
    // capacity cut to the name count 0 at 120.
    std::vector<u8> expected = FreshSessionPayload(3);
    // Clearing the low byte is enough for a small little-endian count. The payload stays 144
    // bytes: 124 before the names plus one 20-byte name slot, even with capacity 0. The second
    // creation below must accept that combination.
    expected[120] = 0;
    ASSERT_EQ(expected.size(), 144u);
    EXPECT_EQ(host.GetFile("vqEsrSes"), BuildDataFile(expected));

    // The next creation loads the record as saved.
    host.ClearMessages();
    ASSERT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
    EXPECT_TRUE(hasLine(host, "EsrCreate: Load Session File vqEsrSes!\r\n"));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pObj->lpSession));
    EsrDestroy(pObj);
}

// Each missing or wrong resource: the line, the code, a handle left null,
// vqMsg_Destroy after vqMsg_Create and every block returned.
TEST(EsrCreate, MissingOrWrongResources)
{
    struct Case {
        const char* what;
        const char* file;
        std::vector<u8> bytes;  // empty: the file is absent
        u32 rc;
        const char* line;
    };
    // A wrong payload spoils one property and keeps the others good, so the expected line can only
    // come from the intended check. The type cases keep rate 8000, and the rate cases keep type 1.
    // In "mhtab short" the bytes 0x40 0x1F 0 0 read as 0x1F40 = 8000, so the rate passes and only
    // the length of six bytes is at fault.
    const std::vector<Case> cases = {
        {"no cmn", "vqCMNParam.vrf", {}, vqErr_NotFound, "EsrCreate:LoadData vqCMNParam.vrf failed!\r\n"},
        {"cmn rate", "vqCMNParam.vrf", BuildDataFile(CmnParamPayload(16000, 1)), vqErr_InvResource,
         "EsrCreate: SampleRate is wrong.vqCMNParam.vrf is 16000, but kernel is 8000!\r\n"},
        {"cmn type", "vqCMNParam.vrf", BuildDataFile(CmnParamPayload(8000, 4)), vqErr_InvResource,
         "EsrCreate:Model type of vqCMNParam.vrf is wrong!it is not CE,PE or CN\r\n"},
        {"cmn short", "vqCMNParam.vrf", BuildDataFile([] { auto p = CmnParamPayload(); p.resize(36); return p; }()),
         vqErr_InvResource, "EsrCreate:vqCMNParam.vrf is too short!\r\n"},
        {"no mhtab", "vqMHTab.vrf", {}, vqErr_NotFound, "EsrCreate:LoadData vqMHTab.vrf failed!\r\n"},
        {"mhtab rate", "vqMHTab.vrf", BuildDataFile(MHTabPayload(11025, 1)), vqErr_InvResource,
         "EsrCreate: SampleRate is wrong.vqMHTab.vrf is 11025, but kernel is 8000!\r\n"},
        {"mhtab type", "vqMHTab.vrf", BuildDataFile(MHTabPayload(8000, 2)), vqErr_InvResource,
         "EsrCreate:Model type of vqMHTab.vrf is not suited with other model\r\n"},
        {"mhtab short", "vqMHTab.vrf", BuildDataFile(std::vector<u8>{0x40, 0x1F, 0, 0, 1, 0}), vqErr_InvResource,
         "EsrCreate:vqMHTab.vrf is too short!\r\n"},
        {"no model", "vqModel.vrf", {}, vqErr_NotFound, "EsrCreate:Open file vqModel.vrf failed!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        PutEngineResources(host, 1);
        // The complete set is written first, then one file is removed or overwritten, which leaves
        // a single cause for the failure.
        if (c.bytes.empty())
            std::remove((host.Dir().Path() + "/" + c.file).c_str());
        else
            host.PutFile(c.file, c.bytes);
        vqPCUserOS record = host.Record();
        EsrObj* pObj = reinterpret_cast<EsrObj*>(0x1);
        EXPECT_EQ(EsrCreate(&pObj, &record), c.rc);
        EXPECT_EQ(pObj, nullptr);
        EXPECT_TRUE(hasLine(host, c.line));
        EXPECT_FALSE(hasLine(host, "EsrCreate:Success!\r\n"));
        EXPECT_LT(firstMessage(host, vqMsg_Create), firstMessage(host, vqMsg_Destroy));
        // firstMessage returns the message count for an absent id, so the order check above would
        // also pass if vqMsg_Destroy were never sent. An index below the count proves that it was.
        EXPECT_LT(firstMessage(host, vqMsg_Destroy), host.MessageIds().size());
        EXPECT_EQ(host.BlocksOutstanding(), 0u);
    }
}

// A stored record that is not this engine's, or whose size disagrees with
// its counts, is replaced by a fresh one and creation succeeds.
TEST(EsrCreate, ReplacesAForeignOrInconsistentSession)
{
    const std::vector<u8> fresh = FreshSessionPayload(1);
    // Returns a copy of the fresh record with one 32-bit field replaced, low byte first: 16000 =
    // 0x3E80 is stored as 80 3E 00 00. The shared fresh record stays intact for the other cases
    // and the final comparison.
    auto withField = [&](size_t at, u32 v) {
        std::vector<u8> p = fresh;
        for (size_t k = 0; k < 4; ++k) p.at(at + k) = static_cast<u8>(v >> (8 * k));
        return p;
    };
    struct Case {
        const char* what;
        std::vector<u8> payload;
    };
    // Names start at 124 and take 20 bytes apiece, so capacity 3 would need 184 bytes where 144
    // exist, while 164 bytes are one slot more than the fresh record has. The huge capacity probes
    // overflow: 0x40000000 * 20 is 5 * 2^32, which is 0 in 32 bits, so a size computed that way
    // would seem to fit.
    const std::vector<Case> cases = {
        {"other model", withField(68, 2)},
        {"other rate", withField(64, 16000)},
        {"count above capacity", withField(116, 2)},
        {"capacity beyond size", withField(120, 3)},
        {"huge capacity", withField(120, 0x40000000u)},
        {"truncated", std::vector<u8>(fresh.begin(), fresh.begin() + 100)},
        {"longer than capacity", [&] { auto p = fresh; p.resize(164); return p; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        PutEngineResources(host, 1);
        std::vector<u8> stored = c.payload;
        stored[10] = 0x5A;  // a mark in the reserved area a fresh record does not have
        host.PutFile("vqEsrSes", BuildDataFile(stored));
        vqPCUserOS record = host.Record();
        EsrObj* pObj = nullptr;
        ASSERT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
        // The load line appears for rejected records too, since it reports only that the file was
        // read. The byte comparison that follows proves the replacement, as a surviving mark at
        // offset 10 would break it.
        EXPECT_TRUE(hasLine(host, "EsrCreate: Load Session File vqEsrSes!\r\n"));
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), pObj->lpSession));
        EsrDestroy(pObj);
        EXPECT_EQ(host.BlocksOutstanding(), 0u);
    }
}

TEST(EsrCreate, KeepsASoundSessionWithNames)
{
    TestHost host;
    PutEngineResources(host, 1);
    ByteBuilder ses;
    ses.Zeros(64).U32Le(8000).U32Le(1);
    for (u32 i = 0; i < 8; ++i) ses.U32Le(i);
    // These land at offsets 104 to 120: 1234, 9, 0, then name count 2 and capacity 2. Two 20-byte
    // names follow, giving 124 + 40 = 164 bytes, so counts and size agree.
    ses.U32Le(1234).U32Le(9).U32Le(0).U32Le(2).U32Le(2);
    ses.U16Le('L').U16Le('1').Zeros(16);
    ses.U16Le('L').U16Le('2').Zeros(16);
    host.PutFile("vqEsrSes", BuildDataFile(ses.Data()));
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
    EXPECT_TRUE(std::equal(ses.Data().begin(), ses.Data().end(), pObj->lpSession));
    EsrDestroy(pObj);
    // Count equals capacity here, so cutting the capacity to the count changes nothing and the
    // file must return byte for byte.
    EXPECT_EQ(host.GetFile("vqEsrSes"), BuildDataFile(ses.Data()));
}

// Every allocation failure during creation gives every block back and
// leaves the handle null.
TEST(EsrCreate, EveryAllocationFailureLeavesNothing)
{
    size_t nCalls = 0;
    {
        TestHost host;
        PutEngineResources(host, 1);
        vqPCUserOS record = host.Record();
        EsrObj* pObj = nullptr;
        ASSERT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
        // Read before EsrDestroy, so that only allocations up to the end of creation set the range
        // of the loop below.
        nCalls = host.AllocCalls();
        EsrDestroy(pObj);
    }
    ASSERT_GT(nCalls, 0u);
    for (size_t n = 0; n < nCalls; ++n) {
        SCOPED_TRACE(n);
        TestHost host;
        PutEngineResources(host, 1);
        host.FailAllocCalls(n);
        vqPCUserOS record = host.Record();
        EsrObj* pObj = reinterpret_cast<EsrObj*>(0x1);
        const u32 rc = EsrCreate(&pObj, &record);
        // Creation may survive a failed allocation. The engine must then be destroyed first, or
        // its own live blocks would be counted as leaked.
        if (rc == vqErr_Success) {
            EsrDestroy(pObj);
        } else {
            EXPECT_EQ(pObj, nullptr);
        }
        EXPECT_EQ(host.BlocksOutstanding(), 0u);
    }
}
