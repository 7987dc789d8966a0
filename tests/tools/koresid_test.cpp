/*
 * Parses accepted and refused spellings of one GUID, checking every field and the formatted text
 * after success and an unchanged first field after failure.
 */
#include "tools/kores/koresid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* szText;
    bool bValid;
};

// Braces may be absent but not unpaired, and hex digits may be in either case.
static const Case kCases[] = {
    {"{E55B3796-3165-49B7-82DB-4B300A593BD4}", true},
    {"E55B3796-3165-49B7-82DB-4B300A593BD4", true},
    {"e55b3796-3165-49b7-82db-4b300a593bd4", true},
    {"{E55B3796-3165-49B7-82DB-4B300A593BD4", false},
    {"E55B3796-3165-49B7-82DB4B300A593BD4", false},
    {"E55B3796-3165-49B7-82DB-4B300A593BD", false},
    {"G55B3796-3165-49B7-82DB-4B300A593BD4", false},
    {"E55B3796+3165-49B7-82DB-4B300A593BD4", false},
    {"", false},
};

TEST(KoresId, ParsesTheGuidForm)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szText);
        vqResID id{};
        // Differs from the parsed value, so a refused text that had already stored its valid
        // leading digits would show.
        id.nData1 = 0x5A5A5A5A;
        const bool bParsed = kores::ParseResId(c.szText, &id);
        EXPECT_EQ(bParsed, c.bValid);
        if (bParsed) {
            EXPECT_EQ(id.nData1, 0xE55B3796u);
            EXPECT_EQ(id.nData2, 0x3165u);
            EXPECT_EQ(id.nData3, 0x49B7u);
            const u8 data4[8] = {0x82, 0xDB, 0x4B, 0x30, 0x0A, 0x59, 0x3B, 0xD4};
            EXPECT_EQ(std::basic_string<u8>(id.aData4, 8), std::basic_string<u8>(data4, 8));
            // Formatting restores braces and upper case, whichever accepted spelling came in.
            EXPECT_EQ(kores::FormatResId(id), "{E55B3796-3165-49B7-82DB-4B300A593BD4}");
        } else {
            EXPECT_EQ(id.nData1, 0x5A5A5A5Au);
        }
    }
}

} // namespace
