/*
 * Checks the reading of INI-style profile files: how sections and keys are matched, how values are
 * trimmed, cut to a buffer or turned into numbers, and when the default is used. Two tables drive
 * the string and integer calls through a real file, rewritten for each case. The other tests work
 * on a Profile object, parsed from text or read from disk, whose lookups can tell an absent key
 * from an empty value and whose reading reports a missing file by an exception.
 */
#include "platform/profile.h"

#include "platform/file.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Every case is written to a file and read through GetPrivateProfileStringA,
// so the file reading and the parsing are both under test.
struct StringCase {
    const char* name;
    const char* text;      // the profile file
    const char* section;
    const char* key;
    // May be null, which gives the same result as an empty default.
    const char* def;       // default
    // Counts the terminating zero, so 4 leaves room for three characters. It must stay below the
    // 256 bytes of the test's buffer, because the byte at this index is checked too.
    uint32_t nSize;        // buffer size handed in
    const char* expect;    // what lands in the buffer
};

// The default differs from the value in each case that finds one, so a lookup that wrongly fails
// shows up. An empty value counts as found and gives "", not "d".
static const StringCase kStringCases[] = {
    // Finding a value.
    {"plain", "[Info]\nName=fw.bin\n", "Info", "Name", "d", 128, "fw.bin"},
    {"names ignore case", "[iNfO]\nNAME=fw.bin\n", "Info", "name", "d", 128, "fw.bin"},
    {"value keeps its case", "[Info]\nName=Fw.BIN\n", "info", "NAME", "d", 128, "Fw.BIN"},
    {"second section", "[A]\nName=a\n[Info]\nName=b\n", "Info", "Name", "d", 128, "b"},
    {"no final newline", "[Info]\nName=x", "Info", "Name", "d", 128, "x"},
    {"CR LF lines", "[Info]\r\nName=x\r\nOther=y\r\n", "Info", "Name", "d", 128, "x"},
    {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF[Info]\nName=x\n", "Info", "Name", "d", 128, "x"},
    {"GBK bytes kept", "[Info]\nName=\xB9\xCC\xBC\xFE.bin\n", "Info", "Name", "d", 128, "\xB9\xCC\xBC\xFE.bin"},
    // Trimming and quotes.
    {"blanks around names and value", "  [ Info ]  \n\t Name \t=  a b.bin \t\n", "Info", "Name", "d", 128, "a b.bin"},
    {"double quotes removed", "[Info]\nName=\" a b \"\n", "Info", "Name", "d", 128, " a b "},
    {"single quotes removed", "[Info]\nName='x'\n", "Info", "Name", "d", 128, "x"},
    {"unmatched quote kept", "[Info]\nName=\"x\n", "Info", "Name", "d", 128, "\"x"},
    {"mixed quotes kept", "[Info]\nName=\"x'\n", "Info", "Name", "d", 128, "\"x'"},
    {"lone quote kept", "[Info]\nName=\"\n", "Info", "Name", "d", 128, "\""},
    {"equals sign inside the value", "[Info]\nName=a=b\n", "Info", "Name", "d", 128, "a=b"},
    {"no comment after a value", "[Info]\nName=x ; note\n", "Info", "Name", "d", 128, "x ; note"},
    // What is skipped.
    {"comment line", "[Info]\n;Name=y\nName=x\n", "Info", "Name", "d", 128, "x"},
    {"first of equal keys", "[Info]\nName=x\nNAME=y\n", "Info", "Name", "d", 128, "x"},
    {"repeated section not read", "[Info]\nA=1\n[B]\n[info]\nName=x\n", "Info", "Name", "d", 128, "d"},
    {"key before any section", "Name=x\n[Info]\n", "Info", "Name", "d", 128, "d"},
    {"line without equals sign", "[Info]\nName\n", "Info", "Name", "d", 128, "d"},
    {"key of another section", "[A]\nName=x\n[Info]\n", "Info", "Name", "d", 128, "d"},
    // Absent and empty.
    {"empty value is a value", "[Info]\nName=\n", "Info", "Name", "d", 128, ""},
    {"missing key", "[Info]\nOther=x\n", "Info", "Name", "dflt", 128, "dflt"},
    {"missing section", "[Other]\nName=x\n", "Info", "Name", "dflt", 128, "dflt"},
    {"empty file", "", "Info", "Name", "dflt", 128, "dflt"},
    {"default loses trailing blanks", "", "Info", "Name", "d e  ", 128, "d e"},
    {"null default", "", "Info", "Name", nullptr, 128, ""},
    // The buffer.
    {"value cut to the buffer", "[Info]\nName=abcdef\n", "Info", "Name", "d", 4, "abc"},
    {"value that just fits", "[Info]\nName=abc\n", "Info", "Name", "d", 4, "abc"},
    {"buffer of one byte", "[Info]\nName=abc\n", "Info", "Name", "d", 1, ""},
    {"default cut to the buffer", "", "Info", "Name", "default", 3, "de"},
};

TEST(ProfileTest, GetPrivateProfileStringA)
{
    ScratchDir dir;
    const std::string szFile = dir.Join("test.ini");
    for (const StringCase& c : kStringCases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("test.ini", c.text);
        char buf[256];
        // A known filler makes a write beyond nSize visible: with nSize 4 and the value "abcdef",
        // bytes 0 to 3 hold "abc" and the zero, and byte 4 must still be 0x55.
        std::memset(buf, 0x55, sizeof buf);
        uint32_t n = platform::GetPrivateProfileStringA(c.section, c.key, c.def, buf, c.nSize, szFile.c_str());
        EXPECT_EQ(std::string(buf), c.expect);
        // After a cut the count is that of the characters stored, not of the full value: "abcdef"
        // in 4 bytes returns 3, and a buffer of one byte returns 0.
        EXPECT_EQ(n, std::strlen(c.expect)); // the count leaves out the zero byte
        EXPECT_EQ(buf[c.nSize], 0x55) << "wrote past the buffer";
    }
}

// With size 0 there is no room even for the terminating zero, so nothing may be written and the
// count is 0.
TEST(ProfileTest, ZeroSizedBufferIsLeftAlone)
{
    platform::Profile profile = platform::Profile::Parse("[Info]\nName=abc\n");
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(profile.GetString("Info", "Name", "d", buf, 0), 0u);
    EXPECT_EQ(buf[0], 'x');
}

struct IntCase {
    const char* name;
    const char* text;
    int32_t nDefault;
    // The result is unsigned, so negative values and defaults appear modulo 2^32: -5 is expected
    // as 0xFFFFFFFB.
    uint32_t nExpect;
};

// The default 7 is used only when the key is missing or its value is empty. A value that is
// present but has no leading digits gives 0 instead, and "0x10" gives 0 because reading stops at
// the "x".
static const IntCase kIntCases[] = {
    {"decimal", "[Info]\nN=4096\n", 7, 4096},
    {"plus sign", "[Info]\nN=+12\n", 7, 12},
    {"leading zeros", "[Info]\nN=0042\n", 7, 42},
    {"negative wraps to unsigned", "[Info]\nN=-5\n", 7, 0xFFFFFFFBu},
    {"trailing text ignored", "[Info]\nN=102abc\n", 7, 102},
    {"hexadecimal is not read", "[Info]\nN=0x10\n", 7, 0},
    {"no digits", "[Info]\nN=abc\n", 7, 0},
    {"sign without digits", "[Info]\nN=-\n", 7, 0},
    {"blanks trimmed", "[Info]\nN =   12  \n", 7, 12},
    {"quoted", "[Info]\nN=\"12\"\n", 7, 12},
    {"largest unsigned", "[Info]\nN=4294967295\n", 7, 0xFFFFFFFFu},
    {"beyond 32 bits wraps", "[Info]\nN=4294967297\n", 7, 1}, // 2^32 + 1 modulo 2^32
    {"empty value gives the default", "[Info]\nN=\n", 7, 7},
    {"missing key gives the default", "[Info]\nM=3\n", 7, 7},
    {"negative default", "", -1, 0xFFFFFFFFu},
};

TEST(ProfileTest, GetPrivateProfileIntA)
{
    ScratchDir dir;
    const std::string szFile = dir.Join("test.ini");
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("test.ini", c.text);
        EXPECT_EQ(platform::GetPrivateProfileIntA("Info", "N", c.nDefault, szFile.c_str()), c.nExpect);
    }
}

// Both calls treat a file that does not exist like one without the key: they report no error and
// hand back the default, here with its length 4 as the count.
TEST(ProfileTest, MissingFileGivesDefaults)
{
    ScratchDir dir;
    const std::string szFile = dir.Join("absent.ini");
    char buf[16];
    EXPECT_EQ(platform::GetPrivateProfileStringA("Info", "Name", "dflt", buf, sizeof buf, szFile.c_str()), 4u);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(platform::GetPrivateProfileIntA("Info", "N", 9, szFile.c_str()), 9u);
}

// Unlike those two calls, Profile::Read does not hide the missing file. Callers that must tell it
// from an empty profile can catch FileError.
TEST(ProfileTest, ReadOfMissingFileThrows)
{
    ScratchDir dir;
    // Caught by hand because the error number and path inside the exception are checked, not just
    // its type.
    try {
        (void)platform::Profile::Read(dir.Join("absent.ini"));
        FAIL() << "no exception";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.GetErrno(), ENOENT);
        EXPECT_EQ(e.GetFilePath(), dir.Join("absent.ini"));
    }
}

TEST(ProfileTest, FindTellsAbsentFromEmpty)
{
    platform::Profile profile = platform::Profile::Parse("[List]\n001=\n002=b.bin\n");
    // Asserted before the next line dereferences it: Find returns a null pointer for an absent key
    // and a pointer to an empty string for an empty value.
    ASSERT_NE(profile.Find("List", "001"), nullptr);
    EXPECT_EQ(*profile.Find("List", "001"), "");
    ASSERT_NE(profile.Find("list", "002"), nullptr);
    EXPECT_EQ(*profile.Find("list", "002"), "b.bin");
    EXPECT_EQ(profile.Find("List", "003"), nullptr);
    // The key exists, but in another section, so it must not be found here.
    EXPECT_EQ(profile.Find("Info", "001"), nullptr);
}

// The keys of a section as Find sees them: lower case, the first of equal
// keys once, nothing from a second section of the same name.
TEST(ProfileTest, KeyNamesOfASection)
{
    platform::Profile profile =
        platform::Profile::Parse("[List]\n001=a\nKey=b\n001=c\n[Info]\nx=1\n[LIST]\n002=d\n");
    std::vector<std::string> names = profile.KeyNames("list");
    // Sorted first, so that the test does not depend on the order in which the names are returned.
    std::sort(names.begin(), names.end());
    // The second "001" adds no entry, "Key" comes back in lower case, and "002" is left out
    // because it stands in the repeated section.
    EXPECT_EQ(names, (std::vector<std::string>{"001", "key"}));
    EXPECT_TRUE(profile.KeyNames("Absent").empty());
}

TEST(ProfileTest, LongFileIsReadWhole)
{
    // Longer than one read chunk, with the key at the very end.
    std::string szText = "[Info]\n";
    // The lines add up to 377,780 bytes: ten fixed bytes in each of the 20,000 lines, plus the
    // digits of the number twice.
    for (int i = 0; i < 20000; i++) szText += "Key" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
    szText += "Last=end\n";
    ScratchDir dir;
    dir.WriteFile("long.ini", szText);
    platform::Profile profile = platform::Profile::Read(dir.Join("long.ini"));
    ASSERT_NE(profile.Find("Info", "Last"), nullptr);
    EXPECT_EQ(*profile.Find("Info", "Last"), "end");
    // Looks up a key near the end by its lower-case name, although the file spells it "Key19999".
    ASSERT_NE(profile.Find("Info", "key19999"), nullptr);
    EXPECT_EQ(*profile.Find("Info", "key19999"), "value19999");
}

} // namespace
