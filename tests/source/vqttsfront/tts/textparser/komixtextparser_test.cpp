/*
 * Feeds bytes in GBK, UTF-16, UTF-8 and Big5 to a mixed text parser inside a front-end host and
 * compares the runs that come back with strings such as "6:b4f2": the run's type, a colon and its
 * bytes in hex, with a blank between runs. Two tiny hand-made conversion tables serve the tests of
 * code page switching, while the wide sweeps read the image registered as "grm.vrf". For the sweep
 * over GB2312 the expected values are worked out with iconv, independently of the parser's own
 * tables. Each test builds its own host, and Create must have returned 0 before the holder and
 * parser behind fe.p are used.
 */
#include "vqttsfront/tts/textparser/komixtextparser.h"

#include "cpfixture.h"
#include "data/builtindata.h"
#include "platform/builtinres.h"

#include <gtest/gtest.h>

#include <clocale>
#include <iconv.h>

#include <string>
#include <vector>

using namespace cpfixture;

namespace {

// U+6253 and GBK B4F2 in both directions: the pair table leads from Unicode, the code table back
// to it. No other hanzi has an entry, so tests on this host keep to ASCII and this one character.
std::vector<kores::Entry> GbkEntries()
{
    return {{UniToGbkTables[0], PairTable(0x80, {{0x6253, 0xB4F2}}), "mandarin"},
            {GbkCodeTable, CodeTable({{0xB4F2, 0x6253}}), "gbk"}};
}

// The built-in image "grm.vrf".
std::vector<u8> BuiltinImage()
{
    // Registration has to come before the lookup. An image that is not found gives an empty
    // vector, which the callers turn into a failed assertion.
    RegisterBuiltinData();
    const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
    if (pImage == nullptr) return {};
    return std::vector<u8>(pImage->pData, pImage->pData + pImage->nSize);
}

// glibc's reading of nBytes of charset as one Unicode code, 0 for none.
u32 IconvCode(const char* szCharset, const u8* p, size_t nBytes)
{
    // Naming the byte order keeps iconv from writing a byte order mark, so one character gives
    // exactly four bytes of output.
    iconv_t cd = iconv_open("UTF-32LE", szCharset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    // Room for at most 8 input bytes; the callers pass 2.
    char in[8];
    for (size_t i = 0; i < nBytes; i++) in[i] = static_cast<char>(p[i]);
    char out[16];
    char* pIn = in;
    char* pOut = out;
    size_t nIn = nBytes;
    size_t nOut = sizeof out;
    const size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
    iconv_close(cd);
    // An error, input left over, or anything but one code (16 - nOut must be 4) counts as no code.
    // The descriptor is closed before this test, so no return path leaks it.
    if (r == static_cast<size_t>(-1) || nIn != 0 || sizeof out - nOut != 4) return 0;
    // Unicode ends at 10FFFF, so the fourth byte is zero and can be left out. The casts to u8 keep
    // bytes from 0x80 up from being sign-extended where char is signed.
    return static_cast<u8>(out[0]) | static_cast<u8>(out[1]) << 8 | static_cast<u8>(out[2]) << 16;
}

}  // namespace

TEST(MixedTextParser, StartsOnGbkAndSwitchesWithTheParameter)
{
    FrontEndHost fe(GbkEntries());
    ASSERT_EQ(fe.Create(), 0u);
    EXPECT_EQ(MixedTextParser_GetCodePage(fe.p->pHolder, fe.p->pParser), 936);
    uintptr_t v = 0;
    EXPECT_EQ(TtsGetParam(fe.p, TtsParam_CodePage, &v), 0u);
    EXPECT_EQ(v, 936u);
    // The instance parameter and the parser share one code page: a value set through TtsSetParam
    // must be seen by both getters.
    EXPECT_EQ(TtsSetParam(fe.p, TtsParam_CodePage, 65001), 0u);
    EXPECT_EQ(TtsGetParam(fe.p, TtsParam_CodePage, &v), 0u);
    EXPECT_EQ(v, 65001u);
    EXPECT_EQ(MixedTextParser_GetCodePage(fe.p->pHolder, fe.p->pParser), 65001);
    // A number outside the table changes nothing.
    EXPECT_NE(MixedTextParser_SetCodePage(fe.p->pHolder, fe.p->pParser, 1252), 0u);
    EXPECT_EQ(MixedTextParser_GetCodePage(fe.p->pHolder, fe.p->pParser), 65001);
}

TEST(MixedTextParser, SwitchingStartsTheNewDecoderAtTheFirstUnconvertedByte)
{
    FrontEndHost fe(GbkEntries());
    ASSERT_EQ(fe.Create(), 0u);
    // In GBK: the digit 1, then the letter A, which is held back for the
    // next run. Switched to UTF-16 there, the bytes 41 00 read as A.
    const std::vector<u8> text = {'1', 'A', 0x00};
    Start(fe, 936, text);
    u8 buf[16];
    // n goes in as the buffer's size and comes back as the length of the run in bytes.
    u32 n = sizeof buf;
    EXPECT_EQ(MixedTextParser_GetChar(fe.p->pHolder, fe.p->pParser, buf, &n), TtsChar_Digit);
    EXPECT_EQ(n, 1u);
    // The A was looked at to end the digit run, yet the position stays at 1. A decoder started at
    // 2 would find a lone 00 instead of the pair 41 00.
    EXPECT_EQ(MixedTextParser_Tell(fe.p->pHolder, fe.p->pParser), 1u);
    EXPECT_EQ(MixedTextParser_SetCodePage(fe.p->pHolder, fe.p->pParser, 1200), 0u);
    EXPECT_EQ(Runs(fe), "5:41");
}

TEST(MixedTextParser, SettingTheCurrentCodePageAgainKeepsWhatIsPending)
{
    FrontEndHost fe(GbkEntries());
    ASSERT_EQ(fe.Create(), 0u);
    const std::vector<u8> text = {'1', 0xB4, 0xF2};
    Start(fe, 936, text);
    u8 buf[16];
    u32 n = sizeof buf;
    EXPECT_EQ(MixedTextParser_GetChar(fe.p->pHolder, fe.p->pParser, buf, &n), TtsChar_Digit);
    // B4 F2 is still to be delivered here. The repeated 936 returns 0, and the hanzi comes out
    // whole as the next run, neither lost nor doubled.
    EXPECT_EQ(MixedTextParser_SetCodePage(fe.p->pHolder, fe.p->pParser, 936), 0u);
    EXPECT_EQ(Runs(fe), "6:b4f2");
}

TEST(MixedTextParser, EveryGb2312CodeOfTheBuiltinImageComesBackThroughGbk)
{
    const std::vector<u8> image = BuiltinImage();
    ASSERT_FALSE(image.empty());
    FrontEndHost fe(image, true);
    ASSERT_EQ(fe.Create(), 0u);
    u32 nCodes = 0;
    // 87 lead bytes by 94 trail bytes are 8178 pairs; EUC-CN decides which of them are assigned.
    for (u32 nLead = 0xA1; nLead <= 0xF7; nLead++) {
        for (u32 nTrail = 0xA1; nTrail <= 0xFE; nTrail++) {
            const std::vector<u8> text = {static_cast<u8>(nLead), static_cast<u8>(nTrail)};
            const u32 nCode = IconvCode("EUC-CN", text.data(), 2);
            if (nCode == 0) continue;  // not a GB2312 code
            nCodes++;
            SCOPED_TRACE(Hex(text.data(), 2));
            std::string expected;
            if (nCode == 0x3003 || nCode == 0x3005) {
                // 〃 and 々 repeat the previous character: at a text's
                // start there is none.
                expected = "";
            } else if (nLead == 0xA3 && nTrail >= 0xB0 && nTrail <= 0xB9) {
                // Full-width digits come back as ASCII: A3 B5 gives B5 & 7F = 35, so "3:35". The
                // letters below work alike, A3 C1 giving "5:41".
                expected = "3:" + Hex(std::vector<u8>{static_cast<u8>(nTrail & 0x7F)}.data(), 1);
            } else if (nLead == 0xA3 && ((nTrail >= 0xC1 && nTrail <= 0xDA) || (nTrail >= 0xE1 && nTrail <= 0xFA))) {
                expected = "5:" + Hex(std::vector<u8>{static_cast<u8>(nTrail & 0x7F)}.data(), 1);
            } else if (nLead == 0xA8 && nTrail <= 0xBA) {
                // The accented pinyin letters read as their base letter,
                // which glibc's transliteration names too.
                const u32 nGbkCode = IconvCode("GBK", text.data(), 2);
                // glibc's //TRANSLIT picks its replacements by the LC_CTYPE locale, so that is set
                // before the conversion.
                std::setlocale(LC_CTYPE, "C.UTF-8");
                iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-32LE");
                ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
                char in[4] = {static_cast<char>(nGbkCode), static_cast<char>(nGbkCode >> 8), 0, 0};
                char out[4] = {0, 0, 0, 0};
                char* pIn = in;
                char* pOut = out;
                size_t nIn = 4, nOut = 4;
                (void)iconv(cd, &pIn, &nIn, &pOut, &nOut);
                iconv_close(cd);
                expected = "5:" + Hex(reinterpret_cast<const u8*>(out), 1);
            } else {
                // Rows from B0 up hold hanzi and come back as type 6, the symbol rows below as
                // type 2, both with their bytes unchanged.
                expected = std::string(nLead >= 0xB0 ? "6:" : "2:") + Hex(text.data(), 2);
            }
            EXPECT_EQ(ReadAll(fe, 936, text), expected);
        }
    }
    // GB2312 has 6763 hanzi and 682 other characters. Without this count, an iconv that lacks
    // EUC-CN would skip every pair and the loop would pass without comparing anything.
    EXPECT_EQ(nCodes, 6763u + 682u);
}

TEST(MixedTextParser, TheBuiltinImageReadsOneCommandAlikeInEveryCodePage)
{
    const std::vector<u8> image = BuiltinImage();
    ASSERT_FALSE(image.empty());
    FrontEndHost fe(image, true);
    ASSERT_EQ(fe.Create(), 0u);
    // 打开空调, and 打開空調 in Big5, with a comma and "on 2".
    const std::string expected = "6:b4f2bfaabfd5b5f7 2:a3ac 5:6f6e 2:a1a1 3:32";
    struct Case {
        const char* name;
        u16 nCodePage;
        std::vector<u8> text;
    };
    // In the expected runs the ASCII blank has become the full-width A1 A1, while letters and
    // digits stay single bytes. The Big5 row must give the simplified GBK codes.
    const std::vector<Case> cases = {
        {"utf-16le", 1200, Utf16({0x6253, 0x5F00, 0x7A7A, 0x8C03, 0xFF0C, 'o', 'n', ' ', '2'})},
        {"utf-16be", 1201, Utf16({0x6253, 0x5F00, 0x7A7A, 0x8C03, 0xFF0C, 'o', 'n', ' ', '2'}, true)},
        {"gbk", 936, {0xB4, 0xF2, 0xBF, 0xAA, 0xBF, 0xD5, 0xB5, 0xF7, 0xA3, 0xAC, 'o', 'n', ' ', '2'}},
        {"utf-8", 65001, {0xE6, 0x89, 0x93, 0xE5, 0xBC, 0x80, 0xE7, 0xA9, 0xBA, 0xE8, 0xB0, 0x83, 0xEF, 0xBC, 0x8C, 'o',
                          'n', ' ', '2'}},
        {"big5 traditional", 950, {0xA5, 0xB4, 0xB6, 0x7D, 0xAA, 0xC5, 0xBD, 0xD5, 0xA1, 0x41, 'o', 'n', ' ', '2'}},
        {"gb18030 four-byte comma", 936, {0xB4, 0xF2, 0xBF, 0xAA, 0xBF, 0xD5, 0xB5, 0xF7, 0xA3, 0xAC, 'o', 'n', ' ', '2'}},
    };
    // One host reads the cases in turn, so state left over from the previous code page would show
    // up as a difference.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAll(fe, c.nCodePage, c.text), expected);
    }
    // Traditional characters read as their simplified ones in UTF-16 too.
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0x958B, 0x8ABF, 0x5011})), "6:bfaab5f7c3c7");
    // An accented letter reads as its base letter.
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0x00E9, 0x00C7})), "5:6543");
}

TEST(MixedTextParser, RandomBytesThroughTheBuiltinTablesGiveWellFormedRuns)
{
    const std::vector<u8> image = BuiltinImage();
    ASSERT_FALSE(image.empty());
    FrontEndHost fe(image, true);
    ASSERT_EQ(fe.Create(), 0u);
    CheckRandomRuns(fe);
}
