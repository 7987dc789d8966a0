/*
 * Drives OpenFile, ReadUserFile, WriteUserFile and CloseFile through a TestHost that supplies the
 * files and records reads, log lines, asserts and allocations. Read tests build a file from a
 * 28-byte header and a known payload, open it and compare what comes back with that payload. The
 * bytes can come from a mapped image, a payload held in memory, a page cache or the host directly.
 * Failures are injected by call number, so those tests depend on the order of host calls. Tests
 * that set bMap or bCheckCRC do so before Start and therefore use their own host, not the
 * fixture's.
 */
#include "common/vqfile.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vquseroswrapper.h"
#include "support/bytebuilder.h"
#include "support/checksumref.h"
#include "support/datafile.h"
#include "support/rescontainer.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives each test a started host and system state. The helpers below work on this host alone, so
// tests with a host of their own repeat the log filtering themselves.
class UserFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.Start(&pSys), vqErr_Success); }
    void TearDown() override
    {
        // TearDown runs even when the ASSERT in SetUp has failed, and pSys may then still be null.
        if (pSys != nullptr) host.Stop(pSys);
    }
    // The mode comes before the access and the data type here, unlike in OpenFile, so that a plain
    // resource read can leave the last two out.
    u32 Open(const char* szName, u32 nMode, UserFile** ppFile, u32 nAccess = vqFileAccess_Read,
             u32 nType = vqDataType_Resource)
    {
        return OpenFile(pSys, U16Name(szName), nAccess, nType, nMode, ppFile);
    }
    // Lines of the platform log that are not bookkeeping of opens and closes.
    std::vector<std::string> ErrorLines() const
    {
        std::vector<std::string> lines;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        for (const std::string& l : host.LogLines())
            if (l.rfind("Error", 0) == 0) lines.push_back(l);
        return lines;
    }
    // A null p gives false instead of a crash, so a failed read shows up as a failed expectation.
    // The caller must keep nOffset + nCount within the payload. An empty range still needs a
    // non-null p.
    bool Same(const u8* p, const std::vector<u8>& payload, u32 nOffset, u32 nCount) const
    {
        return p != nullptr && std::equal(p, p + nCount, payload.begin() + nOffset);
    }

    TestHost host;
    UserSystemState* pSys = nullptr;
};

} // namespace

// Runs each header through host reads and through a mapped image, expecting the same result and
// the same error line from both. Each damaged header differs from a valid one in as little as
// possible, so that a refusal points to one check.
TEST_F(UserFileTest, HeaderChecks)
{
    const std::vector<u8> payload = PatternBytes(100, 3);
    struct Case {
        const char* name;
        std::vector<u8> file;  // empty: no such file
        u32 nExpected;
        std::string line;      // the error line, "" for none
        u8 nByteOrder;
    };
    std::vector<u8> badMagic = BuildDataFile(payload);
    // Index 11 is the last letter of the 12-byte magic, so this case passes only if the comparison
    // covers the magic to its end.
    badMagic[11] = 'f';
    DataFileSpec bigEndian;
    bigEndian.bBigEndian = true;
    // Differs from the accepted big-endian file in byte 12 alone: 0xFF there instead of 0 turns
    // the swapped mark into an error.
    DataFileSpec bigButMarkedNative = bigEndian;
    bigButMarkedNative.orderByte = 0xFF;
    DataFileSpec wrongMark;
    wrongMark.nMark = 0x12345678;
    DataFileSpec hugeSize;
    // With the 28 header bytes added, this size is 0x10000000C, which wraps to 12 in 32 bits. The
    // checksum is left at 0, which is not checked, so the size has to be what causes the refusal.
    hugeSize.size = 0xFFFFFFF0u;
    hugeSize.bCheckSum = false;
    const Case kCases[] = {
        // the mark's bytes AA 55 FE FF read as 0xFFFE55AA here: the host's own order
        {"native", BuildDataFile(payload), vqErr_Success, "", 0xFF},
        // FF FE 55 AA with byte 12 = 0: the other byte order, size and sum swapped
        {"other byte order", BuildDataFile(payload, bigEndian), vqErr_Success, "", 0},
        {"other order not marked convertible", BuildDataFile(payload, bigButMarkedNative), vqErr_InvResource,
         "Error! File Endian NOT Correct: x.vrf", 0},
        {"wrong mark", BuildDataFile(payload, wrongMark), vqErr_InvResource, "Error! File Endian NOT Correct: x.vrf",
         0},
        {"wrong magic", badMagic, vqErr_InvResource, "Error! File is NOT Correct Corvane File: x.vrf", 0},
        {"header cut short", std::vector<u8>(20, 'C'), vqErr_InvResource, "Error! Read file failed: x.vrf", 0},
        {"payload size no offset reaches", BuildDataFile(payload, hugeSize), vqErr_InvResource,
         "Error! File is NOT Correct Corvane File: x.vrf", 0},
        {"no file", {}, vqErr_NotFound, "Error! Can NOT find file: x.vrf", 0},
    };
    for (bool bMap : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << (bMap ? ", mapped" : ", host reads"));
            TestHost h;
            h.bMap = bMap;
            UserSystemState* s = nullptr;
            ASSERT_EQ(h.Start(&s), vqErr_Success);
            if (!c.file.empty()) h.PutFile("x.vrf", c.file);
            // The non-null start value shows that a failed OpenFile itself sets the pointer to
            // null, rather than leaving it as it was.
            UserFile* pFile = reinterpret_cast<UserFile*>(1);
            EXPECT_EQ(OpenFile(s, U16Name("x.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Auto, &pFile),
                      c.nExpected);
            std::vector<std::string> errors;
            for (const std::string& l : h.LogLines())
                if (l.rfind("Error", 0) == 0) errors.push_back(l);
            if (c.nExpected == vqErr_Success) {
                ASSERT_NE(pFile, nullptr);
                EXPECT_TRUE(errors.empty());
                EXPECT_EQ(pFile->nSize, 100u);
                EXPECT_EQ(pFile->nByteOrder, c.nByteOrder);
                // No buffer is passed, so the open mode has to provide memory of its own: 100
                // bytes under vqCache_Auto are held whole, or lie in the mapped image.
                const u8* p = ReadUserFile(pFile, nullptr, 0, 100);
                // Byte order conversion stops at the header: the payload of the big-endian file
                // comes back unswapped, and its reader must convert the values in it.
                EXPECT_TRUE(p != nullptr && std::equal(p, p + 100, payload.begin())) << "payload bytes as stored";
                CloseFile(pFile);
            } else {
                EXPECT_EQ(pFile, nullptr);
                EXPECT_EQ(errors, std::vector<std::string>{c.line});
            }
            // Holds for both outcomes: a refused open has to give back its handle or image itself,
            // since the caller gets no UserFile to close.
            EXPECT_EQ(h.OpenHandles(), 0u);
            EXPECT_EQ(h.ImagesOutstanding(), 0u);
            h.Stop(s);
        }
    }
}

// The sum is compared only if the host asks for it with bCheckCRC and the header stores a nonzero
// value. The table switches each of these off in turn, and tries right and wrong sums on host
// reads as well as on a mapped image.
TEST_F(UserFileTest, ChecksumChecks)
{
    const std::vector<u8> payload = PatternBytes(10000, 9);
    DataFileSpec wrongSum;
    wrongSum.checkSum = 12345;
    DataFileSpec noSum;
    noSum.bCheckSum = false;
    DataFileSpec bigEndian;
    bigEndian.bBigEndian = true;
    struct Case {
        const char* name;
        std::vector<u8> file;
        u32 bCheckCRC;
        bool bMap;
        u32 nExpected;
    };
    const Case kCases[] = {
        {"right sum", BuildDataFile(payload), 1, false, vqErr_Success},
        {"right sum, mapped", BuildDataFile(payload), 1, true, vqErr_Success},
        {"right sum, other byte order", BuildDataFile(payload, bigEndian), 1, false, vqErr_Success},
        {"wrong sum", BuildDataFile(payload, wrongSum), 1, false, vqErr_InvResource},
        {"wrong sum, mapped", BuildDataFile(payload, wrongSum), 1, true, vqErr_InvResource},
        {"wrong sum, not checked", BuildDataFile(payload, wrongSum), 0, false, vqErr_Success},
        {"stored 0 is never checked", BuildDataFile(payload, noSum), 1, false, vqErr_Success},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost h;
        h.bCheckCRC = c.bCheckCRC;
        h.bMap = c.bMap;
        UserSystemState* s = nullptr;
        ASSERT_EQ(h.Start(&s), vqErr_Success);
        h.PutFile("sum.vrf", c.file);
        UserFile* pFile = nullptr;
        // Direct mode keeps no copy of the payload, so here the sum has to be computed from
        // separate host reads or from the image.
        EXPECT_EQ(OpenFile(s, U16Name("sum.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Direct, &pFile),
                  c.nExpected);
        if (pFile != nullptr) CloseFile(pFile);
        if (c.nExpected != vqErr_Success) {
            EXPECT_EQ(h.LogLines().back(), "Error! File CRC check NOT correct, It may be Damaged: sum.vrf");
        }
        h.Stop(s);
    }
}

// Pins down the exact sequence of host calls during a checked open, because the failure injection
// further down counts on it.
TEST_F(UserFileTest, ChecksumOfHostFilesIsReadInChunks)
{
    TestHost h;
    h.bCheckCRC = 1;
    UserSystemState* s = nullptr;
    ASSERT_EQ(h.Start(&s), vqErr_Success);
    h.PutFile("sum.vrf", BuildDataFile(PatternBytes(10000, 1)));
    UserFile* pFile = nullptr;
    ASSERT_EQ(OpenFile(s, U16Name("sum.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Direct, &pFile), 0u);
    // the header, then 4096 + 4096 + 1808 payload bytes
    std::vector<std::pair<u32, u32>> reads;
    for (const HostRead& r : h.Reads()) reads.emplace_back(r.nOffset, r.nCount);
    // These are file offsets, with payload byte 0 at 28: the second chunk starts at 28 + 4096 =
    // 4124 and the third at 4124 + 4096 = 8220.
    EXPECT_EQ(reads, (std::vector<std::pair<u32, u32>>{{0, 28}, {28, 4096}, {4124, 4096}, {8220, 1808}}));
    CloseFile(pFile);

    // a chunk that cannot be read counts as damage; no memory for the chunks is 7
    h.FailFileCalls(h.FileCalls() + 3);  // open, header, first chunk, second chunk fails
    EXPECT_EQ(OpenFile(s, U16Name("sum.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Direct, &pFile),
              vqErr_InvResource);
    EXPECT_EQ(h.LogLines().back(), "Error! File CRC check NOT correct, It may be Damaged: sum.vrf");
    // Makes the very next allocation fail. The result must be the memory error and not the damage
    // error, although the sum could not be verified in either case.
    h.FailAllocCalls(h.AllocCalls());
    EXPECT_EQ(OpenFile(s, U16Name("sum.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Direct, &pFile),
              vqErr_OutOfMemory);
    EXPECT_EQ(h.LogLines().back(), "Error! Out of memory!");
    EXPECT_EQ(h.OpenHandles(), 0u);
    h.Stop(s);
}

// Shows how the mode argument picks between whole, paged and direct reading. A mode that is not
// one of the vqCache_ constants is taken as a page count of 1024 bytes each. It is rounded up to a
// power of two and kept between 32 and 2048, and if the pages would cover the payload, the file is
// held whole instead.
TEST_F(UserFileTest, ReadSourceChosenAtOpen)
{
    struct Case {
        const char* name;
        u32 nPayload;
        u32 nMode;
        u32 nPages;    // 0: no page cache
        bool bWhole;    // the payload is held in memory
        u32 nAsserts;   // reports: a count that is not a power of two, one out of bounds
    };
    static const Case kCases[] = {
        {"auto, 64 KiB read whole", 65536, vqCache_Auto, 0, true, 0},
        // (65537 / 10) >> 10 = 6, raised to 64; 64 * 1024 < 65537
        {"auto, just above 64 KiB", 65537, vqCache_Auto, 64, false, 0},
        // (1000000 / 10) >> 10 = 97, rounded up to 128
        {"auto, 1 MB", 1000000, vqCache_Auto, 128, false, 0},
        {"40 pages become 64", 100000, 40, 64, false, 1},
        // 100 * 1024 = 102400 >= 100000
        {"100 pages hold it all", 100000, 100, 0, true, 1},
        {"3 pages become 32", 100000, 3, 32, false, 2},
        {"64 pages as asked", 100000, 64, 64, false, 0},
        // 2049 * 1024 = 2098176 < 3000000: cut to 2048
        {"2049 pages become 2048", 3000000, 2049, 2048, false, 2},
        {"whole", 100000, vqCache_Whole, 0, true, 0},
        {"direct", 100000, vqCache_Direct, 0, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Only the payload's length matters to the choice, so its content is one repeated byte.
        host.PutFile("m.vrf", BuildDataFile(std::vector<u8>(c.nPayload, 0x11)));
        // Clears the reports of the previous round, so that the assert count below belongs to this
        // open alone.
        host.ClearMessages();
        UserFile* pFile = nullptr;
        ASSERT_EQ(Open("m.vrf", c.nMode, &pFile), vqErr_Success);
        EXPECT_EQ(pFile->pTags != nullptr, c.nPages != 0);
        if (c.nPages != 0) {
            // The two slots beyond the page count are spares that let a run of pages starting near
            // the end of the ring stay contiguous in memory.
            EXPECT_EQ(pFile->nSlots, c.nPages + 2);
            // A page's slot is its number masked with nPageMask, which works only because the page
            // count is a power of two. With 64 pages, page 97 goes to slot 97 & 63 = 33.
            EXPECT_EQ(pFile->nPageMask, c.nPages - 1);
            // The window is the stretch of payload the ring covers once. Shifting an offset right
            // by nWindowShift gives the tag, which tells apart the pages that share a slot: for 64
            // pages the shift is 16.
            EXPECT_EQ(1u << pFile->nWindowShift, c.nPages * 1024);
            // 0xFF marks a slot that holds no page, so a fresh cache cannot mistake uninitialised
            // memory for page 0, whose tag is 0.
            EXPECT_TRUE(std::all_of(pFile->pTags, pFile->pTags + c.nPages + 2, [](u8 t) { return t == 0xFF; }));
        }
        EXPECT_EQ(pFile->pData != nullptr, c.bWhole);
        // The condition groups as (whole or paged) ? 0xFF : 0, so both buffered forms share one
        // flag value and direct reading has 0.
        EXPECT_EQ(pFile->bBuffered, c.bWhole || c.nPages != 0 ? 0xFF : 0);
        EXPECT_EQ(pFile->hFile == nullptr, c.bWhole) << "a whole payload keeps no handle";
        EXPECT_EQ(host.OpenHandles(), c.bWhole ? 0u : 1u);
        EXPECT_EQ(host.Asserts().size(), c.nAsserts);
        CloseFile(pFile);
    }
}

// The payload size comes from the file and may be far larger than what the file holds, so it must
// not decide how much memory an open takes.
TEST_F(UserFileTest, HugePayloadIsReadDirectly)
{
    // A header that claims 300,000,000 bytes: 2288 pages at least, more
    // than a cache holds, so the file is read directly and nothing that
    // large is allocated.
    DataFileSpec spec;
    spec.size = 300000000;
    spec.bCheckSum = false;
    host.PutFile("big.vrf", BuildDataFile(PatternBytes(5000), spec));
    UserFile* pFile = nullptr;
    ASSERT_EQ(Open("big.vrf", vqCache_Auto, &pFile), vqErr_Success);
    EXPECT_EQ(pFile->pTags, nullptr);
    EXPECT_EQ(pFile->pData, nullptr);
    // The peak covers everything allocated since Start, including blocks already freed, so a large
    // temporary buffer would show up here too.
    EXPECT_LT(pSys->nPeakBytes, 100000u);
    u8 aBuffer[16];
    EXPECT_EQ(ReadUserFile(pFile, aBuffer, 10, 16), aBuffer);
    EXPECT_EQ(ReadUserFile(pFile, aBuffer, 299999990, 16), nullptr) << "the host has no such bytes";
    CloseFile(pFile);
}

// Follows single reads through a ring of 64 slots, where a byte at offset n lies in page n >> 10,
// slot page & 63, with tag n >> 16. The steps build on each other: each one relies on the slots
// the earlier ones have filled, so their order matters.
TEST_F(UserFileTest, PageCacheReads)
{
    const std::vector<u8> payload = PatternBytes(100000, 5);
    host.PutFile("p.vrf", BuildDataFile(payload));
    UserFile* pFile = nullptr;
    ASSERT_EQ(Open("p.vrf", 40, &pFile), vqErr_Success);  // 64 pages, window 64 KiB
    ASSERT_EQ(pFile->nSlots, 66);
    // Drops the header read made by the open, leaving only page reads in the lists below.
    host.ClearReads();
    // Returns the host reads made since the last call and clears them, so each check sees the
    // reads of its own step.
    auto reads = [&] {
        std::vector<std::pair<u32, u32>> r;
        for (const HostRead& hr : host.Reads()) r.emplace_back(hr.nOffset, hr.nCount);
        host.ClearReads();
        return r;
    };
    using Reads = std::vector<std::pair<u32, u32>>;

    // 10 bytes at 1020 span pages 0 and 1: two slots, a pointer 1020 into the first
    const u8* p = ReadUserFile(pFile, nullptr, 1020, 10);
    // Pages 0 and 1 sit in neighbouring slots, so the ten bytes are contiguous and can be handed
    // out without copying.
    EXPECT_EQ(p, pFile->pSlots + 1020);
    EXPECT_TRUE(Same(p, payload, 1020, 10));
    EXPECT_EQ(reads(), (Reads{{28, 1024}, {28 + 1024, 1024}}));
    EXPECT_EQ(pFile->nPos, 1030u);
    // again: both slots hold their pages
    EXPECT_TRUE(Same(ReadUserFile(pFile, nullptr, 1000, 48), payload, 1000, 48));
    EXPECT_TRUE(reads().empty());
    // 64 KiB further the same slot 0 holds another page (tag 1)
    EXPECT_TRUE(Same(ReadUserFile(pFile, nullptr, 65536 + 5, 4), payload, 65536 + 5, 4));
    EXPECT_EQ(reads(), (Reads{{28 + 65536, 1024}}));
    EXPECT_EQ(pFile->pTags[0], 1);
    // the last slot of the ring runs on into a spare slot: page 63, then page 64
    p = ReadUserFile(pFile, nullptr, 63 * 1024 + 1000, 100);
    EXPECT_EQ(p, pFile->pSlots + 63 * 1024 + 1000);
    EXPECT_TRUE(Same(p, payload, 63 * 1024 + 1000, 100));
    EXPECT_EQ(reads(), (Reads{{28 + 63 * 1024, 1024}, {28 + 64 * 1024, 1024}}));
    // the last page is short (100000 - 97 * 1024 = 672 bytes): only those are read,
    // so a host that refuses short reads serves it (slot 97 & 63 = 33, tag 1)
    p = ReadUserFile(pFile, nullptr, 99990, 10);
    EXPECT_TRUE(Same(p, payload, 99990, 10));
    EXPECT_EQ(reads(), (Reads{{28 + 99328, 672}}));
    // a run that does not fit the ring: a direct read into the buffer, or nothing
    std::vector<u8> buffer(5000);
    // Bytes 63488 to 68487 touch pages 62 to 66, which would need slots 62 to 66, while the last
    // spare slot is 65. Callers that pass no buffer must therefore be ready for null on longer
    // reads.
    EXPECT_EQ(ReadUserFile(pFile, nullptr, 62 * 1024, 5000), nullptr);
    EXPECT_EQ(ReadUserFile(pFile, buffer.data(), 62 * 1024, 5000), buffer.data());
    EXPECT_TRUE(Same(buffer.data(), payload, 62 * 1024, 5000));
    // One host read for both calls: the one without a buffer read nothing, and the one with a
    // buffer fetched all 5000 bytes at once instead of page by page.
    EXPECT_EQ(reads(), (Reads{{28 + 62 * 1024, 5000}}));
    CloseFile(pFile);
}

// A slot must not carry a page's tag unless the page was read. Otherwise the second read here
// would find a matching tag and return whatever the failed read left behind.
TEST_F(UserFileTest, FailedPageReadLeavesTheSlotEmpty)
{
    const std::vector<u8> payload = PatternBytes(100000, 6);
    host.PutFile("p.vrf", BuildDataFile(payload));
    UserFile* pFile = nullptr;
    ASSERT_EQ(Open("p.vrf", 40, &pFile), vqErr_Success);
    // Offset 5000 lies in page 4 and the ten bytes stay within it, so this read needs one host
    // call, and that is the one made to fail.
    host.FailFileCalls(host.FileCalls());
    EXPECT_EQ(ReadUserFile(pFile, nullptr, 5000, 10), nullptr);
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{"Error! Read file failed: p.vrf"});
    EXPECT_TRUE(Same(ReadUserFile(pFile, nullptr, 5000, 10), payload, 5000, 10)) << "read again";
    CloseFile(pFile);
}

// The range check must give the same answer and the same log line for whole, direct and paged
// files. A read is allowed up to and including the payload's end, so an empty read at offset
// 100000 succeeds and returns a non-null pointer.
TEST_F(UserFileTest, ReadRange)
{
    const std::vector<u8> payload = PatternBytes(100000, 7);
    host.PutFile("r.vrf", BuildDataFile(payload));
    struct Case {
        const char* name;
        u32 nOffset, nCount;
        bool bOk;
    };
    // In the wrapping case 0xFFFFFFF0 + 0x20 comes to 0x10 in 32 bits, so comparing that sum with
    // the payload size would let the read through.
    static const Case kCases[] = {
        {"ends at the payload's end", 99990, 10, true},
        {"one byte more", 99990, 11, false},
        {"empty read at the end", 100000, 0, true},
        {"starts past the end", 100001, 0, false},
        {"offset and count wrap", 0xFFFFFFF0u, 0x20, false},
        {"count alone too large", 0, 0xFFFFFFFFu, false},
    };
    // The u32 casts give the list elements one common type, which the range loop needs. The plain
    // 32 asks for 32 pages, and 32768 bytes are fewer than the 100000 of the payload, so this file
    // is really paged.
    for (u32 nMode : {u32(vqCache_Whole), u32(vqCache_Direct), u32(32)}) {
        UserFile* pFile = nullptr;
        ASSERT_EQ(Open("r.vrf", nMode, &pFile), vqErr_Success);
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << nMode);
            host.ClearMessages();
            // 64 bytes are enough because the accepted cases read at most 10; the refused ones
            // must fail before they write to the buffer.
            std::vector<u8> buffer(64);
            const u8* p = ReadUserFile(pFile, buffer.data(), c.nOffset, c.nCount);
            EXPECT_EQ(p != nullptr, c.bOk);
            if (c.bOk) {
                EXPECT_TRUE(Same(p, payload, c.nOffset, c.nCount));
                EXPECT_TRUE(ErrorLines().empty());
            } else {
                char aLine[120];
                std::snprintf(aLine, sizeof(aLine), "Error! Read file out of range: r.vrf\n\tReadPos 0x%08x, tReadSize 0x%08x",
                              c.nOffset, c.nCount);
                EXPECT_EQ(ErrorLines(), std::vector<std::string>{aLine});
            }
        }
        CloseFile(pFile);
    }
}

// kFileCurrentPos as the offset continues where the last read ended. The position has to move in
// all three read modes, including those that copy nothing into the caller's buffer.
TEST_F(UserFileTest, CurrentPositionFollowsEveryRead)
{
    const std::vector<u8> payload = PatternBytes(100000, 8);
    host.PutFile("c.vrf", BuildDataFile(payload));
    for (u32 nMode : {u32(vqCache_Whole), u32(vqCache_Direct), u32(32)}) {
        SCOPED_TRACE(nMode);
        UserFile* pFile = nullptr;
        ASSERT_EQ(Open("c.vrf", nMode, &pFile), vqErr_Success);
        u8 aBuffer[8];
        EXPECT_TRUE(Same(ReadUserFile(pFile, aBuffer, 100, 4), payload, 100, 4));
        // The first read ended at 100 + 4 = 104, so this one starts there and leaves the position
        // at 112 for the next.
        EXPECT_TRUE(Same(ReadUserFile(pFile, aBuffer, kFileCurrentPos, 8), payload, 104, 8));
        EXPECT_TRUE(Same(ReadUserFile(pFile, aBuffer, kFileCurrentPos, 8), payload, 112, 8));
        EXPECT_EQ(pFile->nPos, 120u);
        CloseFile(pFile);
    }
}

// With a mapped image, reads return pointers into the image itself, so these stay usable only
// until CloseFile gives the image back to the host.
TEST_F(UserFileTest, MappedImagesAreUsedInPlace)
{
    TestHost h;
    h.bMap = true;
    UserSystemState* s = nullptr;
    ASSERT_EQ(h.Start(&s), vqErr_Success);
    const std::vector<u8> payload = PatternBytes(200000, 2);
    h.PutFile("img.vrf", BuildDataFile(payload));
    UserFile* pFile = nullptr;
    // any cache mode: the image is used in place
    ASSERT_EQ(OpenFile(s, U16Name("img.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Auto, &pFile), 0u);
    EXPECT_EQ(pFile->nMapped, 1);
    EXPECT_EQ(pFile->hFile, nullptr);
    EXPECT_EQ(pFile->pTags, nullptr);
    EXPECT_EQ(h.ImagesOutstanding(), 1u);
    // Not even the header was fetched by a host read; it is taken from the image as well.
    EXPECT_TRUE(h.Reads().empty());
    const u8* p = ReadUserFile(pFile, nullptr, 150000, 50);
    // The payload starts 28 bytes into the image, right after the header.
    EXPECT_EQ(p, pFile->pImage + 28 + 150000);
    EXPECT_TRUE(Same(p, payload, 150000, 50));
    CloseFile(pFile);
    EXPECT_EQ(h.ImagesOutstanding(), 0u);

    // an image shorter than its header says is refused and given back
    h.nMapSizeCut = 1;
    EXPECT_EQ(OpenFile(s, U16Name("img.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Auto, &pFile),
              vqErr_InvResource);
    EXPECT_EQ(h.LogLines().back(), "Error! Read file failed: img.vrf");
    EXPECT_EQ(h.ImagesOutstanding(), 0u);
    h.Stop(s);
}

// A file to be read whole that holds less than its header promises is
// refused before its payload is allocated at the promised size.
TEST_F(UserFileTest, WholePayloadReadFailure)
{
    struct Case {
        const char* name;
        // In the second case 0xBFFFFFE3 + 28 = 0xBFFFFFFF, which does not wrap, so the size is
        // caught by comparing it with the 36 bytes the file has, not by the overflow case of
        // HeaderChecks.
        u32 nClaimed;  // the header's payload size
        u32 nHeld;     // payload bytes the file has
    };
    static const Case kCases[] = {
        {"5000 promised, 4000 held", 5000, 4000},
        {"36 bytes claiming 3 GiB", 0xBFFFFFE3, 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DataFileSpec spec;
        spec.size = c.nClaimed;
        spec.bCheckSum = false;
        host.PutFile("w.vrf", BuildDataFile(PatternBytes(c.nHeld), spec));
        host.ClearMessages();
        // Has to come before the open, so that the largest request seen afterwards can only stem
        // from it.
        host.ResetLargestRequest();
        UserFile* pFile = nullptr;
        EXPECT_EQ(Open("w.vrf", vqCache_Whole, &pFile), vqErr_InvResource);
        EXPECT_EQ(ErrorLines(), std::vector<std::string>{"Error! Read file failed: w.vrf"});
        EXPECT_EQ(host.OpenHandles(), 0u);
        // 1 is also the count OutOfMemoryWhileOpening expects when no file is open, so the refused
        // open has left nothing allocated.
        EXPECT_EQ(pSys->nAllocCount, 1u);
        EXPECT_EQ(host.LargestRequest(), 0u) << "refused before anything is allocated";
    }
}

// Open files form a list with the newest at the head, here c, b, a. Closing b must join c to a;
// setting the head to b's successor instead would drop c from the list while it is still open.
TEST_F(UserFileTest, ClosingOutOfOrderKeepsTheNewerFilesListed)
{
    host.PutFile("a.vrf", BuildDataFile(PatternBytes(10)));
    host.PutFile("b.vrf", BuildDataFile(PatternBytes(10)));
    host.PutFile("c.vrf", BuildDataFile(PatternBytes(10)));
    UserFile *pA = nullptr, *pB = nullptr, *pC = nullptr;
    ASSERT_EQ(Open("a.vrf", vqCache_Direct, &pA), 0u);
    ASSERT_EQ(Open("b.vrf", vqCache_Direct, &pB), 0u);
    ASSERT_EQ(Open("c.vrf", vqCache_Direct, &pC), 0u);
    EXPECT_EQ(pSys->nOpenFiles, 3u);
    EXPECT_EQ(pSys->nPeakOpenFiles, 3u);
    CloseFile(pB);  // not the newest: reported, and unlinked where it is
    EXPECT_EQ(host.Asserts().size(), 1u);
    EXPECT_EQ(pSys->nOpenFiles, 2u);
    EXPECT_EQ(pSys->pOpenFiles, pC);
    EXPECT_EQ(pC->pNext, pA);
    CloseFile(pC);
    CloseFile(pA);
    EXPECT_EQ(pSys->pOpenFiles, nullptr);
    // Still the one report from closing b: c and then a were each the newest file when they were
    // closed.
    EXPECT_EQ(host.Asserts().size(), 1u);
}

TEST_F(UserFileTest, OpensAreLogged)
{
    host.PutFile("a.vrf", BuildDataFile(PatternBytes(10)));
    UserFile* pFile = nullptr;
    ASSERT_EQ(Open("a.vrf", vqCache_Direct, &pFile), 0u);
    CloseFile(pFile);
    ASSERT_EQ(Open("a.vrf", vqCache_Direct, &pFile, vqFileAccess_Read, vqDataType_Built), 0u);
    CloseFile(pFile);
    std::vector<std::string> utf16;
    for (const HostLogRecord& r : host.LogRecords())
        if (r.nCode == vqLogCode_Utf16) utf16.push_back(r.Text());
    // The explicit length of 10 is needed because the UTF-16 text has a zero after each letter,
    // where a plain C string would end.
    const std::string kName("a\0.\0v\0r\0f\0", 10);
    // Two opens and two closes, each logging the file name once.
    EXPECT_EQ(utf16, (std::vector<std::string>{kName, kName, kName, kName}));
    const std::vector<std::string> lines = host.LogLines();
    // The second open brings the number of open files back to 1, which equals the old peak and so
    // logs nothing.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Open files peak value : 1"), 1) << "only a new peak";
    EXPECT_EQ(host.Opens().at(1).nDataType, vqDataType_Built) << "the data type reaches the host";
}

// Payload offsets start after room left for the header, which can be filled in only at close, when
// the final payload size is known.
TEST_F(UserFileTest, WrittenFilesGetTheirHeaderAtClose)
{
    UserFile* pFile = nullptr;
    ASSERT_EQ(Open("out.vrf", 0, &pFile, vqFileAccess_Write, vqDataType_UserData), vqErr_Success);
    static const u8 kFirst[] = {1, 2, 3, 4, 5};
    static const u8 kSecond[] = {0xA0, 0xB0, 0xC0};
    EXPECT_EQ(WriteUserFile(pFile, kFirst, 0, 5), 5u);
    // The result is the position after the write, not the number of bytes written: 3 bytes from
    // position 5 give 8.
    EXPECT_EQ(WriteUserFile(pFile, kSecond, kFileCurrentPos, 3), 8u);
    EXPECT_EQ(ReadUserFile(pFile, nullptr, 0, 1), nullptr) << "not open for reading";
    CloseFile(pFile);
    ByteBuilder expected;
    expected.Text("Corvane File").U8(0xFF).Zeros(3);
    expected.U8(0xAA).U8(0x55).U8(0xFE).U8(0xFF);  // the mark 0xFFFE55AA
    expected.U32Le(8).U32Le(0);                    // 8 payload bytes, no checksum
    expected.Bytes(kFirst).Bytes(kSecond);
    EXPECT_EQ(host.GetFile("out.vrf"), expected.Data());
    EXPECT_EQ(host.Asserts().size(), 1u);
}

TEST_F(UserFileTest, WriteFailuresAreLogged)
{
    UserFile* pFile = nullptr;
    ASSERT_EQ(Open("out.vrf", 0, &pFile, vqFileAccess_Write, vqDataType_UserData), vqErr_Success);
    static const u8 kData[] = {1, 2, 3};
    host.FailFileCalls(host.FileCalls(), 2);  // this write and the header at close
    // The failure shows in the log and not in the result, which is the position after the three
    // bytes as in a successful write.
    EXPECT_EQ(WriteUserFile(pFile, kData, 0, 3), 3u);
    CloseFile(pFile);
    EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"Error! Write file failed: out.vrf",
                                                      "Error! Write file failed: out.vrf"}));
    EXPECT_EQ(host.OpenHandles(), 0u);
}

// Bad arguments are refused with a code alone, while a host that cannot open the file also gets an
// error line. The 17-character name is refused for its length; the 15 characters of the last case
// pass that check and reach the host.
TEST_F(UserFileTest, ArgumentsAndWriteOpenFailures)
{
    struct Case {
        const char* name;
        const char* szName;
        u32 nAccess;
        u32 nType;
        u32 nExpected;
        std::string line;
    };
    static const Case kCases[] = {
        {"17-character name", "abcdefghijklm.vrf", vqFileAccess_Read, vqDataType_Resource, vqErr_InvArg, ""},
        {"empty name", "", vqFileAccess_Read, vqDataType_Resource, vqErr_InvArg, ""},
        {"data type 0", "a.vrf", vqFileAccess_Read, 0, vqErr_InvArg, ""},
        {"data type 4", "a.vrf", vqFileAccess_Read, 4, vqErr_InvArg, ""},
        {"access 3", "a.vrf", 3, vqDataType_UserData, vqErr_NotSupport, ""},
        {"resources are not written", "a.vrf", vqFileAccess_Write, vqDataType_Resource, vqErr_InvArg, ""},
        {"write open refused", "no/such/dir.vrf", vqFileAccess_Write, vqDataType_UserData, vqErr_NotFound,
         "Error! Can NOT open file: no/such/dir.vrf"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        host.ClearMessages();
        UserFile* pFile = reinterpret_cast<UserFile*>(1);
        EXPECT_EQ(OpenFile(pSys, U16Name(c.szName), c.nAccess, c.nType, 0, &pFile), c.nExpected);
        EXPECT_EQ(pFile, nullptr);
        EXPECT_EQ(ErrorLines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
    EXPECT_EQ(pSys->nOpenFiles, 0u);
}

// Each allocation of an open is failed in turn, in every read mode: the
// result is 7 and nothing stays open, mapped or allocated.
TEST_F(UserFileTest, OutOfMemoryWhileOpening)
{
    for (bool bMap : {false, true}) {
        for (u32 nMode : {u32(vqCache_Direct), u32(vqCache_Whole), u32(64)}) {
            bool bOpened = false;
            // n picks which allocation after Start fails. Once n is beyond the number the open
            // makes, the open succeeds and the loop ends; the limit of 5 keeps it finite, and the
            // check on bOpened below fails if it was too low.
            for (size_t n = 0; n < 5 && !bOpened; n++) {
                SCOPED_TRACE(testing::Message() << "map " << bMap << " mode " << nMode << " call " << n);
                TestHost h;
                h.bMap = bMap;
                // Turns on the checksum so that the buffer for its chunks is among the allocations
                // that fail.
                h.bCheckCRC = 1;
                UserSystemState* s = nullptr;
                ASSERT_EQ(h.Start(&s), vqErr_Success);
                // 200000 bytes are more than the 65536 that 64 pages cover, so the last mode
                // really sets up a page cache instead of holding the payload whole.
                h.PutFile("o.vrf", BuildDataFile(PatternBytes(200000)));
                // Counted after Start, so that the allocations of Start itself are not the ones
                // that fail.
                h.FailAllocCalls(h.AllocCalls() + n);
                UserFile* pFile = nullptr;
                const u32 nErr =
                    OpenFile(s, U16Name("o.vrf"), vqFileAccess_Read, vqDataType_Resource, nMode, &pFile);
                if (nErr == vqErr_Success) {
                    bOpened = true;
                    CloseFile(pFile);
                } else {
                    EXPECT_EQ(nErr, vqErr_OutOfMemory);
                    EXPECT_EQ(h.OpenHandles(), 0u);
                    EXPECT_EQ(h.ImagesOutstanding(), 0u);
                    EXPECT_EQ(s->nAllocCount, 1u);
                }
                h.Stop(s);
            }
            EXPECT_TRUE(bOpened);
        }
    }
}
