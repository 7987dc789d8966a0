/*
 * Checks that message box texts go to a stream, each as one line ended by a line feed. The table
 * cases capture the output through a redirected stream; the last test looks at the stream in use
 * when none is set.
 */
#include "platform/messagebox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Shows the texts with the messages sent to a memory stream; returns what was written.
std::string shown(std::initializer_list<std::string_view> texts)
{
    char* pBuf = nullptr;
    size_t nBuf = 0;
    FILE* pStream = open_memstream(&pBuf, &nBuf);
    platform::MessageBoxSetStream(pStream);
    for (std::string_view text : texts) platform::MessageBox(text);
    platform::MessageBoxSetStream(nullptr);
    // The size and pointer are sure to be current only once the stream is flushed or closed, so
    // the string is built after this.
    fclose(pStream);
    std::string out(pBuf, nBuf);
    free(pBuf);
    return out;
}

struct Case {
    const char* name;
    std::initializer_list<std::string_view> texts;
    const char* expect;
};

// CR and LF are replaced one by one, so the pair in "b\r\nc" leaves two blanks.
static const Case kCases[] = {
    {"one line per box", {"first", "second"}, "first\nsecond\n"},
    {"bytes kept as they are", {"\xD0\xC2\xD7\xCA!"}, "\xD0\xC2\xD7\xCA!\n"},
    {"trailing line break dropped", {"text\r\n"}, "text\n"},
    {"inner line breaks become blanks", {"a\nb\r\nc"}, "a b  c\n"},
    {"empty box is an empty line", {""}, "\n"},
};

TEST(MessageBoxTest, TextGoesOutAsOneLine)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.texts), c.expect);
    }
}

TEST(MessageBoxTest, StandardErrorUnlessRedirected)
{
    EXPECT_EQ(platform::MessageBoxStream(), stderr);
}

} // namespace
