#pragma once
// The settings of fwmerge, read from the profile file "./Ulmora.ini" in the
// current directory:
//   [Info]
//   NewFileName=<image file to write>
//   FirmwareName=<firmware file copied to image offset 0>
//   ResFileCount=<n, the count of table entries; default 0>
//   ResStartAddr=<image offset of the table; default 0>
//   [List]
//   001=<resource file 1>        one key per entry i = 1 .. n, named by "%03d"
//   002=                         (001 .. 999, then 1000 ...); an absent or empty
//   ...                          key gives the entry {i, 0, 0}
// Paths are relative to the current directory. Every value is checked here,
// before anything is written.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kFwIniName = "./Ulmora.ini";
inline constexpr uint32_t kFwNameBytes = 128; // buffer of a path setting: at most 127 characters and a zero

// A resource named in [List].
struct FwResFile {
    uint32_t nIndex;    // key number i, from 1
    std::string szName; // path, never empty
};

struct FwSettings {
    std::string szNewFileName;      // image to write
    std::string szFirmwareName;     // firmware to copy to offset 0
    uint32_t nResFileCount = 0;     // n: table entries
    uint32_t nResStartAddr = 0;     // image offset of the table
    std::vector<FwResFile> resFiles; // the keys 1 .. n with a value, in key order
    bool bResStartAddrSet = false;   // ResStartAddr is present in [Info]
    std::vector<std::string> warnings; // settings that are taken but are probably not what was meant
};

// Most entries a warning names one by one; the rest are counted.
inline constexpr size_t kFwWarnNamesMax = 10;

// The [List] key of entry i: "%03d".
std::string FwListKey(uint32_t nIndex);

// Reads the settings from szIniName. Throws platform::FileError when the
// file cannot be read, FwError with a message naming the setting when a
// value is refused: a path longer than 127 characters, a count or offset
// that is not a decimal number, is negative or too large, and a table that
// would end beyond 4 GiB.
// Settings that are taken as they are but are probably mistakes leave a
// line in warnings: no ResStartAddr (the table goes to offset 0), [List]
// keys 1 .. n that are absent or empty (their entries are empty), keys
// beyond ResFileCount and keys without the leading zeros (both ignored).
FwSettings FwReadSettings(const std::string& szIniName);
