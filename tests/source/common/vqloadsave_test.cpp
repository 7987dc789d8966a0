/*
 * Saves and loads named data through an engine running on a test host, along both routes the data
 * can take: the host's file writer, or RAM disks once bWrite is off. Host switches are set before
 * Start, because the engine's disks are already in place when it returns. Most tests share the
 * fixture's host and pSys; the two table-driven failure tests run a fresh host and engine for each
 * case, so one case's injected failure cannot reach the next. Results are checked from three
 * sides: the returned code, the bytes, and what the host saw (opens, records, handles, lock
 * depth).
 */
#include "common/vqloadsave.h"

#include "common/ramdisk.h"
#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vquseroswrapper.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "support/rescontainer.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LoadSaveTest : public testing::Test {
protected:
    void TearDown() override
    {
        // A test that stops the engine itself must set pSys back to null, or the same engine would
        // be stopped a second time here.
        if (pSys != nullptr) host.Stop(pSys);
    }
    // A failed ASSERT_EQ leaves only this helper, so the calling test carries on and may meet a
    // null pSys.
    void Start() { ASSERT_EQ(host.Start(&pSys), vqErr_Success); }
    bool Save(const char* szName, const std::vector<u8>& data, u32 nType = vqDataType_Built)
    {
        // Success is the value 0xFFFFFFFF and not merely nonzero; the failure cases below expect
        // 0.
        return vqSaveData(pSys, U16Name(szName), nType, data.data(), static_cast<u32>(data.size())) == 0xFFFFFFFFu;
    }
    // Loads szName through vqLoadData and frees the copy: the bytes, or
    // the error code in *pnErr.
    std::vector<u8> Load(const char* szName, u32* pnErr = nullptr, u32 nType = vqDataType_Built)
    {
        u32 nSize = 0;
        // p starts as null and stays the sign of failure: the bytes are copied and the block freed
        // only when a pointer came back. An empty result alone does not say why, so tests of
        // failures also read *pnErr.
        void* p = nullptr;
        const u32 nErr = vqLoadData(pSys, U16Name(szName), nType, &nSize, &p);
        if (pnErr != nullptr) *pnErr = nErr;
        std::vector<u8> bytes;
        if (p != nullptr) {
            bytes.assign(static_cast<u8*>(p), static_cast<u8*>(p) + nSize);
            vqFree(pSys, p);
        }
        return bytes;
    }

    TestHost host;
    UserSystemState* pSys = nullptr;
};

} // namespace

TEST_F(LoadSaveTest, SavedThroughTheHostsWriter)
{
    Start();
    ASSERT_TRUE(Save("grm1.grm", {'a', 'b', 'c'}));
    ByteBuilder expected;
    // The header takes 28 bytes: 12 characters, 0xFF and three zeros make 16, then the mark, the
    // payload size and the sum take 4 each. The payload follows at offset 28 without padding, so
    // this file has 31 bytes.
    expected.Text("Corvane File").U8(0xFF).Zeros(3);
    expected.U8(0xAA).U8(0x55).U8(0xFE).U8(0xFF);  // the mark 0xFFFE55AA
    expected.U32Le(3);
    // CalcCheckSum("abc"): (97 + 97) + ((98*2 << 1) + 98) + ((99*3 << 2) + 99) = 1971
    expected.U32Le(1971);
    expected.Text("abc");
    EXPECT_EQ(host.GetFile("grm1.grm"), expected.Data());
    EXPECT_EQ(host.Opens().at(0).nAccess, vqFileAccess_Write);
    EXPECT_EQ(host.Opens().at(0).nDataType, vqDataType_Built);
    u32 nErr = 99;
    EXPECT_EQ(Load("grm1.grm", &nErr), (std::vector<u8>{'a', 'b', 'c'}));
    EXPECT_EQ(nErr, vqErr_Success);
    // With the host's writer in use the engine sets up neither RAM disk, so the bytes loaded above
    // can only have come from the file.
    EXPECT_EQ(pSys->pUserDisk, nullptr);
    EXPECT_EQ(pSys->pInternalDisk, nullptr);
}

TEST_F(LoadSaveTest, WriterFailures)
{
    struct Case {
        const char* name;
        size_t nFailCall;   // the file call that fails: 0 open, 1 header, 2 data, 3 close
        // Expected log lines that begin with "Error", compared only when bSaveRecords is false;
        // the other cases check a fixed message instead.
        std::vector<std::string> lines;
        bool bSaveRecords;  // the name and "Error! Write or Close file failed!" as kind-0 records
    };
    const Case kCases[] = {
        {"open", 0, {"Error! Can NOT open file: s.lex"}, false},
        {"header", 1, {"Error! Write file failed: s.lex"}, false},
        {"data", 2, {}, true},
        {"close", 3, {}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost h;
        UserSystemState* s = nullptr;
        ASSERT_EQ(h.Start(&s), vqErr_Success);
        h.FailFileCalls(c.nFailCall);
        const std::vector<u8> data = PatternBytes(50);
        EXPECT_EQ(vqSaveData(s, U16Name("s.lex"), vqDataType_Built, data.data(), 50), 0u);
        std::vector<std::string> errors;
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        for (const std::string& l : h.LogLines())
            if (l.rfind("Error", 0) == 0) errors.push_back(l);
        std::vector<HostLogRecord> saveRecords;
        for (const HostLogRecord& r : h.LogRecords())
            if (r.nKind == vqLogKind_SaveFailure) saveRecords.push_back(r);
        if (c.bSaveRecords) {
            ASSERT_EQ(saveRecords.size(), 2u);
            EXPECT_EQ(saveRecords[0].nCode, vqLogCode_Utf16);
            // The name arrives as five 16-bit units, low byte first and without a terminator. The
            // explicit length 10 is needed because the literal contains zero bytes and would
            // otherwise end after "s".
            EXPECT_EQ(saveRecords[0].Text(), std::string("s\0.\0l\0e\0x\0", 10));
            EXPECT_EQ(saveRecords[1].Text(), "Error! Write or Close file failed!");
            EXPECT_EQ(errors, std::vector<std::string>{"Error! Write or Close file failed!"});
        } else {
            EXPECT_TRUE(saveRecords.empty());
            EXPECT_EQ(errors, c.lines);
        }
        // This covers the failed close too: the host must not count the handle as open afterwards.
        EXPECT_EQ(h.OpenHandles(), 0u);
        h.Stop(s);
    }
}

TEST_F(LoadSaveTest, ResourcesAreNotSaved)
{
    Start();
    // The refusal shows in three ways: the save fails, no file appears, and exactly one broken
    // invariant is reported while the engine keeps running.
    EXPECT_FALSE(Save("r.vrf", {1}, vqDataType_Resource));
    EXPECT_FALSE(host.HasFile("r.vrf"));
    EXPECT_EQ(host.Asserts().size(), 1u);
}

TEST_F(LoadSaveTest, WithoutAWriterTheRamDiskHoldsTheData)
{
    host.bWrite = false;
    host.SetRamDisk(10u << 20);
    Start();
    const std::vector<u8> data = PatternBytes(1000, 4);
    ASSERT_TRUE(Save("lex1.lex", data));
    EXPECT_TRUE(host.Opens().empty()) << "no file is touched";
    u32 nSize = 0;
    EXPECT_NE(RamDisk_Find(pSys->pUserDisk, U16Name("lex1.lex"), &nSize), nullptr);
    EXPECT_EQ(Load("lex1.lex"), data);
    // Still empty after the load, so reading the data back needs no file either.
    EXPECT_TRUE(host.Opens().empty());
}

TEST_F(LoadSaveTest, TooSmallUserDiskHandsOverToTheInternalOne)
{
    host.bWrite = false;
    // 200 bytes are enough for the first entry but not for the later ones: 400 + 64 = 464 and 300
    // + 64 = 364 both exceed the whole buffer.
    host.SetRamDisk(200);
    Start();
    ASSERT_NE(pSys->pInternalDisk, nullptr);
    ASSERT_TRUE(Save("small", PatternBytes(40, 1)));  // 40 + 64 = 104 fits the user disk
    EXPECT_NE(RamDisk_Find(pSys->pUserDisk, U16Name("small"), nullptr), nullptr);
    ASSERT_TRUE(Save("large", PatternBytes(400, 2)));  // does not
    EXPECT_EQ(RamDisk_Find(pSys->pUserDisk, U16Name("large"), nullptr), nullptr);
    EXPECT_NE(RamDisk_Find(pSys->pInternalDisk, U16Name("large"), nullptr), nullptr);
    // a re-save that only the internal disk takes leaves no stale copy behind
    ASSERT_TRUE(Save("small", PatternBytes(300, 3)));
    EXPECT_EQ(RamDisk_Find(pSys->pUserDisk, U16Name("small"), nullptr), nullptr);
    // A result of 40 bytes here would mean that the older copy had been found.
    EXPECT_EQ(Load("small"), PatternBytes(300, 3));
    EXPECT_EQ(Load("large"), PatternBytes(400, 2));
}

TEST_F(LoadSaveTest, ResaveThatFitsNowhereKeepsTheOldData)
{
    host.bWrite = false;
    host.SetRamDisk(256000);  // as large as the internal disk would be: the only disk
    Start();
    ASSERT_EQ(pSys->pInternalDisk, nullptr);
    ASSERT_TRUE(Save("a", PatternBytes(100000, 1)));
    ASSERT_TRUE(Save("b", PatternBytes(100000, 2)));
    // Two entries of 100000 + 64 bytes leave at most 256000 - 200128 = 55872. Even with the old
    // entry's room added, 155936 is short of the 200064 needed, so the save must find this out
    // before it gives up the old data.
    EXPECT_FALSE(Save("a", PatternBytes(200000, 3)));
    EXPECT_EQ(Load("a"), PatternBytes(100000, 1));
    EXPECT_EQ(Load("b"), PatternBytes(100000, 2));
}

TEST_F(LoadSaveTest, BorrowedDataStaysPutAndIsNeverFreed)
{
    host.bWrite = false;
    host.SetRamDisk(10u << 20);
    Start();
    ASSERT_TRUE(Save("first", PatternBytes(64, 1)));
    ASSERT_TRUE(Save("tab", PatternBytes(10, 2)));
    u32 nSize = 0;
    void* p = nullptr;
    ASSERT_EQ(vqLoadDataC(pSys, U16Name("tab"), vqDataType_Built, &nSize, &p), vqErr_Success);
    EXPECT_EQ(nSize, 10u);
    EXPECT_EQ(p, RamDisk_Find(pSys->pUserDisk, U16Name("tab"), nullptr)) << "in place";
    // Taken after the load, so the unchanged count shows that vqFree released nothing. The empty
    // assert list adds that freeing borrowed data is a permitted call and not a reported mistake.
    const u32 nCount = pSys->nAllocCount;
    vqFree(pSys, p);  // ignored
    EXPECT_EQ(pSys->nAllocCount, nCount);
    EXPECT_TRUE(host.Asserts().empty());

    // re-saving the entry in front of it does not move it
    ASSERT_TRUE(Save("first", PatternBytes(500, 3)));
    // Reads through the old pointer on purpose: "first" has grown from 64 to 500 bytes, yet the
    // lent bytes must still be at the same address.
    EXPECT_EQ(std::vector<u8>(static_cast<u8*>(p), static_cast<u8*>(p) + 10), PatternBytes(10, 2));
    void* q = nullptr;
    // The size pointer may be null, and borrowing the same entry twice gives the same address.
    ASSERT_EQ(vqLoadDataC(pSys, U16Name("tab"), vqDataType_Built, nullptr, &q), vqErr_Success);
    EXPECT_EQ(q, p);

    // an own copy has exactly the data's size
    void* pCopy = vqMakeOwnCopy(pSys, p);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_NE(pCopy, p);
    EXPECT_EQ(vqMemHeader(pCopy)->nSize, 10u);
    EXPECT_EQ(std::vector<u8>(static_cast<u8*>(pCopy), static_cast<u8*>(pCopy) + 10), PatternBytes(10, 2));
    EXPECT_EQ(vqMakeOwnCopy(pSys, pCopy), pCopy) << "an ordinary block is its own copy";
    // One release is enough, since the second vqMakeOwnCopy call returned this very block and made
    // no new one.
    vqFree(pSys, pCopy);
    EXPECT_EQ(vqMakeOwnCopy(pSys, nullptr), nullptr);
}

TEST_F(LoadSaveTest, UserDiskSurvivesIntoTheNextEngine)
{
    host.bWrite = false;
    host.SetRamDisk(10u << 20);
    Start();
    ASSERT_TRUE(Save("keep", PatternBytes(100, 7)));
    ASSERT_TRUE(Save("gone", PatternBytes(50, 8)));
    void* p = nullptr;
    // The loan is what matters here: p is never read, but it pins "keep" and is still outstanding
    // when the engine stops.
    ASSERT_EQ(vqLoadDataC(pSys, U16Name("keep"), vqDataType_Built, nullptr, &p), vqErr_Success);
    ASSERT_TRUE(Save("gone", PatternBytes(60, 9)));  // nothing lent lies behind it: it moves to the end
    host.Stop(pSys);
    pSys = nullptr;

    // Same host, same buffer: the new engine must take over the entries its predecessor left
    // there.
    Start();
    EXPECT_EQ(Load("keep"), PatternBytes(100, 7));
    EXPECT_EQ(Load("gone"), PatternBytes(60, 9));
    host.Stop(pSys);
    pSys = nullptr;

    // the host changes one byte: the next engine starts with an empty disk
    host.RamDiskBuffer()[24 + 64 + 1] ^= 0x40;
    // The start itself still succeeds on the altered buffer. The load then answers not found
    // instead of handing out changed bytes.
    Start();
    u32 nErr = 0;
    EXPECT_TRUE(Load("keep", &nErr).empty());
    EXPECT_EQ(nErr, vqErr_NotFound);
}

TEST_F(LoadSaveTest, LoadFileFailures)
{
    const std::vector<u8> payload = PatternBytes(300, 5);
    DataFileSpec bigEndian;
    bigEndian.bBigEndian = true;
    DataFileSpec zeroSum;
    zeroSum.checkSum = 0;
    DataFileSpec empty;
    DataFileSpec longer;
    // Claims 400 payload bytes where only 300 follow the header.
    longer.size = 400;
    longer.bCheckSum = false;
    // 36-byte files (8 payload bytes) whose headers claim far more: the
    // claim is refused before any block of that size is asked for.
    DataFileSpec nearly4GiB;
    nearly4GiB.size = 0xFFFFFE00;
    nearly4GiB.bCheckSum = false;
    DataFileSpec pastOffsets;  // 28 + size passes the largest 32-bit offset
    // 28 + 0xFFFFFFF0 is 0x10000000C, which wraps to 12 in 32 bits. A wrapped end of 12 would seem
    // to lie inside the 36-byte file, so this case fails if the sum is compared after wrapping.
    pastOffsets.size = 0xFFFFFFF0;
    pastOffsets.bCheckSum = false;
    std::vector<u8> badMagic = BuildDataFile(payload);
    badMagic[0] = 'c';
    struct Case {
        const char* name;
        std::vector<u8> file;  // empty: no file
        std::string error;     // "" for no error message
    };
    const Case kCases[] = {
        {"header cut short", std::vector<u8>(27, 'C'), "Error! Read file failed: d.lex\n"},
        {"wrong magic", badMagic, "Error! File is NOT Correct Corvane File: d.lex\n"},
        // this path never converts the byte order
        {"other byte order", BuildDataFile(payload, bigEndian), "Error! File Endian NOT Correct: d.lex\n"},
        {"empty payload", BuildDataFile({}, empty), ""},
        {"payload cut short", BuildDataFile(payload, longer), "Error! Read file failed: d.lex\n"},
        {"36 bytes claiming nearly 4 GiB", BuildDataFile(PatternBytes(8), nearly4GiB),
         "Error! Read file failed: d.lex\n"},
        {"size past any file offset", BuildDataFile(PatternBytes(8), pastOffsets), "Error! Read file failed: d.lex\n"},
        // a stored 0 is checked too: the payload's sum is not 0
        {"stored sum 0", BuildDataFile(payload, zeroSum),
         "Error: File CRC check NOT correct, It may be Damaged: d.lex\n"},
    };
    // The data type changes only the returned code; the message for each kind of damage is the
    // same for both types.
    for (u32 nType : {u32(vqDataType_Resource), u32(vqDataType_Built)}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", type " << nType);
            TestHost h;
            UserSystemState* s = nullptr;
            ASSERT_EQ(h.Start(&s), vqErr_Success);
            h.PutFile("d.lex", c.file);
            // Reset after the start, so that the blocks of the engine's own set-up do not count
            // towards the largest request.
            h.ResetLargestRequest();
            // Both outputs start with values a failed load must clear: the size to 0 and the
            // pointer to null.
            u32 nSize = 99;
            void* p = reinterpret_cast<void*>(1);
            EXPECT_EQ(vqLoadData(s, U16Name("d.lex"), nType, &nSize, &p),
                      nType == vqDataType_Resource ? vqErr_InvResource : vqErr_InvGrmr);
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(nSize, 0u);
            EXPECT_EQ(h.Errors(), c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
            EXPECT_EQ(h.OpenHandles(), 0u);
            // Only the engine's own block is left, so a load that failed after allocating has
            // given its block back.
            EXPECT_EQ(s->nAllocCount, 1u);
            // a block for the payload, its header and alignment at most
            EXPECT_LE(h.LargestRequest(), c.file.size() + 15) << "nothing larger than the file is asked for";
            EXPECT_EQ(h.LockDepth(), 0);
            h.Stop(s);
        }
    }
}

TEST_F(LoadSaveTest, MissingDataIsLoggedAsNotFound)
{
    Start();
    u32 nErr = 0;
    EXPECT_TRUE(Load("none.lex", &nErr).empty());
    EXPECT_EQ(nErr, vqErr_NotFound);
    const std::vector<HostLogRecord> records = host.LogRecords();
    // Missing data leaves three records: the name in 16-bit units, the note, and a single space.
    // None of them ends in a newline, and no error message is sent.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Text(), std::string("n\0o\0n\0e\0.\0l\0e\0x\0", 16));
    EXPECT_EQ(records[1].Text(), "Load Data: ..............NOT found!!");
    EXPECT_EQ(records[2].Text(), " ");
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(LoadSaveTest, OutOfMemoryWhileLoading)
{
    host.bWrite = false;
    host.SetRamDisk(10u << 20);
    Start();
    ASSERT_TRUE(Save("ram", PatternBytes(100, 1)));
    // This name is on no RAM disk, so its load has to go to the host's files, even though the
    // writer is off.
    host.PutFile("disk.lex", BuildDataFile(PatternBytes(100, 2)));
    // The failures begin at the current call count and cover the next two allocations, one for
    // each load. It must therefore come after the start and the save, whose own allocations would
    // use them up.
    host.FailAllocCalls(host.AllocCalls(), 2);
    u32 nErr = 0;
    EXPECT_TRUE(Load("ram", &nErr).empty());
    EXPECT_EQ(nErr, vqErr_OutOfMemory);
    EXPECT_TRUE(Load("disk.lex", &nErr).empty());
    EXPECT_EQ(nErr, vqErr_OutOfMemory);
    // The two wordings tell the paths apart: the first comes from the RAM disk load, the second
    // from the file load.
    EXPECT_EQ(host.Errors(), (std::vector<std::string>{"Error: Load data is Out of memory!\n",
                                                       "Error: Load data is out of memory\n"}));
    EXPECT_EQ(host.OpenHandles(), 0u);
    EXPECT_EQ(Load("disk.lex"), PatternBytes(100, 2)) << "and fine once memory is back";
}

// A failing load frees its block while it holds the lock: the lock is taken
// again inside, which a re-entrant host lock allows.
TEST_F(LoadSaveTest, LoadsRunUnderTheLockAndNestIt)
{
    Start();
    DataFileSpec zeroSum;
    zeroSum.checkSum = 0;
    host.PutFile("bad.lex", BuildDataFile(PatternBytes(100, 2), zeroSum));
    // Drops what came before, so that the list below holds the locking of a single load.
    host.ClearMessages();
    u32 nErr = 0;
    (void)Load("bad.lex", &nErr);
    EXPECT_EQ(nErr, vqErr_InvGrmr);
    std::vector<u32> locks;
    for (u32 id : host.MessageIds())
        if (id == vqMsg_Lock || id == vqMsg_Unlock) locks.push_back(id);
    // The outer pair belongs to the load and the inner one to the release of its block. An
    // allocation that locked for itself would add a third pair.
    EXPECT_EQ(locks, (std::vector<u32>{vqMsg_Lock, vqMsg_Lock, vqMsg_Unlock, vqMsg_Unlock}));
    EXPECT_EQ(host.LockDepth(), 0);
}
