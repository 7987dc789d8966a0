// The model files' line reader: line ends, the last line without one,
// lines that cross a block, the longest line it takes and the one it
// refuses, and a second pass after Rewind.

#include "resforge/modelprocess/blocklines.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kMax = BlockLineReader::kMaxLineBytes;

struct Read {
    std::vector<std::string> lines;
    bool bFailed = false;
    bool bTooLong = false;
};

Read readAll(BlockLineReader* pReader)
{
    Read r;
    std::string_view line;
    while (pReader->Next(&line)) r.lines.emplace_back(line);
    r.bFailed = pReader->Failed();
    r.bTooLong = pReader->TooLong();
    return r;
}

// count lines of "line <n>" padded with dots to nWidth bytes, each ended by CR LF.
std::string numbered(size_t nCount, size_t nWidth, std::vector<std::string>* pLines)
{
    std::string text;
    for (size_t i = 0; i < nCount; i++) {
        std::string line = "line " + std::to_string(i);
        line.resize(nWidth, '.');
        pLines->push_back(line);
        text += line + "\r\n";
    }
    return text;
}

TEST(BlockLineReader, LinesOfFilesSmallAndLarge)
{
    std::vector<std::string> manyLines;
    // More than two blocks of 100-byte lines: lines cross the blocks' edges.
    const std::string many = numbered(2 * BlockLineReader::kBlockBytes / 100 + 7, 98, &manyLines);
    const std::string longest(kMax, 'x');
    struct Case {
        const char* szName;
        std::string text;
        std::vector<std::string> lines;
        bool bTooLong;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}, false},
        {"LF and CR LF ends, last line without one", "a\nbb\r\n\r\nc", {"a", "bb", "", "c"}, false},
        {"a lone CR stays", "a\rb\n", {"a\rb"}, false},
        {"many blocks", many, manyLines, false},
        {"the longest line, then one more", "s\n" + longest + "\nt", {"s", longest, "t"}, false},
        {"a CR counts to the length", "s\n" + longest + "\r\nt", {"s"}, true},
        {"the longest line without an end", longest, {longest}, false},
        {"one byte longer than the longest", "s\n" + longest + "y\nt\n", {"s"}, true},
        {"longer than two blocks without an end", "s\n" + std::string(2 * kMax + 5, 'z'), {"s"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        ScratchDir dir;
        dir.WriteFile("f.txt", c.text);
        BlockLineReader reader;
        ASSERT_TRUE(reader.Open(dir.Join("f.txt").c_str()));
        const Read r = readAll(&reader);
        EXPECT_TRUE(r.lines == c.lines) << r.lines.size() << " lines, " << c.lines.size() << " expected";
        EXPECT_EQ(r.bTooLong, c.bTooLong);
        EXPECT_EQ(r.bFailed, c.bTooLong);
        // After a refusal the number is the refused line's, for its report.
        EXPECT_EQ(reader.LineNo(), c.lines.size() + (c.bTooLong ? 1 : 0));
    }
}

TEST(BlockLineReader, RewindReadsTheSameLinesAgain)
{
    std::vector<std::string> lines;
    const std::string text = numbered(BlockLineReader::kBlockBytes / 50, 40, &lines);
    ScratchDir dir;
    dir.WriteFile("f.txt", text);
    BlockLineReader reader;
    ASSERT_TRUE(reader.Open(dir.Join("f.txt").c_str()));
    std::string_view line;
    for (int i = 0; i < 3; i++) ASSERT_TRUE(reader.Next(&line));
    ASSERT_TRUE(reader.Rewind());
    EXPECT_EQ(reader.LineNo(), 0u);
    EXPECT_TRUE(readAll(&reader).lines == lines);
    // Other files in the same reader, smaller and larger, start afresh.
    dir.WriteFile("g.txt", "one\ntwo\n");
    ASSERT_TRUE(reader.Open(dir.Join("g.txt").c_str()));
    EXPECT_TRUE(readAll(&reader).lines == (std::vector<std::string>{"one", "two"}));
    ASSERT_TRUE(reader.Open(dir.Join("f.txt").c_str()));
    EXPECT_TRUE(readAll(&reader).lines == lines);
    EXPECT_FALSE(reader.Open(dir.Join("missing.txt").c_str()));
}

} // namespace
