// The command text reader: commands split at the separator, empty and
// overlong commands, and the KMP search against a plain search.

#include "resforge/vqesrgrammar/grmm0reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const std::u16string kCrLf = u"\r\n";

// Reads every command of text; each as its text, or "<14>" for an overlong
// one; stops at the first result that is neither 0 nor 14.
std::vector<std::u16string> readAll(const std::u16string& text, const std::u16string& sep, GrmM0Result* pLast)
{
    GrmM0Reader r;
    EXPECT_EQ(GrmM0ReaderInit(&r), 0u);
    EXPECT_EQ(GrmM0ReaderOpen(&r, reinterpret_cast<const u16*>(text.c_str()),
                              reinterpret_cast<const u16*>(sep.c_str()), 1200),
              0u);
    std::vector<std::u16string> cmds;
    for (;;) {
        u16 buffer[kGrmM0CmdMaxChars + 1];
        // Starts at -1 so that a call that succeeds without setting the length cannot pass for an
        // empty command: as a size_t it becomes a huge count, which the string constructor
        // refuses.
        i32 n = -1;
        const GrmM0Result rc = GrmM0ReaderNext(&r, buffer, &n);
        // An overlong command does not end the text. The loop relies on the reader having moved
        // past it already; a reader that stayed in place would give 14 forever.
        if (rc == 14) {
            cmds.push_back(u"<14>");
            continue;
        }
        // The only way out of the loop, so *pLast is set on every return. The commands read before
        // it are kept.
        if (rc != 0) {
            *pLast = rc;
            return cmds;
        }
        // Built from the reported length, not up to a terminator, so a wrong n shows up in the
        // comparison.
        cmds.emplace_back(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n));
    }
}

TEST(GrmM0Reader, SplitsTheTextIntoCommands)
{
    const std::u16string k254(254, u'x'), k255(255, u'y');
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string sep;
        std::vector<std::u16string> cmds;
    };
    // A separator ends a command and does not start another: "a\r\nbc\r\n" gives two commands, not
    // a third empty one, while three separators in a row after "a" give two empty commands before
    // "b".
    const Case cases[] = {
        {"two commands", u"a\r\nbc\r\n", kCrLf, {u"a", u"bc"}},
        {"last command without separator", u"a\r\nbc", kCrLf, {u"a", u"bc"}},
        {"empty commands have length 0", u"a\r\n\r\n\r\nb\r\n", kCrLf, {u"a", u"", u"", u"b"}},
        {"254 characters pass, 255 give 14 and are skipped", k254 + kCrLf + k255 + kCrLf + u"z\r\n", kCrLf,
         {k254, u"<14>", u"z"}},
        {"overlong last command", u"a\r\n" + k255, kCrLf, {u"a", u"<14>"}},
        {"separator longer than the rest", u"ab\r\nc", u"c\r\nd\r\n", {u"ab\r\nc"}},
        {"a lone CR or LF is text", u"a\rb\nc\r\n", kCrLf, {u"a\rb\nc"}},
        {"empty text", u"", kCrLf, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrmM0Result last = 0;
        EXPECT_EQ(readAll(c.text, c.sep, &last), c.cmds);
        // 7 marks the end of the text, also when the text is empty and no command came before it.
        EXPECT_EQ(last, 7u);
    }
}

TEST(GrmM0Reader, Refusals)
{
    GrmM0Reader r;
    const u16 text[] = {'a', 0};
    const u16 empty[] = {0};
    // One unit over the longest pattern the search takes. The terminator is added by hand because
    // Open gets no length for the separator.
    std::vector<u16> longSep(kKmpMaxPattern + 1, 'x');
    longSep.push_back(0);
    EXPECT_EQ(GrmM0ReaderInit(nullptr), 2u);
    ASSERT_EQ(GrmM0ReaderInit(&r), 0u);
    EXPECT_EQ(GrmM0ReaderOpen(&r, text, empty, 1200), 2u);
    EXPECT_EQ(GrmM0ReaderOpen(&r, text, nullptr, 1200), 2u);
    EXPECT_EQ(GrmM0ReaderOpen(&r, text, longSep.data(), 1200), 2u);
    // Before any text is opened there is nothing to read.
    u16 buffer[4];
    i32 n = 0;
    // Also shows that the three refused opens above left no text behind in the reader.
    EXPECT_EQ(GrmM0ReaderNext(&r, buffer, &n), 7u);
    const u16 sep[] = {'\r', '\n', 0};
    // The reader needs an open text here, otherwise the next call could give 7 before the null
    // buffer matters.
    ASSERT_EQ(GrmM0ReaderOpen(&r, text, sep, 1200), 0u);
    EXPECT_EQ(GrmM0ReaderNext(&r, nullptr, &n), 2u);
}

// Plain search for the reference.
const u16* naiveFind(const std::vector<u16>& text, const std::vector<u16>& pat)
{
    if (pat.size() > text.size()) return nullptr;
    // Tries the positions from left to right, so the first occurrence wins. With 5 units of text
    // and a pattern of 2, i runs from 0 to 3.
    for (size_t i = 0; i + pat.size() <= text.size(); i++)
        if (std::equal(pat.begin(), pat.end(), text.begin() + static_cast<long>(i))) return text.data() + i;
    return nullptr;
}

TEST(KmpFindW, AgreesWithAPlainSearch)
{
    std::mt19937 rng(7);
    for (int nTry = 0; nTry < 3000; nTry++) {
        // One to three distinct values make repeats and partial matches frequent, which is where
        // KMP has to fall back within the pattern. Texts of 0 to 39 units and patterns of 1 to 6
        // also cover an empty text and a pattern longer than its text.
        const unsigned nAlphabet = 1 + rng() % 3;
        std::vector<u16> text(rng() % 40), pat(1 + rng() % 6);
        for (u16& c : text) c = static_cast<u16>(rng() % nAlphabet);
        for (u16& c : pat) c = static_cast<u16>(rng() % nAlphabet);
        SCOPED_TRACE(nTry);
        EXPECT_EQ(KmpFindW(text.data(), static_cast<i32>(text.size()), pat.data(), static_cast<i32>(pat.size())),
                  naiveFind(text, pat));
    }
    const u16 t[] = {1, 2, 3};
    // The plain search would return the start of the text for an empty pattern, so this case is
    // checked apart and the random patterns have at least one unit.
    EXPECT_EQ(KmpFindW(t, 3, t, 0), nullptr);
    // The bytes 01 02 of the unit 0x0201 stand across the units 0x0100 and
    // 0x0002 (00 01 02 00): no match there, only at the aligned copy after.
    const u16 straddle[] = {0x0100, 0x0002, 0x0201};
    const u16 pat[] = {0x0201};
    // Length 2 hides the real copy at index 2, leaving only the misaligned bytes to be found by
    // mistake.
    EXPECT_EQ(KmpFindW(straddle, 2, pat, 1), nullptr);
    EXPECT_EQ(KmpFindW(straddle, 3, pat, 1), straddle + 2);
    // All units are equal, so both patterns occur at index 0; the null result comes from the
    // length limit alone.
    std::vector<u16> longPat(kKmpMaxPattern + 1, 1), longText(kKmpMaxPattern + 5, 1);
    EXPECT_EQ(KmpFindW(longText.data(), static_cast<i32>(longText.size()), longPat.data(), kKmpMaxPattern + 1),
              nullptr);
    EXPECT_EQ(KmpFindW(longText.data(), static_cast<i32>(longText.size()), longPat.data(), kKmpMaxPattern),
              longText.data());
}

} // namespace
