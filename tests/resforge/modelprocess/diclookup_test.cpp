// The dictionary lookup: the last line whose word matches gives the phones.

#include "resforge/modelprocess/diclookup.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr u64 kTestMaxBytes = u64{1} << 20; // the bound the tests read their files with

TEST(LookupDictionary, LastMatchingLineWins)
{
    ScratchCwd dir;
    WriteBytes("dict.txt", Utf16Le("开灯 Cn_k Cn_ai\r\n关灯 Cn_g\r\nnoblank\r\n开灯 Cn_k2\r\n开 Cn_x\r\n"));
    TextLineReader reader;
    ASSERT_TRUE(reader.Open("dict.txt", kTestMaxBytes, "a test file"));
    const u16 word[] = {0x5F00, 0x706F, 0}; // 开灯
    u16 out[16] = {'u', 0};
    LookupDictionary(word, out, 16, reader);
    const u16 expected[] = {' ', 'C', 'n', '_', 'k', '2', '\r', '\n', 0};
    EXPECT_EQ(0, memcmp(out, expected, sizeof expected));
    // No match leaves the buffer; a short buffer is never overrun.
    reader.Rewind();
    const u16 none[] = {'z', 0};
    LookupDictionary(none, out, 16, reader);
    EXPECT_EQ(out[1], 'C');
    reader.Rewind();
    u16 small[4];
    LookupDictionary(word, small, 4, reader);
    EXPECT_EQ(small[3], 0);
    EXPECT_EQ(small[1], 'C');
}

} // namespace
