/*
 * Checks how the engine object is created for builds, checked, destroyed and torn down, using a
 * test host that counts memory blocks and records messages, log lines, asserts and files. A
 * typical test takes the host's record, creates an object from it, destroys the object and then
 * asks the host what is left. Destroying comes in two stages: an idle object is torn down at once,
 * while one whose service loop or step is running only gets its request fields set and is torn
 * down later. The last tests hang a session record on the object by hand to see what teardown
 * writes to the host.
 */
#include "vqesrkernel/esrobj.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Messages other than the lock pair that the memory manager sends around
// every allocation.
std::vector<u32> eventMessages(const TestHost& host)
{
    std::vector<u32> ids;
    for (u32 id : host.MessageIds())
        if (id != vqMsg_Lock && id != vqMsg_Unlock) ids.push_back(id);
    return ids;
}

// Compares whole lines, so an expected text must include the trailing carriage return where the
// code logs one.
bool hasLine(const TestHost& host, const std::string& text)
{
    const std::vector<std::string> lines = host.LogLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

} // namespace

TEST(EsrCreateForBuild, RefusesNullArguments)
{
    TestHost host;
    vqPCUserOS record = host.Record();
    EXPECT_EQ(EsrCreateForBuild(nullptr, &record), vqErr_InvArg);
    // The value 1 is a marker that is not dereferenced. Only because it starts non-null does the
    // later comparison with nullptr prove that the call itself cleared the output.
    EsrObj* pObj = reinterpret_cast<EsrObj*>(0x1);
    EXPECT_EQ(EsrCreateForBuild(&pObj, nullptr), vqErr_InvArg);
    EXPECT_EQ(pObj, nullptr);
    // Arguments are checked before any memory is requested.
    EXPECT_EQ(host.AllocCalls(), 0u);
}

TEST(EsrCreateForBuild, PassesOnTheRefusalOfTheHostRecord)
{
    TestHost host;
    vqPCUserOS record = host.Record();
    // Four bytes short of the real structure, so the record's own size field is what gets it
    // refused.
    record.nSize = sizeof(vqPCUserOS) - 4;
    EsrObj* pObj = reinterpret_cast<EsrObj*>(0x1);
    EXPECT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_InvArg);
    EXPECT_EQ(pObj, nullptr);
    EXPECT_EQ(host.BlocksOutstanding(), 0u);
}

TEST(EsrCreateForBuild, LightObjectWithSettingsAndGrammarEngine)
{
    TestHost host;
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    ASSERT_NE(pObj, nullptr);
    EXPECT_EQ(EsrCheckObj(pObj), vqErr_Success);
    // Written as a number, not as EsrObjMagic, so that a change of the constant shows up here.
    EXPECT_EQ(pObj->nMagic, 0x9D27EA87u);
    EXPECT_EQ(pObj->nAudioBufSamples, 16384u);
    EXPECT_EQ(pObj->Sensitivity, 4u);
    EXPECT_EQ(pObj->AudioDiscard, 0u);
    EXPECT_EQ(pObj->ResponseTimeout, 3000u);
    EXPECT_EQ(pObj->SpeechTimeout, 4000u);
    EXPECT_EQ(pObj->SpeechNotify, 0xFFFFFFFFu);
    EXPECT_EQ(pObj->DISABLEVAD, 0);
    EXPECT_EQ(pObj->EnhanceVAD, 1);
    EXPECT_EQ(pObj->nModelType, 0u);
    // Nothing of a recogniser: no ring, session, model file or fallback table.
    EXPECT_EQ(pObj->pAudioBuffer, nullptr);
    EXPECT_EQ(pObj->lpSession, nullptr);
    EXPECT_EQ(pObj->pModelFile, nullptr);
    EXPECT_EQ(pObj->pMHTab, nullptr);
    EXPECT_EQ(pObj->pEsrEngine, nullptr);
    // Stops the test here if the grammar engine is null, since the lines below dereference it.
    ASSERT_NE(pObj->pGrmEngine, nullptr);
    EXPECT_EQ(pObj->pGrmEngine->pEsrObj, pObj);
    EXPECT_EQ(pObj->pGrmEngine->pSysObj, pObj);
    EXPECT_NE(pObj->pGrmEngine->m_pLexHmmIDList, nullptr);
    EXPECT_NE(pObj->pGrmEngine->m_pLexStateIDList, nullptr);
    EXPECT_EQ(pObj->pGrmEngine->nItemCodePage, 936);
    EXPECT_EQ(pObj->pGrmEngine->bBusy, 0u);
    // No file is read and no event message is sent.
    EXPECT_TRUE(host.Opens().empty());
    EXPECT_TRUE(eventMessages(host).empty());
    EsrDestroy(pObj);
}

TEST(EsrCreateForBuild, EveryAllocationFailureLeavesNothing)
{
    // n is the number of allocations that succeed before one fails. 0 hits the object, 1 the
    // grammar engine, 2 and 3 its two ID lists. The loop has no condition of its own and ends with
    // the first creation that succeeds.
    for (size_t n = 0;; ++n) {
        SCOPED_TRACE(n);
        TestHost host;
        vqPCUserOS record = host.Record();
        host.FailAllocCalls(n);
        EsrObj* pObj = reinterpret_cast<EsrObj*>(0x1);
        const u32 rc = EsrCreateForBuild(&pObj, &record);
        if (rc == vqErr_Success) {
            ASSERT_GE(n, 4u);  // the object, the grammar engine and its two buffers
            EsrDestroy(pObj);
            break;
        }
        EXPECT_EQ(rc, vqErr_OutOfMemory);
        EXPECT_EQ(pObj, nullptr);
        EXPECT_EQ(host.BlocksOutstanding(), 0u);
        if (n == 1) {
            EXPECT_TRUE(hasLine(host, "EsrCreate:pEsrObj->pGrmEngine is out of memory!\r"));
        }
        if (n == 2) {
            EXPECT_TRUE(hasLine(host, "GrmInit:pThis->m_pLexHmmIDList is out of memory!"));
        }
        if (n == 3) {
            EXPECT_TRUE(hasLine(host, "GrmInit:pThis->m_pLexStateIDList is out of memory!"));
        }
        // A failure inside GrmInit is logged twice, first by GrmInit for the buffer and then by
        // its caller, so n = 2 and n = 3 each expect two lines.
        if (n >= 2) {
            EXPECT_TRUE(hasLine(host, "EsrCreate: GrmInit error!\r"));
        }
        // Bounds the loop: if creation kept failing, the test would stop at n = 20 instead of
        // running forever.
        ASSERT_LT(n, 20u);
    }
}

TEST(EsrDestroy, ReturnsEverythingAndTellsTheHost)
{
    TestHost host;
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    // Drops the messages sent during creation, so the list compared below holds only what the
    // destroy sent.
    host.ClearMessages();
    EsrDestroy(pObj);
    EXPECT_EQ(host.BlocksOutstanding(), 0u);
    EXPECT_EQ(eventMessages(host), std::vector<u32>{vqMsg_Destroy});
    EXPECT_EQ(host.LockDepth(), 0);
    EXPECT_TRUE(host.Asserts().empty());
    // No session record exists on an object for builds, so none is saved.
    EXPECT_FALSE(host.HasFile("vqEsrSes"));
}

TEST(EsrDestroy, LeavesRecordsThatAreNoEngineObject)
{
    EsrDestroy(nullptr);
    TestHost host;
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    host.ClearMessages();
    // One above the valid magic 0x9D27EA87. The message list is then checked unfiltered, so the
    // refused destroy may not even take the host lock.
    pObj->nMagic = 0x9D27EA88;
    EsrDestroy(pObj);
    EXPECT_TRUE(host.MessageIds().empty());
    EXPECT_EQ(EsrCheckObj(pObj), vqErr_InvCall);
    EXPECT_EQ(EsrCheckObj(nullptr), vqErr_InvArg);
    // Restores the magic so that the second destroy accepts the object and its blocks go back to
    // the host.
    pObj->nMagic = EsrObjMagic;
    EsrDestroy(pObj);
    EXPECT_EQ(host.BlocksOutstanding(), 0u);
}

TEST(EsrDestroy, WaitsForARunningServiceLoopOrStep)
{
    struct Case {
        const char* name;
        // A pointer to member lets one loop body set either field.
        u32 EsrObj::*pField;
    };
    const Case kCases[] = {
        {"service loop", &EsrObj::bRunSerive},
        {"service step", &EsrObj::nStepDepth},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        vqPCUserOS record = host.Record();
        EsrObj* pObj = nullptr;
        ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
        host.ClearMessages();
        pObj->*c.pField = 1;
        EsrDestroy(pObj);
        // Only requested: the loop that runs ends the object.
        EXPECT_EQ(EsrCheckObj(pObj), vqErr_Success);
        EXPECT_EQ(pObj->bExitSerive, 0xFFFFFFFFu);
        EXPECT_EQ(pObj->nStopRequest, 0xFFFFFFFFu);
        EXPECT_EQ(pObj->bDestroyRequest, 0xFFFFFFFFu);
        EXPECT_EQ(eventMessages(host), std::vector<u32>{});
        // Equal counts show that each lock was released, and the next line that the request did
        // take the lock.
        EXPECT_EQ(host.CountMessages(vqMsg_Lock), host.CountMessages(vqMsg_Unlock));
        EXPECT_GE(host.CountMessages(vqMsg_Lock), 1u);
        // Clears the field and calls the teardown directly, in place of the loop that would
        // otherwise finish the object.
        pObj->*c.pField = 0;
        EsrTeardown(pObj);
        EXPECT_EQ(eventMessages(host), std::vector<u32>{vqMsg_Destroy});
        EXPECT_EQ(host.BlocksOutstanding(), 0u);
    }
}

TEST(EsrDestroy, StaleHandleInAHostBufferIsRefused)
{
    // The object lives in the host's own buffer, which outlives it.
    TestHost host;
    host.bRealloc = false;
    host.SetRam(1 << 20);
    host.SetFastRam(64 << 10);
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    EsrDestroy(pObj);
    EXPECT_EQ(host.CountMessages(vqMsg_Destroy), 1u);
    // Reading the object after its destroy is valid only because its memory belongs to the host's
    // buffer; with separately allocated blocks this would touch freed memory.
    EXPECT_EQ(EsrCheckObj(pObj), vqErr_InvCall);
    EsrDestroy(pObj);
    EXPECT_EQ(host.CountMessages(vqMsg_Destroy), 1u);
}

TEST(EsrTeardown, SavesTheSessionAtItsNameCount)
{
    TestHost host;
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    // A session record with room for 3 names and 2 of them in use.
    ByteBuilder ses;
    // Offsets in the record: 8000 at 64, the type at 68, eight words from 72, 3000000 at 104, the
    // name count at 116, the capacity at 120, and names of 20 bytes each from 124. With three
    // slots that is 124 + 60 = 184 bytes.
    ses.Zeros(64).U32Le(8000).U32Le(1);
    for (u32 i = 0; i < 8; ++i) ses.U32Le(0x01010101u * (i + 1));
    ses.U32Le(3000000).U32Le(7).U32Le(0).U32Le(2).U32Le(3);
    ses.U16Le('A').U16Le('B').Zeros(16);  // name 1 "AB"
    ses.U16Le('C').Zeros(18);             // name 2 "C"
    ses.Zeros(20);                        // the free slot
    ASSERT_EQ(ses.Size(), EsrSessionBytes(3));
    // Taken from the engine's own memory manager because teardown gives the block back through it.
    pObj->lpSession = static_cast<u8*>(vqMalloc(EsrSys(pObj), static_cast<u32>(ses.Size())));
    ASSERT_NE(pObj->lpSession, nullptr);
    std::copy(ses.Data().begin(), ses.Data().end(), pObj->lpSession);
    EsrDestroy(pObj);

    // 124 + 2 x 20 bytes, the capacity field (120) now 2.
    std::vector<u8> expected(ses.Data().begin(), ses.Data().begin() + 164);
    // Sets the low byte of a little-endian word that held 3; its other three bytes are already 0.
    expected[120] = 2;
    EXPECT_EQ(host.GetFile("vqEsrSes"), BuildDataFile(expected));
    EXPECT_EQ(host.Opens().back().nDataType, vqDataType_UserData);
    EXPECT_EQ(host.BlocksOutstanding(), 0u);
}

TEST(EsrTeardown, DropsADamagedSessionWithoutSavingIt)
{
    TestHost host;
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    pObj->lpSession = static_cast<u8*>(vqMalloc(EsrSys(pObj), EsrSessionBytes(1)));
    ASSERT_NE(pObj->lpSession, nullptr);
    std::fill(pObj->lpSession, pObj->lpSession + EsrSessionBytes(1), u8{0});
    // Offset 116 is the name count, while the capacity at 120 stays 0. The count exceeds the
    // capacity, so teardown reports one assert and writes no file, yet still frees the block.
    pObj->lpSession[116] = 5;  // five names in a record with room for none
    EsrDestroy(pObj);
    EXPECT_FALSE(host.HasFile("vqEsrSes"));
    EXPECT_EQ(host.Asserts().size(), 1u);
    EXPECT_EQ(host.BlocksOutstanding(), 0u);
}
