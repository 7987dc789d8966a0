#include "tools/kores/koresreader.h"

#include "support/bytebuilder.h"
#include "support/checksumref.h"
#include "support/rescontainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kores::Layout;

const vqResID kId = MakeResId(0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16});

// A data file around an engine-layout container with one entry, built by
// hand: 28-byte header, then the container (20-byte header, one entry, 4
// bytes of data at offset 44). bBig writes every number big-endian.
std::vector<u8> DataFile(bool bBig, u32 nCheckSum)
{
    ByteBuilder container;
    auto u32v = [&](ByteBuilder& b, u32 v) { bBig ? b.U32Be(v) : b.U32Le(v); };
    container.Text("KoResV4").U8(0).Zeros(8);
    u32v(container, 1);
    u32v(container, kId.nData1);
    bBig ? container.U16Be(kId.nData2).U16Be(kId.nData3) : container.U16Le(kId.nData2).U16Le(kId.nData3);
    container.Bytes(kId.aData4);
    u32v(container, 44);
    u32v(container, 4);
    container.Text("DATA");

    ByteBuilder file;
    file.Text("Corvane File").U8(bBig ? 0 : 0xFF).Zeros(3);
    u32v(file, 0xFFFE55AA);
    u32v(file, static_cast<u32>(container.Size()));
    u32v(file, nCheckSum);
    file.Bytes(container.Data());
    return file.Data();
}

TEST(KoresRead, ReadsDataFilesInEitherByteOrder)
{
    for (bool bBig : {false, true}) {
        SCOPED_TRACE(bBig);
        const kores::Container c = kores::ReadContainer(DataFile(bBig, 0));
        EXPECT_TRUE(c.bDataFile);
        EXPECT_EQ(c.layout, bBig ? Layout::EngineSwapped : Layout::Engine);
        ASSERT_EQ(c.entries.size(), 1u);
        EXPECT_EQ(vqGuidEqual(&c.entries[0].id, &kId), 0xFFFFFFFFu);
        const std::span<const u8> data = c.Data(c.entries[0]);
        EXPECT_EQ(std::string(data.begin(), data.end()), "DATA");
    }
}

struct BadCase {
    const char* name;
    std::function<void(std::vector<u8>&)> damage;
    const char* szReason;  // a part of the message
};

static const BadCase kBadDataFiles[] = {
    {"payload cut short", [](std::vector<u8>& b) { b.pop_back(); }, "gives 48 payload bytes, the file has 47"},
    {"a byte after the payload", [](std::vector<u8>& b) { b.push_back(0); }, "the file has 49"},
    {"header cut short", [](std::vector<u8>& b) { b.resize(20); }, "too few for a data-file header"},
    {"mark wrong", [](std::vector<u8>& b) { b[17] = 0x54; }, "byte-order mark"},
    {"reversed mark without the convertible byte",
     [](std::vector<u8>& b) {
         b[12] = 0xFF;
         b[16] = 0xFF; b[17] = 0xFE; b[18] = 0x55; b[19] = 0xAA;
     },
     "byte-order mark"},
    {"checksum wrong", [](std::vector<u8>& b) { b[24] = 1; }, "checksum"},
    {"container magic wrong", [](std::vector<u8>& b) { b[28 + 3] = 'X'; }, "magic"},
    {"entry past the payload", [](std::vector<u8>& b) { b[28 + 40] = 45; }, "passes the end"},
};

TEST(KoresRead, RefusesDamagedDataFiles)
{
    for (const BadCase& c : kBadDataFiles) {
        SCOPED_TRACE(c.name);
        std::vector<u8> image = DataFile(false, 0);
        c.damage(image);
        try {
            kores::ReadContainer(image);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.szReason), std::string::npos) << e.what();
        }
    }
}

// The checksum, when stored, is checked: the right one passes, a changed
// payload byte fails.
TEST(KoresRead, VerifiesAStoredChecksum)
{
    std::vector<u8> image = DataFile(false, 0);
    const std::vector<u8> payload(image.begin() + 28, image.end());
    u32 nSum = 0, nCount = 0;
    CheckSumReference(payload, &nSum, &nCount);
    image = DataFile(false, nSum);
    EXPECT_EQ(kores::ReadContainer(image).nCheckSum, nSum);
    image.back() ^= 1;
    EXPECT_THROW(kores::ReadContainer(image), std::runtime_error);
}

// A bare container is read in the layout whose directory fits; an engine
// container also fits the tool layout as an empty directory, and the
// fuller reading wins. A named layout is the only one tried.
TEST(KoresRead, FindsTheLayoutOfABareContainer)
{
    const std::vector<u8> file = DataFile(true, 0);
    const std::vector<u8> bare(file.begin() + 28, file.end());
    const kores::Container c = kores::ReadContainer(bare);
    EXPECT_FALSE(c.bDataFile);
    EXPECT_EQ(c.layout, Layout::EngineSwapped);
    EXPECT_EQ(c.entries.size(), 1u);

    EXPECT_EQ(kores::ReadContainer(bare, Layout::Tool).entries.size(), 0u);
    EXPECT_THROW(kores::ReadContainer(bare, Layout::Engine), std::runtime_error);
    EXPECT_THROW(kores::ReadContainer(file, Layout::Engine), std::runtime_error);  // the file holds big-endian

    const std::vector<u8> tool = BuildToolContainer({{kId, {1, 2, 3}}});
    EXPECT_EQ(kores::ReadContainer(tool).layout, Layout::Tool);
    EXPECT_EQ(kores::ReadContainer(tool).entries.size(), 1u);
}

// A stored size of 0 reads as the rest of the container.
TEST(KoresRead, SizeZeroIsTheRestOfTheContainer)
{
    std::vector<u8> tool = BuildToolContainer({{kId, {1, 2, 3}}});
    tool[16 + 20] = 0;
    tool.push_back(4);
    const kores::Container c = kores::ReadContainer(tool, Layout::Tool);
    const std::span<const u8> data = c.Data(c.entries[0]);
    EXPECT_EQ(std::vector<u8>(data.begin(), data.end()), (std::vector<u8>{1, 2, 3, 4}));
}

} // namespace
