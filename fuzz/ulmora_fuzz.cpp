// fwmerge's settings file "Ulmora.ini" and the packing it directs. The
// scratch directory holds a firmware and two resource files the settings
// may name; packing runs only when every name stays inside the scratch
// directory and the table is small, so the fuzzer never writes elsewhere
// or fills the disk.

#include "fwmerge/fwmessages.h"
#include "fwmerge/fwpacker.h"
#include "fwmerge/fwsettings.h"
#include "platform/file.h"
#include "support/fuzzscratch.h"

#include <cstdint>

namespace {

constexpr uint32_t kMaxPackedEntries = 4096;
constexpr uint32_t kMaxTableAt = 1 << 20;

bool plainName(const std::string& szName)
{
    return szName.find_first_of("/\\") == std::string::npos && szName != "." && szName != "..";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzClearScratch();
    FuzzWriteFile("fw.bin", std::string("firmware"));
    FuzzWriteFile("r1.bin", std::string("0123456789"));
    FuzzWriteFile("r2.bin", std::string());
    FuzzWriteFile("Ulmora.ini", pData, nSize);
    FwSettings settings;
    try {
        settings = FwReadSettings(kFwIniName);
    } catch (const FwError&) {
        return 0;
    } catch (const platform::FileError&) {
        return 0;
    }
    bool bSafe = plainName(settings.szNewFileName) && plainName(settings.szFirmwareName) &&
                 settings.nResFileCount <= kMaxPackedEntries && settings.nResStartAddr <= kMaxTableAt;
    for (const FwResFile& res : settings.resFiles) bSafe = bSafe && plainName(res.szName);
    if (!bSafe) return 0;
    try {
        FwPack(settings);
    } catch (const FwError&) {
    } catch (const platform::FileError&) {
    }
    return 0;
}
