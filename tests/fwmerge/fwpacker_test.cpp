#include "fwmerge/fwpacker.h"

#include "fwmerge/fwmessages.h"
#include "platform/dirs.h"
#include "platform/file.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::string;

Bytes bytes(std::initializer_list<uint8_t> list) { return Bytes(list.begin(), list.end()); }

// Firmware stand-in whose bytes follow their position, so a shifted or
// overwritten byte shows: 0x80 | (i % 127), never zero.
Bytes firmware(size_t nBytes)
{
    Bytes s(nBytes, '\0');
    for (size_t i = 0; i < nBytes; i++) s[i] = static_cast<char>(0x80 | (i % 127));
    return s;
}

// Copies part into image at nAt, extending the image with zero bytes.
void place(Bytes* pImage, size_t nAt, const Bytes& part)
{
    if (pImage->size() < nAt + part.size()) pImage->resize(nAt + part.size(), '\0');
    pImage->replace(nAt, part.size(), part);
}

// Reads the table at nAt back with a reader of our own: "n: i offset length, ...".
std::string readTable(const Bytes& image, size_t nAt)
{
    auto u32 = [&](size_t i) {
        if (i + 4 > image.size()) return uint32_t{0xDEADBEEF};
        return uint32_t(uint8_t(image[i])) | uint32_t(uint8_t(image[i + 1])) << 8 |
               uint32_t(uint8_t(image[i + 2])) << 16 | uint32_t(uint8_t(image[i + 3])) << 24;
    };
    uint32_t n = u32(nAt);
    std::string out = std::to_string(n) + ":";
    for (uint32_t i = 0; i < n && i < 64; i++) {
        size_t e = nAt + 4 + 12 * i;
        for (uint32_t v : {u32(e), u32(e + 4), u32(e + 8)}) {
            out += ' ';
            out += std::to_string(v);
        }
        if (i + 1 < n) out += ",";
    }
    return out;
}

class FwPackerTest : public ::testing::Test {
protected:
    void write(const std::string& szName, const Bytes& content) { m_dir.WriteFile(szName, content); }
    void mkdir(const std::string& szName) { ASSERT_EQ(::mkdir(m_dir.Join(szName).c_str(), 0777), 0); }

    ScratchDir m_dir;
    platform::DirGuard m_cwd{m_dir.Path()};
};

// ---------------------------------------------------------------------------
// Images worked out by hand from the layout.

TEST_F(FwPackerTest, TableBehindShortFirmware)
{
    // ResStartAddr 0x1000, two resources of 10 and 6 bytes: data at
    // 0x1000 + 4 + 2 * 12 = 0x101C and 0x101C + 10 = 0x1026.
    const Bytes fw = firmware(16);
    write("fw.bin", fw);
    write("r1.bin", "0123456789");
    write("r2.bin", "abcdef");
    write("Ulmora.ini", "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResFileCount=2\nResStartAddr=4096\n"
                        "[List]\n001=r1.bin\n002=r2.bin\n");
    std::vector<std::string> warnings;
    FwMerge(kFwIniName, &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front(); // nothing over the firmware, every key in place

    Bytes expect = fw + Bytes(0x1000 - 16, '\0') + // firmware, then zeros up to the table
                   bytes({0x02, 0x00, 0x00, 0x00,  // count 2
                          0x01, 0x00, 0x00, 0x00, 0x1C, 0x10, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, // {1, 0x101C, 10}
                          0x02, 0x00, 0x00, 0x00, 0x26, 0x10, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, // {2, 0x1026, 6}
                   }) +
                   "0123456789abcdef";
    ASSERT_EQ(expect.size(), 0x102Cu);
    EXPECT_TRUE(m_dir.ReadFile("out.bin") == expect);
    EXPECT_EQ(readTable(m_dir.ReadFile("out.bin"), 0x1000), "2: 1 4124 10, 2 4134 6");
}

TEST_F(FwPackerTest, TableAndDataOverLongFirmware)
{
    // 5000-byte firmware, table at 4096 with three keys, the middle one
    // empty: data at 4096 + 4 + 36 = 4136 (0x1028) and 4146 (0x1032); the
    // firmware's bytes from 4152 on stay, and so does its length.
    const Bytes fw = firmware(5000);
    write("fw.bin", fw);
    write("r1.bin", "0123456789");
    write("r2.bin", "abcdef");
    write("Ulmora.ini", "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResFileCount=3\nResStartAddr=4096\n"
                        "[List]\n001=r1.bin\n002=\n003=r2.bin\n");
    std::vector<std::string> warnings;
    FwMerge(kFwIniName, &warnings);
    // The layout is written as asked; the empty key and the 4152 - 4096 = 56
    // firmware bytes that the table and data replace are pointed out.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Warning: [List] 002 of ./Ulmora.ini is missing or empty: its table entry is empty "
                           "(offset 0, size 0)");
    EXPECT_EQ(warnings[1], "Warning: the resource table and resources (image offsets 4096 to 4152) overwrite 56 "
                           "bytes of the firmware \"fw.bin\" (5000 bytes)");

    Bytes expect = fw;
    place(&expect, 4096,
          bytes({0x03, 0x00, 0x00, 0x00,                                                   // count 3
                 0x01, 0x00, 0x00, 0x00, 0x28, 0x10, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, // {1, 4136, 10}
                 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // {2, 0, 0}: empty key
                 0x03, 0x00, 0x00, 0x00, 0x32, 0x10, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, // {3, 4146, 6}
          }) + "0123456789abcdef");
    ASSERT_EQ(expect.size(), 5000u);
    const Bytes image = m_dir.ReadFile("out.bin");
    EXPECT_TRUE(image == expect);
    EXPECT_EQ(readTable(image, 4096), "3: 1 4136 10, 2 0 0, 3 4146 6");
}

struct LayoutCase {
    const char* name;
    std::string ini;                      // [Info] lines without NewFileName and FirmwareName, then [List]
    Bytes fw;                             // fw.bin
    std::map<std::string, Bytes> files;   // other input files
    Bytes expect;                         // out.bin
};

Bytes fw16() { return firmware(16); }
Bytes fw64() { return firmware(64); }

TEST_F(FwPackerTest, Layouts)
{
    const LayoutCase cases[] = {
        // No resources: the count 0 at the table's place and nothing else.
        {"no resources, table inside the firmware", "ResFileCount=0\nResStartAddr=8\n", fw16(), {},
         fw16().substr(0, 8) + bytes({0, 0, 0, 0}) + fw16().substr(12)},
        {"no resources, table beyond the firmware", "ResStartAddr=32\n", fw16(), {},
         fw16() + Bytes(16, '\0') + bytes({0, 0, 0, 0})},
        // Missing ResStartAddr puts the table at 0, over the firmware's start:
        // one entry, data at 0 + 4 + 12 = 16.
        {"table at offset 0", "ResFileCount=1\n[List]\n001=r.bin\n", fw64(), {{"r.bin", "XYZ"}},
         bytes({0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x10, 0, 0, 0, 0x03, 0, 0, 0}) + "XYZ" + fw64().substr(19)},
        // An empty file takes an entry at the current position and no space;
        // an absent key gives {3, 0, 0}. Data from 0x20 + 4 + 36 = 0x48.
        {"empty file and absent key", "ResFileCount=3\nResStartAddr=32\n[List]\n001=empty.bin\n002=r.bin\n",
         firmware(8), {{"empty.bin", ""}, {"r.bin", "0123456789"}},
         firmware(8) + Bytes(24, '\0') +
             bytes({0x03, 0, 0, 0,                                     // count 3
                    0x01, 0, 0, 0, 0x48, 0, 0, 0, 0x00, 0, 0, 0,       // {1, 0x48, 0}
                    0x02, 0, 0, 0, 0x48, 0, 0, 0, 0x0A, 0, 0, 0,       // {2, 0x48, 10}
                    0x03, 0, 0, 0, 0x00, 0, 0, 0, 0x00, 0, 0, 0}) +    // {3, 0, 0}
             "0123456789"},
        // Paths into subdirectories, and the same resource listed twice.
        {"subdirectories and a repeated file", "ResFileCount=2\nResStartAddr=16\n[List]\n001=res/r.bin\n002=res/r.bin\n",
         fw16(), {{"res/r.bin", "abc"}},
         fw16() + bytes({0x02, 0, 0, 0,                                // count 2
                         0x01, 0, 0, 0, 0x2C, 0, 0, 0, 0x03, 0, 0, 0,  // {1, 16 + 4 + 24 = 0x2C, 3}
                         0x02, 0, 0, 0, 0x2F, 0, 0, 0, 0x03, 0, 0, 0}) // {2, 0x2F, 3}
             + "abcabc"},
        // An empty firmware: the image starts with zeros up to the table.
        {"empty firmware", "ResFileCount=1\nResStartAddr=4\n[List]\n001=r.bin\n", Bytes(), {{"r.bin", "Q"}},
         bytes({0, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x14, 0, 0, 0, 0x01, 0, 0, 0}) + "Q"},
    };
    mkdir("res");
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        write("fw.bin", c.fw);
        for (const auto& [szName, content] : c.files) write(szName, content);
        write("Ulmora.ini", "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\n" + c.ini);
        FwMerge(kFwIniName);
        EXPECT_TRUE(m_dir.ReadFile("out.bin") == c.expect)
            << "table read back: " << readTable(m_dir.ReadFile("out.bin"), 0);
    }
}

TEST_F(FwPackerTest, ExistingImageIsReplacedWhole)
{
    write("fw.bin", firmware(16));
    write("out.bin", Bytes(100000, 'O')); // longer than the new image
    write("Ulmora.ini", "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\n");
    FwMerge(kFwIniName);
    // Table at 0, count 0, over the firmware's first four bytes.
    EXPECT_TRUE(m_dir.ReadFile("out.bin") == bytes({0, 0, 0, 0}) + firmware(16).substr(4));
    EXPECT_EQ(m_dir.List(), (std::vector<std::string>{"Ulmora.ini", "fw.bin", "out.bin"}));
}

// Many resources, key 1000 among them: checked against a second, plain
// computation of the layout.
TEST_F(FwPackerTest, ThousandResources)
{
    constexpr uint32_t kCount = 1000;
    constexpr uint32_t kTableAt = 1500;
    const Bytes fw = firmware(2000); // the table (12004 bytes) runs past its end
    write("fw.bin", fw);
    std::string szIni = "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResFileCount=1000\nResStartAddr=1500\n[List]\n";
    Bytes expectTable = bytes({0xE8, 0x03, 0x00, 0x00}); // 1000
    Bytes expectData;
    uint32_t nPos = kTableAt + 4 + 12 * kCount;
    auto le = [](uint32_t v) { return bytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    for (uint32_t i = 1; i <= kCount; i++) {
        char szKey[8];
        std::snprintf(szKey, sizeof szKey, "%03u", i);
        if (i % 3 == 0) { // every third key empty or absent
            if (i % 2 == 0) szIni += std::string(szKey) + "=\n";
            expectTable += le(i) + le(0) + le(0);
            continue;
        }
        Bytes content(static_cast<size_t>((i * 37) % 51), static_cast<char>('A' + i % 26)); // 0 .. 50 bytes
        std::string szName = "r";
        szName += std::to_string(i);
        szName += ".bin";
        write(szName, content);
        szIni += std::string(szKey) + "=" + szName + "\n";
        expectTable += le(i) + le(nPos) + le(static_cast<uint32_t>(content.size()));
        expectData += content;
        nPos += static_cast<uint32_t>(content.size());
    }
    write("Ulmora.ini", szIni);
    FwMerge(kFwIniName);

    Bytes expect = fw;
    place(&expect, kTableAt, expectTable + expectData);
    const Bytes image = m_dir.ReadFile("out.bin");
    ASSERT_EQ(image.size(), expect.size());
    EXPECT_TRUE(image == expect);
    // Key 1000 ("1000", four digits) was found: 1000 % 3 != 0, so it has
    // data, (1000 * 37) % 51 = 25 bytes.
    EXPECT_EQ(image.substr(kTableAt + 4 + 12 * 999, 4), le(1000));
    EXPECT_NE(image.substr(kTableAt + 4 + 12 * 999 + 4, 4), le(0));
    EXPECT_EQ(image.substr(kTableAt + 4 + 12 * 999 + 8, 4), le(25));
}

// ---------------------------------------------------------------------------
// Failures: the message, and nothing written.

const Bytes kImageNotCreated = "\xD0\xC2\xD7\xCA\xD4\xB4\xCE\xC4\xBC\xFE\xD0\xB4\xC8\xEB\xCA\xA7\xB0\xDC!"; // 新资源文件写入失败!

// The line after a firmware or resource message: the system's reason.
Bytes cannotOpen(const std::string& szPath, const char* szReason)
{
    return "\nCannot open \"" + szPath + "\" for reading: " + szReason;
}

const Bytes kFirmwareUnreadable = "\xB9\xCC\xBC\xFE\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC"; // 固件读取失败
const Bytes kResourceUnreadable = "\xD7\xCA\xD4\xB4\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC"; // 资源读取失败

Bytes firmwareNotRead(const std::string& szName) // 固件读取失败,请检查文件"%s"是否存在?
{
    return "\xB9\xCC\xBC\xFE\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC,\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE\"" + szName +
           "\"\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA?";
}

Bytes resourceNotRead(const std::string& szName) // 资源读取失败，请检查文件"%s"是否存在?
{
    return "\xD7\xCA\xD4\xB4\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE\"" +
           szName + "\"\xCA\xC7\xB7\xF1\xB4\xE6\xD4\xDA?";
}

struct FailureCase {
    const char* name;
    std::string ini;
    Bytes expect; // the message
};

// Every name in the directory and its subdirectory "sub", with the content
// of the files.
std::map<std::string, Bytes> snapshot(const ScratchDir& dir)
{
    std::map<std::string, Bytes> files;
    auto add = [&](const std::string& szName) {
        struct stat st{};
        bool bDir = ::stat(dir.Join(szName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        files[szName] = bDir ? "<directory>" : dir.ReadFile(szName);
    };
    for (const std::string& szName : dir.List()) add(szName);
    for (const std::string& szName : dir.List("sub")) add("sub/" + szName);
    return files;
}

TEST_F(FwPackerTest, Failures)
{
    const std::string szInfo = "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\n";
    const FailureCase cases[] = {
        // The image cannot be created: the message, then the name and the
        // system's reason on the next line.
        {"image directory missing", "[Info]\nNewFileName=absent/out.bin\nFirmwareName=fw.bin\n",
         kImageNotCreated + "\nCannot create \"absent/out.bin\": No such file or directory"},
        {"image name empty", "[Info]\nFirmwareName=fw.bin\n",
         kImageNotCreated + "\nCannot create \"\": No such file or directory"},
        {"image is a directory", "[Info]\nNewFileName=sub\nFirmwareName=fw.bin\n",
         kImageNotCreated + "\nCannot create \"sub\": Is a directory"},
        // The firmware cannot be opened: its name without the directory,
        // then the system's reason with the whole path. The question whether
        // the file exists only when it does not.
        {"firmware missing", "[Info]\nNewFileName=out.bin\nFirmwareName=sub/missing.bin\n",
         firmwareNotRead("missing.bin") + cannotOpen("sub/missing.bin", "No such file or directory")},
        {"firmware with desktop separators", "[Info]\nNewFileName=out.bin\nFirmwareName=..\\fw\\fw.bin\n",
         firmwareNotRead("fw.bin") + cannotOpen("..\\fw\\fw.bin", "No such file or directory")},
        {"firmware is a directory", "[Info]\nNewFileName=out.bin\nFirmwareName=sub\n",
         kFirmwareUnreadable + cannotOpen("sub", "Is a directory")},
        {"firmware name empty", "[Info]\nNewFileName=out.bin\n",
         firmwareNotRead("") + cannotOpen("", "No such file or directory")},
        // A listed resource cannot be opened.
        {"second resource missing", szInfo + "ResFileCount=3\n[List]\n001=r1.bin\n002=sub/r9.bin\n003=r2.bin\n",
         resourceNotRead("r9.bin") + cannotOpen("sub/r9.bin", "No such file or directory")},
        {"resource is a directory", szInfo + "ResFileCount=1\n[List]\n001=sub\n",
         kResourceUnreadable + cannotOpen("sub", "Is a directory")},
        // A resource that is the image (by another name, or through a
        // link) would be read from the older image.
        {"resource is the image", szInfo + "ResFileCount=2\n[List]\n001=r1.bin\n002=./out.bin\n",
         "Error: resource 002 \"./out.bin\" is the image \"out.bin\" itself; an image cannot hold itself"},
        // The image would replace the firmware.
        {"image is the firmware", "[Info]\nNewFileName=fw.bin\nFirmwareName=./fw.bin\n",
         "Error: NewFileName \"fw.bin\" is the firmware file \"./fw.bin\" itself; name another file for the image"},
        {"image is a link to the firmware", "[Info]\nNewFileName=sub/link.bin\nFirmwareName=fw.bin\n",
         "Error: NewFileName \"sub/link.bin\" is the firmware file \"fw.bin\" itself; name another file for the image"},
        // Names given in UTF-8 (as a Linux editor saves them) show in the
        // console's GBK, in the message and in the system's reason; a
        // character GBK lacks shows as "?".
        {"firmware named in UTF-8", "[Info]\nNewFileName=out.bin\nFirmwareName=sub/固件.bin\n",
         firmwareNotRead("\xB9\xCC\xBC\xFE.bin") + cannotOpen("sub/\xB9\xCC\xBC\xFE.bin", "No such file or directory")},
        {"resource named in UTF-8 with a character GBK lacks", szInfo + "ResFileCount=1\n[List]\n001=sub/资源한.bin\n",
         resourceNotRead("\xD7\xCA\xD4\xB4?.bin") + cannotOpen("sub/\xD7\xCA\xD4\xB4?.bin", "No such file or directory")},
        {"image named in UTF-8", "[Info]\nNewFileName=输出/out.bin\nFirmwareName=fw.bin\n",
         kImageNotCreated + "\nCannot create \"\xCA\xE4\xB3\xF6/out.bin\": No such file or directory"},
        {"resource named in UTF-8 beyond 4 GiB", szInfo + "ResFileCount=1\nResStartAddr=4294967280\n[List]\n001=资源.bin\n",
         "Error: resource file \"\xD7\xCA\xD4\xB4.bin\" (3 bytes at image offset 4294967296) would reach beyond 4 GiB, "
         "where image offsets no longer fit in 32 bits"},
        {"image is the firmware, named in UTF-8", "[Info]\nNewFileName=资源.bin\nFirmwareName=./资源.bin\n",
         "Error: NewFileName \"\xD7\xCA\xD4\xB4.bin\" is the firmware file \"./\xD7\xCA\xD4\xB4.bin\" itself; name another "
         "file for the image"},
        {"count in full-width digits", szInfo + "ResFileCount=１\n",
         "Error: ResFileCount=\"\xA3\xB1\" in [Info] of ./Ulmora.ini is not a decimal number"},
        // Settings refused before anything is opened.
        {"negative count", szInfo + "ResFileCount=-1\n",
         "Error: ResFileCount=\"-1\" in [Info] of ./Ulmora.ini is negative"},
        {"long resource name", szInfo + "ResFileCount=1\n[List]\n001=" + std::string(128, 'r') + "\n",
         "Error: 001 in [List] of ./Ulmora.ini is longer than 127 characters"},
        // The table ends exactly at 4 GiB (4294967280 + 16), so the data of
        // key 001 would start at 2^32.
        {"resource beyond 4 GiB", szInfo + "ResFileCount=1\nResStartAddr=4294967280\n[List]\n001=r1.bin\n",
         "Error: resource file \"r1.bin\" (10 bytes at image offset 4294967296) would reach beyond 4 GiB, "
         "where image offsets no longer fit in 32 bits"},
        // Sizes are checked before anything is opened, so the missing
        // firmware is not what is reported: the table ends at 4294967256 +
        // 4 + 24 = 4294967284, r1.bin ends at 4294967294, and the 6 bytes
        // of r2.bin would pass 2^32.
        {"data beyond 4 GiB before the firmware",
         "[Info]\nNewFileName=out.bin\nFirmwareName=sub/missing.bin\nResFileCount=2\nResStartAddr=4294967256\n"
         "[List]\n001=r1.bin\n002=r2.bin\n",
         "Error: resource file \"r2.bin\" (6 bytes at image offset 4294967294) would reach beyond 4 GiB, "
         "where image offsets no longer fit in 32 bits"},
    };
    mkdir("sub");
    write("fw.bin", firmware(16));
    write("r1.bin", "0123456789");
    write("r2.bin", "abcdef");
    write("资源.bin", "res");
    ASSERT_EQ(::symlink("../fw.bin", m_dir.Join("sub/link.bin").c_str()), 0);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Once with an older image in place, which must stay as it is, and
        // once without, when no image may appear.
        for (bool bOldImage : {true, false}) {
            SCOPED_TRACE(bOldImage ? "older image present" : "no older image");
            if (bOldImage) write("out.bin", "OLD");
            else (void)::unlink(m_dir.Join("out.bin").c_str());
            write("Ulmora.ini", c.ini);
            const auto before = snapshot(m_dir);
            try {
                FwMerge(kFwIniName);
                ADD_FAILURE() << "no exception";
            } catch (const FwError& e) {
                EXPECT_EQ(Bytes(e.what()), c.expect);
            }
            EXPECT_TRUE(snapshot(m_dir) == before) << "files changed";
        }
    }
}

// An output error in the middle of the copy (here the process's file size
// limit) stops the packer with the system's reason for the image, and
// nothing is left behind.
class FwPackerLimitTest : public FwPackerTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &m_old), 0);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    void TearDown() override
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    void limitFileSize(rlim_t nBytes)
    {
        rlimit lim = m_old;
        lim.rlim_cur = nBytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    }

    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

TEST_F(FwPackerLimitTest, WriteErrorLeavesNoImage)
{
    write("fw.bin", firmware(64 * 1024));
    write("out.bin", "OLD");
    write("Ulmora.ini", "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\n");
    limitFileSize(16 * 1024);
    try {
        FwMerge(kFwIniName);
        ADD_FAILURE() << "no exception";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.GetErrno(), EFBIG);
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write \"out.bin\": ", 0), 0u) << e.what();
    }
    EXPECT_EQ(m_dir.ReadFile("out.bin"), "OLD");
    EXPECT_EQ(m_dir.List(), (std::vector<std::string>{"Ulmora.ini", "fw.bin", "out.bin"}));
}

} // namespace
