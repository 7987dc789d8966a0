// The Chinese front end over damaged data: the hand-laid dictionary, word
// lexicon and name model with bytes changed at random (a fixed seed), read
// through the whole segmentation. Whatever the damage, every record holds
// Mandarin phone ids within its length, and nothing is read outside a
// resource (the sanitizer build checks that).

#include "cefrontrig.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chsnamerule.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Changes nFlips bytes at or after nFrom.
std::vector<u8> damage(std::vector<u8> b, std::mt19937& rng, size_t nFrom, int nFlips)
{
    for (int i = 0; i < nFlips; i++) {
        const size_t at = nFrom + rng() % (b.size() - nFrom);
        b[at] = static_cast<u8>(rng());
    }
    return b;
}

} // namespace

TEST(CeFrontEndOnDamagedData, RecordsStayWithinTheirLimits)
{
    std::mt19937 rng(20261212);
    const std::vector<u8> text = Gbk({0xB5A5, 0xC3F7, 0xD2F8, 0xD0D0, 0xD6D8, 0xC7EC, 0xB0A1});  // 单明银行重庆啊
    for (int round = 0; round < 150; round++) {
        SCOPED_TRACE(round);
        // Damage the records and tables (behind the index), the lexicon and
        // the model everywhere.
        CeFrontRig t({{MandarinDictionaryId, damage(tiny(), rng, 27080, 1 + round % 6), "dict"},
                      {WordLexiconId, damage(kChongqing, rng, 0, 1 + round % 4), "lex"},
                      {NameModelId, damage(kNameModel, rng, 0, round % 3), "names"}});
        for (size_t n = 2; n <= text.size(); n += 2) {
            t.nWords = 0;
            CeFrontEnd_Reset(&t.work->seg, &t.work->sentence);
            t.Read(std::vector<u8>(text.begin(), text.begin() + static_cast<long>(n)));
            ASSERT_LE(t.nWords, 128);
            for (u32 w = 0; w < t.nWords; w++) {
                ASSERT_GE(t.words[w].nAlternatives, 1);
                ASSERT_LE(t.words[w].nLength + t.words[w].nAlternatives - 1, 128u);
                for (u32 i = 0; i < t.words[w].nLength; i++) ASSERT_LE(t.words[w].aIds[i], 80) << w << " " << i;
            }
        }
    }
}
