// The GML parser over damaged grammar texts: every truncation and many byte
// changes of the samples in examples/gml/. Each text must give success or a
// syntax error, never read outside the text (run under the sanitizers), and
// keep no buffer after a failure.

#include "vqesrkernel/gmlparser.h"

#include "buildengine.h"
#include "common/vqerrorcode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::vector<u8>> Samples()
{
    std::vector<std::vector<u8>> out;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VQ_SOURCE_DIR) + "/examples/gml")) {
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// Parses the bytes as a caller would hand them: followed by zero bytes that
// end the text in any encoding, and nothing more.
u32 ParseOnce(BuildEngine& e, std::vector<u8> text)
{
    text.insert(text.end(), 3, 0);
    // A copy of exactly that size, so that the sanitizers see any read beyond it.
    std::unique_ptr<u8[]> buf(new u8[text.size()]);
    std::copy(text.begin(), text.end(), buf.get());
    GmlParser parser{};
    const u32 rc = GrmParserGml(&parser, buf.get(), e.pObj);
    if (rc != vqErr_Success) {
        EXPECT_EQ(parser.pGmlParBuf, nullptr);
    }
    (void)GmlParserFree(&parser);
    e.host.ClearMessages();
    return rc;
}

TEST(GmlRobustness, SamplesParseWhole)
{
    BuildEngine e;
    const auto samples = Samples();
    ASSERT_GE(samples.size(), 6u);
    for (const auto& s : samples) EXPECT_EQ(ParseOnce(e, s), vqErr_Success);
}

TEST(GmlRobustness, EveryTruncationIsRefusedCleanly)
{
    BuildEngine e;
    for (const auto& s : Samples())
        for (size_t n = 0; n < s.size(); ++n) {
            const u32 rc = ParseOnce(e, std::vector<u8>(s.begin(), s.begin() + static_cast<long>(n)));
            // Only white space may be cut off a complete text.
            if (rc == vqErr_Success) {
                for (size_t k = n; k < s.size(); ++k) ASSERT_TRUE(s[k] == '\n' || s[k] == 0) << n;
            } else {
                ASSERT_EQ(rc, vqErr_SyntaxError) << n;
            }
        }
}

TEST(GmlRobustness, ChangedBytesGiveSuccessOrASyntaxError)
{
    BuildEngine e;
    const u8 aValues[] = {0x00, 0x22, 0x3C, 0x3E, 0x60, 0x0A, 0x81, 0xFF};
    for (const auto& s : Samples())
        for (size_t i = 0; i < s.size(); ++i)
            for (u8 v : aValues) {
                std::vector<u8> t = s;
                t[i] = v;
                const u32 rc = ParseOnce(e, t);
                ASSERT_TRUE(rc == vqErr_Success || rc == vqErr_SyntaxError) << i << " " << int(v) << " rc " << rc;
            }
}

}  // namespace
