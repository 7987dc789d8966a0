#include "common/vqresid.h"

#include "support/rescontainer.h"

#include <gtest/gtest.h>

namespace {

TEST(VqGuidEqual, AllBitsSetWhenEqual)
{
    const vqResID a = MakeResId(0xE55B3796, 0x3165, 0x49B7, {0x82, 0xDB, 0x4B, 0x30, 0x0A, 0x59, 0x3B, 0xD4});
    const vqResID b = a;
    EXPECT_EQ(vqGuidEqual(&a, &a), 0xFFFFFFFFu);
    EXPECT_EQ(vqGuidEqual(&a, &b), 0xFFFFFFFFu);
}

// A difference in any one field, or any one of the last eight bytes, makes
// the identifiers unequal.
TEST(VqGuidEqual, ZeroWhenAnyPartDiffers)
{
    const vqResID base = MakeResId(0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16});
    for (int nPart = 0; nPart < 11; nPart++) {
        SCOPED_TRACE(nPart);
        vqResID other = base;
        if (nPart == 0) other.nData1 ^= 0x80000000u;
        if (nPart == 1) other.nData2 ^= 1;
        if (nPart == 2) other.nData3 ^= 0x100;
        if (nPart >= 3) other.aData4[nPart - 3] ^= 0x40;
        EXPECT_EQ(vqGuidEqual(&base, &other), 0u);
        EXPECT_EQ(vqGuidEqual(&other, &base), 0u);
    }
}

} // namespace
