/*
 * Tests how the engine object is created by UserSystem and destroyed by UserSystemUninit, with a
 * TestHost playing the platform. The host's settings decide where the object's memory comes from
 * (fast arena, main arena or host blocks) and which RAM disks exist. Without host blocks, start-up
 * may also read the model type from vqCMNParam.vrf to size the internal disk. A start that
 * succeeds must be paired with Stop or UserSystemUninit while the host is still alive. After a
 * failed start there is no object, and the tests check that no block or file handle is left.
 */
#include "common/vquseroswrapper.h"

#include "common/ramdisk.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqlog.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The engine object's payload as the arenas hand it out.
constexpr u32 kObjectPayload = (kUserObjectMinBytes + 7) & ~7u;

// "vqCMNParam.vrf": 8000, the model type, then eight more words.
std::vector<u8> cmnParamFile(u32 nModelType)
{
    // The model type is the second word of the payload, right after 8000. Start-up reads it at
    // kModelTypeFileOffset, so moving either word would make the sizing tests read something else.
    ByteBuilder payload;
    payload.U32Le(8000).U32Le(nModelType);
    for (int i = 0; i < 8; i++) payload.U32Le(0);
    return BuildDataFile(payload.Data());
}

// A non-null marker that is never dereferenced. Putting it in the out pointer before a call proves
// that a failed start really writes null there.
void* const kUntouched = reinterpret_cast<void*>(0x1);

} // namespace

TEST(UserSystem, RefusesBadHostRecords)
{
    // Each row spoils a fresh, valid record in one way, so the expected error belongs to that
    // change alone.
    struct Case {
        const char* name;
        std::function<void(vqPCUserOS&)> spoil;
        u32 nExpected;
    };
    const Case kCases[] = {
        {"record one byte short", [](vqPCUserOS& r) { r.nSize = sizeof(vqPCUserOS) - 1; }, vqErr_InvArg},
        {"short record is refused before anything else",
         [](vqPCUserOS& r) {
             // The two missing functions alone would give vqErr_OutOfMemory, as the next row
             // shows. Getting vqErr_InvArg here proves that the size is checked first.
             r.nSize = 76;
             r.lpfnRealloc = nullptr;
             r.lpfnFree = nullptr;
         },
         vqErr_InvArg},
        {"no memory at all",
         [](vqPCUserOS& r) {
             r.lpfnRealloc = nullptr;
             r.lpfnFree = nullptr;
         },
         vqErr_OutOfMemory},
        {"main RAM below the minimum without host blocks",
         [](vqPCUserOS& r) {
             r.lpfnRealloc = nullptr;
             r.lpfnFree = nullptr;
             // The array is static because the record keeps a pointer to it after the lambda has
             // returned.
             static u8 aRam[64];
             r.pRAM = aRam;
             r.nRAMSize = sizeof(aRam);
         },
         vqErr_OutOfMemory},
        {"realloc without free", [](vqPCUserOS& r) { r.lpfnFree = nullptr; }, vqErr_InvArg},
        {"no open", [](vqPCUserOS& r) { r.lpfnOpenFile = nullptr; }, vqErr_InvArg},
        {"no close", [](vqPCUserOS& r) { r.lpfnCloseFile = nullptr; }, vqErr_InvArg},
        {"no read", [](vqPCUserOS& r) { r.lpfnReadFile = nullptr; }, vqErr_InvArg},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        vqPCUserOS record = host.Record();
        c.spoil(record);
        void* pObject = kUntouched;
        EXPECT_EQ(UserSystem(&pObject, &record, 0, kHostMinRAM, kHostMinFastRAM), c.nExpected);
        EXPECT_EQ(pObject, nullptr);
        // A refused start must not send the host any message.
        EXPECT_TRUE(host.Messages().empty());
    }
    TestHost host;
    vqPCUserOS record = host.Record();
    EXPECT_EQ(UserSystem(nullptr, &record, 0, kHostMinRAM, kHostMinFastRAM), vqErr_InvArg);
    // A null record is refused too, but as the out pointer is valid it must still be set to null.
    void* pObject = kUntouched;
    EXPECT_EQ(UserSystem(&pObject, nullptr, 0, kHostMinRAM, kHostMinFastRAM), vqErr_InvArg);
    EXPECT_EQ(pObject, nullptr);
}

TEST(UserSystem, HostBlocksAloneWhateverTheRamSizeSays)
{
    TestHost host;
    vqPCUserOS record = host.Record();
    record.nRAMSize = 5;  // no pRAM: the size means nothing
    void* pObject = nullptr;
    ASSERT_EQ(UserSystem(&pObject, &record, 100, kHostMinRAM, kHostMinFastRAM), vqErr_Success);
    UserSystemState* pSys = static_cast<UserSystemState*>(pObject);
    EXPECT_EQ(pSys->pMainArena, nullptr);
    EXPECT_EQ(vqMemHeader(pSys)->nTag, vqMemTag_Host);
    EXPECT_EQ(vqMemHeader(pSys)->nSize, kUserObjectMinBytes) << "an object of 100 bytes is raised";
    // The one allocation counted is the object itself; an internal RAM disk would make it 2.
    EXPECT_EQ(pSys->nAllocCount, 1u);
    // True is stored as all bits set, so comparing this field with 1 would fail.
    EXPECT_EQ(pSys->bLittleEndian, 0xFFFFFFFFu);
    EXPECT_EQ(pSys->host.pUserData, &host);
    EXPECT_EQ(pSys->bLogOn + pSys->bLockOn + pSys->bSleepOn + pSys->bYieldOn, 4u);
    // the engine works on its copy
    record.lpfnOpenFile = nullptr;
    EXPECT_NE(pSys->host.lpfnOpenFile, nullptr);
    // the object beyond the state starts zeroed
    const u8* pRest = reinterpret_cast<const u8*>(pSys + 1);
    // UserSystem must zero the whole object and not just its own state, since the engine's part
    // begins directly behind UserSystemState.
    EXPECT_TRUE(std::all_of(pRest, pRest + (kUserObjectMinBytes - sizeof(UserSystemState)), [](u8 b) { return b == 0; }));
    EXPECT_EQ(UserSystemUninit(pObject), 0u);
}

TEST(UserSystem, LargerRecordOfANewerHostIsAccepted)
{
    TestHost host;
    // The record comes first, so its address is also that of the larger structure. The size check
    // is therefore a lower bound: a bigger nSize passes and the extra field is ignored.
    struct Newer {
        vqPCUserOS record;
        u32 nExtra;
    } newer{host.Record(), 99};
    newer.record.nSize = sizeof(Newer);
    void* pObject = nullptr;
    ASSERT_EQ(UserSystem(&pObject, &newer.record, 0, kHostMinRAM, kHostMinFastRAM), vqErr_Success);
    UserSystemUninit(pObject);
}

TEST(UserSystem, FastRamBelowTheMinimumIsDropped)
{
    struct Case {
        u32 nFast;
        bool bFastArena;
    };
    // The two sizes sit on either side of the limit. Too little fast RAM is not an error: the
    // start succeeds, the pointer in the engine's copy of the record is cleared and the object
    // comes from host blocks instead.
    static const Case kCases[] = {{1535, false}, {1536, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nFast);
        TestHost host;
        host.SetFastRam(c.nFast);
        UserSystemState* pSys = nullptr;
        ASSERT_EQ(host.Start(&pSys), vqErr_Success);
        EXPECT_EQ(pSys->pFastArena != nullptr, c.bFastArena);
        EXPECT_EQ(pSys->host.pFastRAM != nullptr, c.bFastArena);
        // 1536 - 16 = 1520 free holds the object: it comes from the fast arena
        EXPECT_EQ(vqMemHeader(pSys)->nTag, c.bFastArena ? vqMemTag_Fast : vqMemTag_Host);
        host.Stop(pSys);
    }
}

TEST(UserSystem, RamDisksAsTheHostAllows)
{
    struct Case {
        const char* name;
        bool bWrite;
        u32 nUserDisk;       // 0: no pRAMDisk
        bool bUserDisk;
        u32 nInternal;       // 0: no internal disk
    };
    // The internal disk is left out when the user disk has at least 256000 bytes. A user disk of
    // 1000 bytes is kept and the internal one is added, while one of 8 bytes is dropped and only
    // the internal disk remains.
    static const Case kCases[] = {
        {"a writer: no RAM disk at all", true, 10u << 20, false, 0},
        {"no writer, no user disk: internal 256000", false, 0, false, 256000},
        {"a 10 MiB user disk is enough", false, 10u << 20, true, 0},
        {"a user disk of exactly 256000 is enough", false, 256000, true, 0},
        {"a small user disk and the internal one", false, 1000, true, 256000},
        {"a user disk too small for its head", false, 8, false, 256000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        host.bWrite = c.bWrite;
        if (c.nUserDisk != 0) host.SetRamDisk(c.nUserDisk);
        UserSystemState* pSys = nullptr;
        ASSERT_EQ(host.Start(&pSys), vqErr_Success);
        EXPECT_EQ(pSys->pUserDisk != nullptr, c.bUserDisk);
        if (c.bUserDisk) {
            // The user disk is built in place at the start of the host's buffer, so it takes no
            // block from the allocator and the buffer must outlive the engine object.
            EXPECT_EQ(reinterpret_cast<u8*>(pSys->pUserDisk), host.RamDiskBuffer());
        }
        ASSERT_EQ(pSys->pInternalDisk != nullptr, c.nInternal != 0);
        if (c.nInternal != 0) {
            EXPECT_EQ(pSys->pInternalDisk->nEnd, c.nInternal);
            EXPECT_EQ(vqMemHeader(pSys->pInternalDisk)->nSize, c.nInternal);
            // The two blocks are the object and the internal disk. A user disk adds nothing to the
            // count.
            EXPECT_EQ(pSys->nAllocCount, 2u);
        }
        EXPECT_EQ(host.Stop(pSys), 0u);
    }
}

// Without host blocks the internal disk gets 7/8 of what the main arena
// keeps beyond the model's reserve (less the user disk).
TEST(UserSystem, InternalDiskSizedByTheModelType)
{
    struct Case {
        const char* name;
        u32 nModelType;
        u32 nRam;
        u32 nUserDisk;
        u32 nInternal;
    };
    // A = the main arena's first block after the object was cut from its
    // end: nRam - 16 - (kObjectPayload + 16).
    constexpr u32 A3M = 3000000 - 16 - (kObjectPayload + 16);
    // The 6661088 noted below implies A = 2999584 for 3000000 bytes of RAM. Type 1 then gets
    // 951584 * 7 / 8 = 832636 and type 2 gets 1105184 * 7 / 8 = 967036. With a user disk of 100000
    // the share is 920136, less the disk 820136. With 7000000 the share is 6957636, smaller than
    // the disk itself, so none is made. In the last row A is below the reserve, and the difference
    // must not wrap to a huge size.
    static const Case kCases[] = {
        // ((A - 2048000) * 7) >> 3
        {"type 1", 1, 3000000, 0, ((A3M - 2048000) * 7) >> 3},
        // ((A - 1894400) * 7) >> 3
        {"type 2", 2, 3000000, 0, ((A3M - 1894400) * 7) >> 3},
        // with a user disk D = 100000: ((A + D - R) * 7) >> 3, less D
        {"type 1 with a user disk", 1, 3000000, 100000, (((A3M + 100000 - 2048000) * 7) >> 3) - 100000},
        // the share is not more than D when D >= 7 * (A - R) = 6661088: no internal disk
        {"user disk larger than its share", 1, 3000000, 7000000, 0},
        // A below the reserve: no internal disk
        {"arena below the reserve", 1, 2000000, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        // Both switches are needed to reach this sizing: with host blocks the disk would have the
        // fixed size of 256000, and a host that can write gets no RAM disk.
        host.bRealloc = false;
        host.bWrite = false;
        host.SetRam(c.nRam);
        if (c.nUserDisk != 0) host.SetRamDisk(c.nUserDisk);
        // The file must be in place before Start, which reads the model type while it sizes the
        // disk.
        host.PutFile("vqCMNParam.vrf", cmnParamFile(c.nModelType));
        UserSystemState* pSys = nullptr;
        ASSERT_EQ(host.Start(&pSys), vqErr_Success);
        ASSERT_EQ(pSys->pInternalDisk != nullptr, c.nInternal != 0);
        if (c.nInternal != 0) {
            EXPECT_EQ(pSys->pInternalDisk->nEnd, c.nInternal);
        }
        // The first open and the first read of the start-up belong to the model type file. It is
        // opened as a resource, and the read goes straight to the type's offset.
        EXPECT_EQ(host.Opens().at(0).nDataType, vqDataType_Resource);
        EXPECT_EQ(host.Reads().at(0).nOffset, kModelTypeFileOffset);
        host.Stop(pSys);
    }
}

TEST(UserSystem, ModelTypeFailures)
{
    struct Case {
        const char* name;
        std::vector<u8> file;  // empty: no file
        u32 nExpected;
    };
    // Only types 1 and 2 are accepted, so 0 and 3 test both edges. A missing file gives
    // vqErr_NotFound, while a file that is too short or holds a wrong type gives
    // vqErr_InvResource.
    const Case kCases[] = {
        {"no vqCMNParam.vrf", {}, vqErr_NotFound},
        {"too short for the model type", std::vector<u8>(35, 0), vqErr_InvResource},
        {"model type 3", cmnParamFile(3), vqErr_InvResource},
        {"model type 0", cmnParamFile(0), vqErr_InvResource},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        host.bRealloc = false;
        host.bWrite = false;
        host.SetRam(3000000);
        if (!c.file.empty()) host.PutFile("vqCMNParam.vrf", c.file);
        UserSystemState* pSys = reinterpret_cast<UserSystemState*>(kUntouched);
        EXPECT_EQ(host.Start(&pSys), c.nExpected);
        EXPECT_EQ(pSys, nullptr);
        // The handle must be closed on the error paths as well, even when the file opened well and
        // only its contents were refused.
        EXPECT_EQ(host.OpenHandles(), 0u);
        EXPECT_TRUE(host.Messages().empty());
    }
}

// Every call that can fail at start-up is failed in turn: the result is the
// memory or file error, and nothing taken is left behind.
TEST(UserSystem, EachFailingHostCallLeavesNothing)
{
    bool bSucceeded = false;
    // Each round moves the failure one allocation later. Rounds 0 and 1 hit the object and the
    // internal disk; in round 2 no allocation is left to fail, so the start succeeds. The limit of
    // 10 merely ends the loop if success never comes.
    for (size_t n = 0; n < 10 && !bSucceeded; n++) {
        SCOPED_TRACE(n);
        TestHost host;
        host.bWrite = false;
        host.FailAllocCalls(n);
        UserSystemState* pSys = nullptr;
        const u32 nErr = host.Start(&pSys);
        if (nErr == vqErr_Success) {
            EXPECT_EQ(n, 2u) << "the object and the internal disk are the only blocks";
            host.Stop(pSys);
            bSucceeded = true;
        } else {
            EXPECT_EQ(nErr, vqErr_OutOfMemory);
            EXPECT_EQ(host.BlocksOutstanding(), 0u);
        }
    }
    // Without this check, a start that failed in every round would still pass the loop.
    EXPECT_TRUE(bSucceeded);

    // The second pass takes memory from main RAM and fails file calls instead, so the model type
    // has to be read.
    bSucceeded = false;
    for (size_t n = 0; n < 10 && !bSucceeded; n++) {
        SCOPED_TRACE(n);
        TestHost host;
        host.bRealloc = false;
        host.bWrite = false;
        host.SetRam(3000000);
        host.PutFile("vqCMNParam.vrf", cmnParamFile(1));
        host.FailFileCalls(n);
        UserSystemState* pSys = nullptr;
        const u32 nErr = host.Start(&pSys);
        if (nErr == vqErr_Success) {
            EXPECT_EQ(n, 2u) << "open and read; a failed close is not an error";
            host.Stop(pSys);
            bSucceeded = true;
        } else {
            // Round 0 fails the open, which counts as a missing file. Round 1 fails the read,
            // which counts as a bad resource, and the handle opened before it must still be
            // closed.
            EXPECT_EQ(nErr, n == 0 ? vqErr_NotFound : vqErr_InvResource);
            EXPECT_EQ(host.OpenHandles(), 0u);
        }
    }
    EXPECT_TRUE(bSucceeded);
}

TEST(UserSystemUninit, ClearsTheObjectAndReturnsTheDestroyReply)
{
    TestHost host;
    host.SetRam(8192);
    // Without host blocks the object lies in the main arena, inside the host's own buffer. That
    // memory still exists after Stop, which is what allows the checks below to read through pSys;
    // a host block would have been given back.
    host.bRealloc = false;
    UserSystemState* pSys = nullptr;
    ASSERT_EQ(host.Start(&pSys, 0, 4321), vqErr_Success);
    ASSERT_EQ(vqMemHeader(pSys)->nTag, vqMemTag_Main);
    // the engine's magic word follows the state
    u32* pMagic = reinterpret_cast<u32*>(pSys + 1);
    *pMagic = 0x9D27EA87u;
    // A reply of 77 cannot be confused with the usual 0, so the return value of Stop is shown to
    // come from the host's answer to vqMsg_Destroy.
    host.SetReply(vqMsg_Destroy, 77);
    // Start-up messages are dropped here, leaving only those of the shutdown to examine.
    host.ClearMessages();
    EXPECT_EQ(host.Stop(pSys), 77u);
    EXPECT_EQ(*pMagic, 0u) << "the arena memory stays, its head cleared";
    const u8* pHead = reinterpret_cast<const u8*>(pSys);
    EXPECT_TRUE(std::all_of(pHead, pHead + kUserObjectClearBytes, [](u8 b) { return b == 0; }));
    const std::vector<HostMessage> messages = host.Messages();
    ASSERT_FALSE(messages.empty());
    const HostMessage& last = messages.back();
    // The destroy message must be the last one sent. Its object pointer differs from the one the
    // host got at the start, so a host cannot recognise the engine by comparing the two.
    EXPECT_EQ(last.nMessage, vqMsg_Destroy);
    EXPECT_EQ(last.wParam, 0u);
    EXPECT_EQ(last.lParam, 0u);
    EXPECT_NE(last.pObject, pSys) << "sent through a copy of the state";
    EXPECT_TRUE(host.Asserts().empty());
}

TEST(UserSystemUninit, GivesBackWhatTheEngineForgot)
{
    TestHost host;
    // Two blocks and two files are deliberately left open to the shutdown, with no vqFree or close
    // before Stop.
    host.PutFile("a.vrf", BuildDataFile(std::vector<u8>(100, 1)));
    host.PutFile("b.vrf", BuildDataFile(std::vector<u8>(100, 2)));
    UserSystemState* pSys = nullptr;
    ASSERT_EQ(host.Start(&pSys), vqErr_Success);
    (void)vqMalloc(pSys, 100);
    (void)vqMalloc(pSys, 5000);
    UserFile* pA = nullptr;
    UserFile* pB = nullptr;
    ASSERT_EQ(OpenFile(pSys, U16Name("a.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Direct, &pA), 0u);
    ASSERT_EQ(OpenFile(pSys, U16Name("b.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Direct, &pB), 0u);
    host.ClearMessages();
    // Leftovers do not change the result, which is still the host's reply of 0. Four things were
    // forgotten, but exactly two asserts are expected, so there is not one report per item.
    EXPECT_EQ(host.Stop(pSys), 0u);
    EXPECT_EQ(host.BlocksOutstanding(), 0u);
    EXPECT_EQ(host.OpenHandles(), 0u);
    // the files left open and the blocks left over are reported
    EXPECT_EQ(host.Asserts().size(), 2u);
}
