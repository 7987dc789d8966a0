// Inline readings: codes from spellings with a tone digit, and the last
// pending character read with the given syllable, kept by the segmentation.

#include "cefrontrig.h"

#include "vqttsfront/tts/engine/kt-ce/koceinline.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(InlineReading, CodesFromSpellings)
{
    struct Case {
        const char* szText;
        u16 nMandarin, nCantonese;
    };
    static const Case kCases[] = {
        {"hang2", 115 * 16 + 2, 226 * 16 + 2},  // hang: Mandarin row 114, Cantonese row 225
        {"zhuang4", 400 * 16 + 4, 0},      // six letters and the tone
        {"baa1", 0, 16 * 16 + 1},          // baa is Cantonese row 15
        {"ma", 0, 0},                      // no tone digit
        {"ma0", 0, 0},                     // tone 0 is none
        {"2", 0, 0},                       // no letters
        {"xyz3", 0, 0},
        {"zhuangg4", 0, 0},                // longer than any spelling
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szText);
        const u8* p = reinterpret_cast<const u8*>(c.szText);
        const u32 n = static_cast<u32>(std::strlen(c.szText));
        EXPECT_EQ(CeSession_MandarinCode(p, n), c.nMandarin);
        EXPECT_EQ(CeSession_CantoneseCode(p, n), c.nCantonese);
    }
}

TEST(InlineReading, FixesTheLastPendingCharacter)
{
    CeFrontRig t({{MandarinDictionaryId, tiny(), "dict"}});
    EXPECT_EQ(t.Append(kCeKindChinese, Gbk({0xD2F8, 0xD0D0})), 4u);  // 银行, not yet processed
    const char* r = "heng2";
    CeInline_Apply(kCeModeMandarin, &t.work->seg, reinterpret_cast<const u8*>(r), 5);
    EXPECT_EQ(t.work->seg.aFlags[1], kCeFlagFixed);
    CeFrontEnd_Flush(t.pHolder, &t.front, &t.work->seg);
    EXPECT_EQ(t.Records(), "0 43 | 18 49");  // 行 keeps heng2
    // Nothing pending: nothing changes.
    CeFrontRig e({{MandarinDictionaryId, tiny(), "dict"}});
    CeInline_Apply(kCeModeMandarin, &e.work->seg, reinterpret_cast<const u8*>(r), 5);
    EXPECT_EQ(e.work->seg.aFlags[0], 0);
}
