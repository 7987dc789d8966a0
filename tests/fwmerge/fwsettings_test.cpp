/*
 * Writes small settings files into a scratch directory, reads them with FwReadSettings and
 * compares the outcome with expected text, mostly held in tables. Values that are read pass
 * through dump(), so a single string comparison covers names, count, address and list entries.
 * Refusals are caught as exceptions and compared by message, and warnings are joined into one
 * text. The fixture makes the scratch directory current before a test body runs, since the
 * settings file is named relative to it.
 */
#include "fwmerge/fwsettings.h"

#include "fwmerge/fwmessages.h"
#include "platform/dirs.h"
#include "platform/file.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>

namespace {

// Settings as one line each, for comparing by eye.
std::string dump(const FwSettings& s)
{
    // An empty name shows as nothing after its "=", as in "new= fw= n=0 at=0". Warnings are left
    // out, so a comparison through dump() holds whatever warnings the read gave.
    std::string out = "new=" + s.szNewFileName + " fw=" + s.szFirmwareName +
                      " n=" + std::to_string(s.nResFileCount) + " at=" + std::to_string(s.nResStartAddr);
    // Entries are printed with their own index, not their position, so a gap shows: "1:r1.bin
    // 3:r2.bin" means that 002 gave no entry.
    for (const FwResFile& r : s.resFiles) {
        out += ' ';
        out += std::to_string(r.nIndex);
        out += ':';
        out += r.szName;
    }
    return out;
}

class FwSettingsTest : public ::testing::Test {
protected:
    // Overwrites the same file on every call, so one test can loop over many settings. The name
    // written here must be the file that kFwIniName names.
    FwSettings read(const std::string& szIni)
    {
        m_dir.WriteFile("Ulmora.ini", szIni);
        return FwReadSettings(kFwIniName);
    }

    // Must stay declared before m_cwd: members are built in this order and m_cwd is initialised
    // from m_dir.Path(). Destruction runs in reverse, so the guard goes while the directory object
    // still exists.
    ScratchDir m_dir;
    platform::DirGuard m_cwd{m_dir.Path()};
};

TEST(FwSettingsKeyTest, ListKeysHaveAtLeastThreeDigits)
{
    struct Case {
        uint32_t nIndex;
        const char* expect;
    };
    // Three digits are a minimum, not a fixed width: 42 is padded to "042", while 1000 keeps all
    // four digits.
    static const Case kCases[] = {{1, "001"}, {42, "042"}, {999, "999"}, {1000, "1000"}, {123456, "123456"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(FwListKey(c.nIndex), c.expect);
    }
}

struct ReadCase {
    const char* name;
    const char* ini;
    const char* expect; // dump()
};

// The count is reported as declared, even when fewer entries are found: a count of 4 with just 004
// present gives n=4 and the one entry 4:d. Leading zeros do not mean octal: 0042 is 42, not 34.
// Section and key names match in either case, and blanks and quotes around a value are dropped.
static const ReadCase kReadCases[] = {
    {"every key",
     "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\nResFileCount=3\nResStartAddr=4096\n"
     "[List]\n001=r1.bin\n002=\n003=r2.bin\n",
     "new=out.bin fw=fw.bin n=3 at=4096 1:r1.bin 3:r2.bin"},
    {"defaults",
     "[Info]\nNewFileName=out.bin\n",
     "new=out.bin fw= n=0 at=0"},
    {"empty numbers take the default",
     "[Info]\nResFileCount=\nResStartAddr=\n",
     "new= fw= n=0 at=0"},
    {"keys beyond the count are not read",
     "[Info]\nResFileCount=1\n[List]\n001=a\n002=b\n",
     "new= fw= n=1 at=0 1:a"},
    {"absent keys inside the count",
     "[Info]\nResFileCount=4\n[List]\n004=d\n",
     "new= fw= n=4 at=0 4:d"},
    {"keys not written with three digits are not found",
     "[Info]\nResFileCount=2\n[List]\n1=a\n0002=b\n",
     "new= fw= n=2 at=0"},
    {"desktop spellings",
     "\xEF\xBB\xBF[INFO]\r\nnewfilename = out.bin \r\nResFileCount=+2\r\nRESSTARTADDR=0042\r\n[list]\r\n001=\"a b.bin\"\r\n",
     "new=out.bin fw= n=2 at=42 1:a b.bin"},
    {"negative zero is zero",
     "[Info]\nResFileCount=-0\n",
     "new= fw= n=0 at=0"},
    {"table that ends at 4 GiB",
     "[Info]\nResFileCount=1\nResStartAddr=4294967280\n", // 4294967280 + 4 + 12 = 2^32
     "new= fw= n=1 at=4294967280"},
};

TEST_F(FwSettingsTest, Reads)
{
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump(read(c.ini)), c.expect);
    }
}

TEST_F(FwSettingsTest, KeyThousandIsFourDigits)
{
    std::string szIni = "[Info]\nResFileCount=1000\n[List]\n";
    // 01000 has the same numeric value as 1000 and comes first, so a lookup by value alone could
    // pick up "wrong".
    szIni += "999=x999\n01000=wrong\n1000=x1000\n";
    EXPECT_EQ(dump(read(szIni)), "new= fw= n=1000 at=0 999:x999 1000:x1000");
}

// 4 + 12 * 357913940 = 4294967284: the largest count whose table still
// fits below 4 GiB. Reading it must not look up every key the count allows
// (that took tens of seconds); the wait is a bound on a hang, far above
// the microseconds the read takes.
TEST_F(FwSettingsTest, LargestCountReadsOnlyTheKeysThereAre)
{
    // The keys are out of order on purpose, while the entries are expected in ascending order.
    // 357913941 is one beyond the count, 1 and 0002 have the wrong width, and abc is no number.
    m_dir.WriteFile("Ulmora.ini", "[Info]\nResFileCount=357913940\n[List]\n357913941=beyond\n357913940=last\n"
                                  "1=short\n001=first\n0002=long\n1000=k1000\nabc=x\n");
    // launch::async is needed: a deferred task would make wait_for return at once without being
    // ready. The future's destructor waits for the task, so the scratch directory outlives the
    // read even when the assertion below ends the test.
    std::future<FwSettings> settings = std::async(std::launch::async, [] { return FwReadSettings(kFwIniName); });
    ASSERT_EQ(settings.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(dump(settings.get()), "new= fw= n=357913940 at=0 1:first 1000:k1000 357913940:last");
}

TEST_F(FwSettingsTest, PathOf127CharactersIsTaken)
{
    // Parentheses matter: with braces this would be a string of two characters. 127 characters and
    // a terminating null fill 128 bytes exactly.
    const std::string szName(127, 'a');
    EXPECT_EQ(read("[Info]\nFirmwareName=" + szName + "\n").szFirmwareName, szName);
}

struct RefusalCase {
    const char* name;
    std::string ini;
    const char* expect; // the message
};

TEST_F(FwSettingsTest, Refusals)
{
    const std::string szLong(128, 'a');
    // Number limits and table size are separate checks. A count of 357913942 is below 2147483647
    // and passes the first, then fails the second. That sum needs more than 32 bits: 4294967308
    // would wrap to 12 and look small.
    const RefusalCase cases[] = {
        // Paths that would not fit the 128-byte buffer.
        {"long image name", "[Info]\nNewFileName=" + szLong + "\n",
         "Error: NewFileName in [Info] of ./Ulmora.ini is longer than 127 characters"},
        {"long firmware name", "[Info]\nFirmwareName=" + szLong + "\n",
         "Error: FirmwareName in [Info] of ./Ulmora.ini is longer than 127 characters"},
        {"long resource name", "[Info]\nResFileCount=2\n[List]\n002=" + szLong + "\n",
         "Error: 002 in [List] of ./Ulmora.ini is longer than 127 characters"},
        // Numbers.
        {"negative count", "[Info]\nResFileCount=-3\n",
         "Error: ResFileCount=\"-3\" in [Info] of ./Ulmora.ini is negative"},
        {"negative address", "[Info]\nResStartAddr=-1\n",
         "Error: ResStartAddr=\"-1\" in [Info] of ./Ulmora.ini is negative"},
        {"hexadecimal address", "[Info]\nResStartAddr=0x1000\n",
         "Error: ResStartAddr=\"0x1000\" in [Info] of ./Ulmora.ini is not a decimal number"},
        {"comment after a number", "[Info]\nResStartAddr=4096 ; table\n",
         "Error: ResStartAddr=\"4096 ; table\" in [Info] of ./Ulmora.ini is not a decimal number"},
        {"sign alone", "[Info]\nResFileCount=+\n",
         "Error: ResFileCount=\"+\" in [Info] of ./Ulmora.ini is not a decimal number"},
        {"address of 2^32", "[Info]\nResStartAddr=4294967296\n",
         "Error: ResStartAddr=\"4294967296\" in [Info] of ./Ulmora.ini is larger than 4294967295"},
        {"count of 2^31", "[Info]\nResFileCount=2147483648\n",
         "Error: ResFileCount=\"2147483648\" in [Info] of ./Ulmora.ini is larger than 2147483647"},
        {"count with twenty digits", "[Info]\nResFileCount=99999999999999999999\n",
         "Error: ResFileCount=\"99999999999999999999\" in [Info] of ./Ulmora.ini is larger than 2147483647"},
        // The table must lie below 4 GiB: 4294967281 + 4 + 12 = 2^32 + 1.
        {"table past 4 GiB", "[Info]\nResFileCount=1\nResStartAddr=4294967281\n",
         "Error: the resource table at ResStartAddr=4294967281 with 1 entries (16 bytes) would end beyond "
         "4 GiB, where image offsets no longer fit in 32 bits"},
        // 4 + 12 * 357913942 = 4294967308 > 2^32 even at address 0.
        {"count too large for any table", "[Info]\nResFileCount=357913942\n",
         "Error: the resource table at ResStartAddr=0 with 357913942 entries (4294967308 bytes) would end "
         "beyond 4 GiB, where image offsets no longer fit in 32 bits"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)read(c.ini);
            // Unlike FAIL(), this does not leave the function, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const FwError& e) {
            // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
            EXPECT_STREQ(e.what(), c.expect);
        }
    }
}

TEST_F(FwSettingsTest, MissingSettingsFileIsAnError)
{
    try {
        (void)FwReadSettings(kFwIniName);
        FAIL() << "no exception";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.GetErrno(), ENOENT);
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // system's reason after the colon is checked through errno instead.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open \"./Ulmora.ini\" for reading: ", 0), 0u) << e.what();
    }
}

} // namespace

struct WarningCase {
    const char* name;
    std::string ini;
    std::string expect; // the warnings, one a line
};

// Settings that are taken as they are but are probably mistakes: each
// leaves a warning that names it; the values read do not change.
TEST_F(FwSettingsTest, Warnings)
{
    // Ends inside [Info], so a row can add more keys of that section before it opens [List].
    const std::string szInfo = "[Info]\nNewFileName=out.bin\nFirmwareName=fw.bin\n";
    // An empty expectation means no warning at all. One misspelt key can give two warnings: 1=a is
    // reported as ignored, then 001 as missing. With a count of 100 and only 005 present, 99 keys
    // are missing: ten are named and 89 counted.
    const WarningCase cases[] = {
        {"every key in place", szInfo + "ResFileCount=2\nResStartAddr=4096\n[List]\n001=a\n002=b\n", ""},
        {"no ResStartAddr", szInfo + "ResFileCount=1\n[List]\n001=a\n",
         "Warning: ./Ulmora.ini sets no ResStartAddr in [Info]: the resource table goes to image offset 0, over the "
         "start of the firmware\n"},
        {"ResStartAddr=0 is asked for", szInfo + "ResStartAddr=0\n", ""},
        {"a key of the count missing and one empty", szInfo + "ResFileCount=4\nResStartAddr=16\n[List]\n001=a\n003=\n004=d\n",
         "Warning: [List] 002, 003 of ./Ulmora.ini are missing or empty: their table entries are empty (offset 0, "
         "size 0)\n"},
        {"one key missing", szInfo + "ResFileCount=1\nResStartAddr=16\n",
         "Warning: [List] 001 of ./Ulmora.ini is missing or empty: its table entry is empty (offset 0, size 0)\n"},
        {"keys beyond the count", szInfo + "ResFileCount=1\nResStartAddr=16\n[List]\n001=a\n002=b\n010=c\n",
         "Warning: [List] key 002, 010 of ./Ulmora.ini is beyond ResFileCount=1 and is ignored\n"},
        {"keys without leading zeros", szInfo + "ResFileCount=2\nResStartAddr=16\n[List]\n1=a\n02=b\n002=b\n",
         "Warning: [List] key 1, 02 of ./Ulmora.ini is ignored: keys are written with three digits at least, 001, "
         "002, ...\n"
         "Warning: [List] 001 of ./Ulmora.ini is missing or empty: its table entry is empty (offset 0, size 0)\n"},
        {"many missing keys are counted", szInfo + "ResFileCount=100\nResStartAddr=16\n[List]\n005=e\n",
         "Warning: [List] 001, 002, 003, 004, 006, 007, 008, 009, 010, 011 and 89 more of ./Ulmora.ini are missing "
         "or empty: their table entries are empty (offset 0, size 0)\n"},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FwSettings s = read(c.ini);
        std::string got;
        // Joining all warnings makes their number and order part of the comparison.
        for (const std::string& w : s.warnings) got += w + "\n";
        EXPECT_EQ(got, c.expect);
    }
}
