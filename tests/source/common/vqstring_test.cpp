/*
 * Checks the string and memory routines against fixed expected results: copying, comparing,
 * searching, number conversion and file extensions. The table-driven tests loop over their rows,
 * and SCOPED_TRACE names the failing row. Narrow text is held in std::string so that a row can
 * contain zero bytes, while wide text goes through Wide to gain its terminator. The substring
 * search is also compared with std::search on random input. The tests share nothing but constant
 * tables, so they can run in any order.
 */
#include "common/vqstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// UTF-16 text as the engine keeps it: u16 units with a zero unit.
std::vector<u16> Wide(std::u16string_view text)
{
    // A string view need not end in a zero, but the wide routines get a bare pointer, so the
    // terminator is added here. The vector owns the units: a pointer from Wide(x).data() is good
    // only until the end of the full expression.
    std::vector<u16> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

TEST(VqStrCopy, CopiesWithTerminatorAndRefusesNull)
{
    // The x filler makes the extent of the write visible. After copying "abc", byte 3 must be the
    // new zero and byte 4 still an x, so five bytes are compared with an explicit length that
    // reaches past the terminator.
    char narrow[8] = "xxxxxxx";
    EXPECT_EQ(vqStrCopy(narrow, "abc"), narrow);
    EXPECT_EQ(std::string(narrow, 5), std::string("abc\0x", 5));
    EXPECT_EQ(vqStrCopy(nullptr, "abc"), nullptr);
    EXPECT_EQ(vqStrCopy(narrow, nullptr), nullptr);
    EXPECT_EQ(std::string(narrow, 5), std::string("abc\0x", 5));  // untouched by the refused calls

    std::vector<u16> wide = Wide(u"zzzzz");
    const std::vector<u16> source = Wide(u"\u4E2Dab");
    EXPECT_EQ(vqWcsCopy(wide.data(), source.data()), wide.data());
    // Three units and a zero were copied over five z units, so index 4 keeps its z and index 5
    // keeps the old terminator.
    EXPECT_EQ(wide, (std::vector<u16>{0x4E2D, 'a', 'b', 0, 'z', 0}));
    EXPECT_EQ(vqWcsCopy(wide.data(), nullptr), nullptr);
    EXPECT_EQ(vqWcsLen(source.data()), 3u);
    EXPECT_EQ(vqStrLen("hello"), 5u);
    EXPECT_EQ(vqStrLen(""), 0u);
}

// Rows with embedded zeros must use the std::string constructor that takes a length, because a
// plain literal would be cut at its first zero.
struct CmpCase {
    const char* name;
    std::string a, b;  // compared up to their terminators (and past for the n-byte forms)
    u32 n;             // for the n-byte forms
    i32 nExpected;
};

// The expected values are exact, so a result must be -1, 0 or 1 and not merely have the right
// sign. Byte 0x80 read as signed is -128 and sorts before 0x41, which is 65. The n column is not
// used here.
static const CmpCase kStrCmp[] = {
    {"equal", "abc", "abc", 0, 0},
    {"signed: 0x80 before 0x41", "\x80", "A", 0, -1},
    {"signed: 0x41 after 0x80", "A", "\x80", 0, 1},
    {"prefix first", "ab", "abc", 0, -1},
    {"longer after", "abc", "ab", 0, 1},
    {"both empty", "", "", 0, 0},
};

TEST(VqStrCmp, ComparesSignedBytes)
{
    for (const CmpCase& c : kStrCmp) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqStrCmp(c.a.c_str(), c.b.c_str()), c.nExpected);
    }
}

// In the first row the bytes at index 3 differ, x against y, but both texts have a zero at index 2
// and the comparison ends there with 0. Unlike vqStrCmp, bytes count as unsigned: 0x80 is 128 and
// sorts after 65.
static const CmpCase kStrNCmp[] = {
    {"shared zero ends the comparison", std::string("ab\0x", 4), std::string("ab\0y", 4), 4, 0},
    {"difference within n", "abc", "abd", 3, -1},
    {"difference beyond n", "abc", "abd", 2, 0},
    {"unsigned: 0x80 after 0x41", "\x80", "A", 1, 1},
    {"zero against a byte", "ab", "abc", 3, -1},
    {"nothing compared", "a", "b", 0, 0},
};

TEST(VqStrNCmp, StopsAtASharedZeroByte)
{
    for (const CmpCase& c : kStrNCmp) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqStrNCmp(c.a.c_str(), c.b.c_str(), c.n), c.nExpected);
    }
}

// The characters @ (0x40) and ` (0x60) differ just in bit 0x20 and must stay different, as neither
// is a letter. For a against [ the raw bytes 0x61 and 0x5B give 1; folding a to 0x41 would give
// -1.
static const CmpCase kStrNICmp[] = {
    {"letters fold: ABC against abd", "ABC", "abd", 3, -1},
    {"letters fold: AB against ab", "ABC", "abd", 2, 0},
    {"non-letters do not fold: @ against `", "@", "`", 1, -1},
    {"letter against non-letter: a against A-with-bit", "a", "[", 1, 1},
    {"shared zero ends it", std::string("Ab\0x", 4), std::string("aB\0y", 4), 4, 0},
};

TEST(VqStrNICmp, FoldsOnlyPairsOfLetters)
{
    for (const CmpCase& c : kStrNICmp) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqStrNICmp(c.a.c_str(), c.b.c_str(), c.n), c.nExpected);
    }
}

struct WideCase {
    const char* name;
    std::u16string a, b;
    i32 nExpected;
};

// Units compare as unsigned 16-bit values: 0x8000 is 32768 and sorts after A, whereas a signed
// reading would put it first.
static const WideCase kWcsCmp[] = {
    {"equal", u"abc", u"abc", 0},
    {"unsigned: 0x8000 after A", u"\x8000", u"A", 1},
    {"prefix first", u"ab", u"abc", -1},
    {"first difference", u"abd", u"abc", 1},
};

TEST(VqWcsCmp, ComparesUnsignedUnits)
{
    for (const WideCase& c : kWcsCmp) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqWcsCmp(Wide(c.a).data(), Wide(c.b).data()), c.nExpected);
    }
}

// A result of 0 does not mean that the texts are equal. The comparison ends at a space or at the
// end of the first text, so AB matches ABC. Folding also makes 0x40 equal to 0x60, unlike in
// vqStrNICmp.
static const WideCase kWcsICmp[] = {
    {"case folded", u"ABC", u"abc", 0},
    {"difference after folding", u"ABD", u"abc", 1},
    {"a space in the first ends it, whatever follows", u"AB CD", u"ab XY", 0},
    {"every unit folds, not only letters: @ equals `", u"@", u"`", 0},
    {"the first text's end ends it", u"AB", u"ABC", 0},
    {"difference before the end", u"AA", u"AB", -1},
};

TEST(VqWcsICmp, FoldsBit0x20OfEveryUnit)
{
    for (const WideCase& c : kWcsICmp) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqWcsICmp(Wide(c.a).data(), Wide(c.b).data()), c.nExpected);
    }
}

struct LenCase {
    const char* name;
    std::string a, b;
    i32 nExpected;
};

// Length matters only when the shared part is equal: ab comes before abc, yet b comes after abc
// because the first byte already decides.
static const LenCase kCmpLen[] = {
    {"proper prefix first", "ab", "abc", -1},
    {"longer after", "abc", "ab", 1},
    {"equal", "abc", "abc", 0},
    {"difference beats length", "b", "abc", 1},
    {"unsigned bytes", "\x80", "A", 1},
    {"both empty", "", "", 0},
};

TEST(VqMemCmpLen, ShorterPrefixSortsFirst)
{
    for (const LenCase& c : kCmpLen) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqMemCmpLen(c.a.data(), static_cast<u32>(c.a.size()), c.b.data(), static_cast<u32>(c.b.size())),
                  c.nExpected);
    }
}

// The value b stands at indexes 2 and 4, so the first call also proves that the earliest match
// wins. A count of 2 stops just short of it, zero is searched for like any other byte, and a count
// of 0 finds nothing even though the first byte would match.
TEST(VqMemChr, FindsWithinTheCountOnly)
{
    const u8 text[] = {'a', 0, 'b', 'c', 'b'};
    EXPECT_EQ(vqMemChr(text, 5, 'b'), text + 2);
    EXPECT_EQ(vqMemChr(text, 5, 0), text + 1);
    EXPECT_EQ(vqMemChr(text, 2, 'b'), nullptr);
    EXPECT_EQ(vqMemChr(text, 0, 'a'), nullptr);
}

struct SearchCase {
    const char* name;
    std::string text, pattern;
    i32 nAt;  // -1: not found
};

// The overlap rows catch a search that skips too far after a mismatch. In abaabab, three bytes of
// abab match at 0 and the fourth fails; the real match starts at 3, on the very byte that caused
// the mismatch.
static const SearchCase kSearches[] = {
    {"at the start", "abcabd", "abc", 0},
    {"self-overlapping pattern", "aaab", "aab", 1},
    {"after a partial match", "abaabab", "abab", 3},
    {"at the very end", "xxxyz", "yz", 3},
    {"whole text", "abc", "abc", 0},
    {"absent", "abcabc", "abd", -1},
    {"longer than the text", "ab", "abc", -1},
    {"empty pattern at the start", "abc", "", 0},
    {"empty pattern in empty text", "", "", 0},
    {"zero bytes are ordinary", std::string("a\0b\0c", 5), std::string("b\0c", 3), 2},
};

TEST(VqMemSearch, FindsTheFirstOccurrence)
{
    for (const SearchCase& c : kSearches) {
        SCOPED_TRACE(c.name);
        const u8* pText = reinterpret_cast<const u8*>(c.text.data());
        const u8* pFound = vqMemSearch(pText, static_cast<u32>(c.text.size()), c.pattern.data(),
                                       static_cast<u32>(c.pattern.size()));
        if (c.nAt < 0) {
            EXPECT_EQ(pFound, nullptr);
        } else {
            EXPECT_EQ(pFound, pText + c.nAt);
        }
    }
}

// The failure-table search against std::search on every small text and
// pattern over a two-letter alphabet, where partial matches abound.
TEST(VqMemSearch, AgreesWithAPlainSearch)
{
    // The fixed seed gives the same 4000 pairs on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int nTrial = 0; nTrial < 4000; nTrial++) {
        // Texts have 0 to 23 letters and patterns 0 to 6, so empty patterns and patterns longer
        // than the text also occur.
        std::string text(random() % 24, 'a');
        std::string pattern(random() % 7, 'a');
        for (char& ch : text) ch = static_cast<char>('a' + random() % 2);
        for (char& ch : pattern) ch = static_cast<char>('a' + random() % 2);
        SCOPED_TRACE(testing::Message() << "text " << text << " pattern " << pattern);
        const u8* pText = reinterpret_cast<const u8*>(text.data());
        const u8* pFound = vqMemSearch(pText, static_cast<u32>(text.size()), pattern.data(),
                                       static_cast<u32>(pattern.size()));
        auto it = std::search(text.begin(), text.end(), pattern.begin(), pattern.end());
        // std::search returns end() both for no match and for an empty pattern in an empty text.
        // The test for an empty pattern tells them apart, as the second case must give the text's
        // start and not null.
        const u8* pExpected = pattern.size() > text.size() || (it == text.end() && !pattern.empty())
                                  ? nullptr
                                  : pText + (it - text.begin());
        ASSERT_EQ(pFound, pExpected);
    }
}

// A pattern longer than the failure table is still found, without writing
// past the table.
TEST(VqMemSearch, FindsAPatternLongerThanTheTable)
{
    // The pattern is 299 x and a final y, placed at 417 in a text of x, so each earlier start
    // matches 299 bytes before failing. Changing the last byte to z leaves the same long partial
    // matches but no full one.
    std::string text(1000, 'x');
    std::string pattern(300, 'x');
    pattern.back() = 'y';
    text.replace(417, pattern.size(), pattern);
    const u8* pText = reinterpret_cast<const u8*>(text.data());
    EXPECT_EQ(vqMemSearch(pText, 1000, pattern.data(), 300), pText + 417);
    pattern.back() = 'z';
    EXPECT_EQ(vqMemSearch(pText, 1000, pattern.data(), 300), nullptr);
}

struct IntCase {
    const char* name;
    std::string text;
    u32 n;  // bytes the routine may look at
    i32 nValue;
};

// The last two rows fix the overflow behaviour. 4294967297 is 2^32 + 1 and wraps to 1, and the
// digits 2147483648 after a minus must give INT_MIN, although that magnitude does not fit a
// positive i32.
static const IntCase kStrToInt[] = {
    {"space, minus, space, 4, 2, x", " - 42x", 6, -42},
    {"plus is not a sign", "+7", 2, 0},
    {"count ends the digits", "123", 2, 12},
    {"no digits", "abc", 3, 0},
    {"nothing", "", 0, 0},
    {"a lone minus", "-", 1, 0},
    {"control bytes and zero bytes are skipped", std::string("\0\t\n 5", 5), 5, 5},
    {"most negative value", "-2147483648", 11, INT_MIN},
    {"wraps modulo 2^32", "4294967297", 10, 1},
};

TEST(VqStrToInt, ReadsASignedDecimal)
{
    for (const IntCase& c : kStrToInt) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqStrToInt(reinterpret_cast<const u8*>(c.text.data()), c.n), c.nValue);
    }
}

struct ToStrCase {
    i32 nValue;
    const char* szText;
};

// INT_MIN gives the longest text, 11 characters, and its magnitude has no positive i32
// counterpart, so plain negation would overflow.
static const ToStrCase kIntToStr[] = {
    {0, "0"}, {7, "7"}, {1234567890, "1234567890"}, {INT_MAX, "2147483647"},
    {-5, "-5"}, {INT_MIN, "-2147483648"},
};

TEST(VqIntToStr, WritesDigitsWithoutTerminator)
{
    for (const ToStrCase& c : kIntToStr) {
        SCOPED_TRACE(c.szText);
        // The filler shows where writing stopped. With at most 11 characters in 16, out[n] is
        // always inside the array.
        std::array<char, 16> out;
        out.fill('#');
        const u32 n = vqIntToStr(c.nValue, out.data());
        EXPECT_EQ(std::string(out.data(), n), c.szText);
        EXPECT_EQ(out[n], '#');  // no terminator
    }
}

struct ExtCase {
    u16 nKind;
    std::u16string expected;  // empty: nothing written
};

// Kinds 0 and 4 lie just outside the valid range of 1 to 3.
static const ExtCase kExts[] = {
    {1, u"main.grm"}, {2, u"main.lex"}, {3, u"main.rsl"}, {0, u""}, {4, u""},
};

TEST(VqAppendFileExt, AppendsTheKindsExtension)
{
    const std::vector<u16> name = Wide(u"main");
    for (const ExtCase& c : kExts) {
        SCOPED_TRACE(c.nKind);
        // The longest result takes 8 units and a zero, which leaves three # units to reveal a
        // write past the end.
        std::vector<u16> out(12, '#');
        vqAppendFileExt(out.data(), name.data(), c.nKind);
        if (c.expected.empty()) {
            // For an unknown kind not even the name may be copied, so the whole buffer must still
            // be filler.
            EXPECT_EQ(out, std::vector<u16>(12, '#'));
        } else {
            std::vector<u16> expected = Wide(c.expected);
            expected.resize(12, '#');
            EXPECT_EQ(out, expected);
        }
    }
}

TEST(VqAppendFileExt, AppendsInPlace)
{
    // Source and destination are the same buffer here, so the extension overwrites the zero that
    // ended the source. The name grows from 3 units to 7 with its terminator, and the eighth must
    // remain #.
    std::vector<u16> name = Wide(u"ab");
    name.resize(8, '#');
    vqAppendFileExt(name.data(), name.data(), 3);
    EXPECT_EQ(name, (std::vector<u16>{'a', 'b', '.', 'r', 's', 'l', 0, '#'}));
}

} // namespace
