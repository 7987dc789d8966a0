/*
 * Checks how error texts are put together: a path is cut down to its file name, which then stands
 * between quotes in a fixed GBK sentence. Both tests walk a table of cases, and a scoped trace
 * names the row that fails. The expected sentences are spelled as byte escapes, so the comparison
 * does not hang on the encoding of this source.
 */
#include "fwmerge/fwmessages.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    const char* path;
    const char* expect;
};

// The last separator of either kind ends the directory: "a\\b/c.bin" gives "c.bin", while "out/"
// ends in one and leaves an empty name.
static const NameCase kNameCases[] = {
    {"no directory", "fw.bin", "fw.bin"},
    {"relative directories", "a/b/fw.bin", "fw.bin"},
    {"absolute path", "/tmp/fw.bin", "fw.bin"},
    {"desktop separators", "..\\fw\\fw.bin", "fw.bin"},
    {"both separators", "a\\b/c.bin", "c.bin"},
    {"directory only", "out/", ""},
    {"empty", "", ""},
};

TEST(FwMessagesTest, NameWithoutDir)
{
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FwNameWithoutDir(c.path), c.expect);
    }
}

struct MessageCase {
    const char* name;
    std::string text;
    std::string expect; // GBK bytes
};

TEST(FwMessagesTest, TextsAreGbkWithTheFileName)
{
    // The message functions run while this table is initialised, inside the test body, so the loop
    // below only compares finished strings.
    const MessageCase cases[] = {
        // 新资源文件写入失败!
        {"image not created", FwMsgImageNotCreated(),
         "\xD0\xC2\xD7\xCA\xD4\xB4\xCE\xC4\xBC\xFE\xD0\xB4\xC8\xEB\xCA\xA7\xB0\xDC!"},
        // 固件读取失败,请检查文件"fw.bin"是否存在? (ASCII comma)
        {"firmware not read", FwMsgFirmwareNotRead("dir/fw.bin"),
         "\xB9\xCC\xBC\xFE\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC,\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE\"fw.bin\""
         "\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA?"},
        // 资源读取失败，请检查文件"r.bin"是否存在? (full-width comma A3 AC)
        {"resource not read", FwMsgResourceNotRead("res\\r.bin"),
         "\xD7\xCA\xD4\xB4\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE\"r.bin\""
         "\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA?"},
        // A name that holds "%s" or GBK bytes goes in as it is.
        {"name with a percent sign", FwMsgResourceNotRead("100%s.bin"),
         "\xD7\xCA\xD4\xB4\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE\"100%s.bin\""
         "\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA?"},
        {"name in GBK", FwMsgFirmwareNotRead("\xB9\xCC\xBC\xFE.bin"),
         "\xB9\xCC\xBC\xFE\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC,\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE\"\xB9\xCC\xBC\xFE.bin\""
         "\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA?"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expect);
    }
}

} // namespace
