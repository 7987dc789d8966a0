#include "fwmerge/fwsettings.h"

#include "fwmerge/fwimage.h"
#include "fwmerge/fwmessages.h"
#include "platform/fsname.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kInfoSection = "Info";
constexpr const char* kListSection = "List";
constexpr const char* kNewFileNameKey = "NewFileName";
constexpr const char* kFirmwareNameKey = "FirmwareName";
constexpr const char* kResFileCountKey = "ResFileCount";
constexpr const char* kResStartAddrKey = "ResStartAddr";
constexpr uint64_t kMaxResFileCount = 0x7FFFFFFF; // the profile integer is a signed 32-bit value
constexpr uint64_t kMaxResStartAddr = 0xFFFFFFFF; // an image offset, unsigned 32-bit

[[noreturn]] void refuseSetting(const std::string& szIniName, const char* szSection, const std::string& szKey,
                                const std::string& szWhat)
{
    throw FwError("Error: " + szKey + " in [" + szSection + "] of " + platform::ConsoleName(szIniName) + " " + szWhat);
}

// A path setting: the value, or "" when absent. A value that would not fit
// the 128-byte buffer is refused rather than cut, which would open another
// file or none.
std::string readName(const platform::Profile& profile, const std::string& szIniName, const char* szSection,
                     const std::string& szKey)
{
    const std::string* pValue = profile.Find(szSection, szKey);
    if (pValue == nullptr) return {};
    if (pValue->size() >= kFwNameBytes)
        refuseSetting(szIniName, szSection, szKey,
                      "is longer than " + std::to_string(kFwNameBytes - 1) + " characters");
    return *pValue;
}

// A number setting: 0 when absent or empty. The profile's integer reader
// takes the leading digits and ignores the rest, so "0x1000" would quietly
// put the table at 0 and "-1" would wrap; only a plain decimal number in
// range is taken.
uint32_t readNumber(const platform::Profile& profile, const std::string& szIniName, const char* szKey,
                    uint64_t nMax)
{
    const std::string* pValue = profile.Find(kInfoSection, szKey);
    if (pValue == nullptr || pValue->empty()) return 0;
    const std::string& s = *pValue;
    std::string szShown = "=\"" + platform::ConsoleName(s) + "\"";
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) refuseSetting(szIniName, kInfoSection, szKey + szShown, "is not a decimal number");
    uint64_t nValue = 0;
    for (size_t j = i; j < s.size(); j++) {
        if (s[j] < '0' || s[j] > '9') refuseSetting(szIniName, kInfoSection, szKey + szShown, "is not a decimal number");
        nValue = std::min<uint64_t>(nValue * 10 + static_cast<uint64_t>(s[j] - '0'), nMax + 1);
    }
    if (s[0] == '-' && nValue != 0) refuseSetting(szIniName, kInfoSection, szKey + szShown, "is negative");
    if (nValue > nMax)
        refuseSetting(szIniName, kInfoSection, szKey + szShown, "is larger than " + std::to_string(nMax));
    return profile.GetInt(kInfoSection, szKey, 0);
}

// The number a key of digits names, or 0 when it is empty, holds anything
// but digits or is too long to be an entry number.
uint64_t keyNumber(const std::string& szKey)
{
    if (szKey.empty() || szKey.size() > 10) return 0;
    uint64_t nIndex = 0;
    for (char c : szKey) {
        if (c < '0' || c > '9') return 0;
        nIndex = nIndex * 10 + static_cast<uint64_t>(c - '0');
    }
    return nIndex;
}

// The entry number i (1 .. nCount) whose key FwListKey(i) is szKey, or 0
// when szKey is no such key ("1", "0002" and "abc" name no entry).
uint32_t listIndex(const std::string& szKey, uint32_t nCount)
{
    const uint64_t nIndex = keyNumber(szKey);
    if (nIndex == 0 || nIndex > nCount) return 0;
    return FwListKey(static_cast<uint32_t>(nIndex)) == szKey ? static_cast<uint32_t>(nIndex) : 0;
}

// "a, b, c" of at most kFwWarnNamesMax names, then " and N more".
std::string nameList(const std::vector<std::string>& names)
{
    std::string s;
    for (size_t i = 0; i < names.size() && i < kFwWarnNamesMax; i++) s += (i ? ", " : "") + names[i];
    if (names.size() > kFwWarnNamesMax) s += " and " + std::to_string(names.size() - kFwWarnNamesMax) + " more";
    return s;
}

// The [List] keys that are taken as they are but are probably mistakes.
void warnListKeys(const platform::Profile& profile, const std::string& szIniName, FwSettings* pSettings)
{
    std::vector<std::string> beyond, unpadded;
    for (const std::string& szKey : profile.KeyNames(kListSection)) {
        const uint64_t nIndex = keyNumber(szKey);
        if (nIndex == 0 || listIndex(szKey, pSettings->nResFileCount) != 0) continue;
        if (FwListKey(static_cast<uint32_t>(std::min<uint64_t>(nIndex, 0xFFFFFFFF))) != szKey)
            unpadded.push_back(szKey);
        else
            beyond.push_back(szKey);
    }
    // In key order, whatever order the profile keeps its keys in.
    auto byNumber = [](const std::string& a, const std::string& b) {
        return keyNumber(a) != keyNumber(b) ? keyNumber(a) < keyNumber(b) : a < b;
    };
    std::sort(unpadded.begin(), unpadded.end(), byNumber);
    std::sort(beyond.begin(), beyond.end(), byNumber);
    auto& w = pSettings->warnings;
    if (!unpadded.empty())
        w.push_back("Warning: [List] key " + nameList(unpadded) + " of " + platform::ConsoleName(szIniName) +
                    " is ignored: keys are written with three digits at least, 001, 002, ...");
    if (!beyond.empty())
        w.push_back("Warning: [List] key " + nameList(beyond) + " of " + platform::ConsoleName(szIniName) +
                    " is beyond ResFileCount=" +
                    std::to_string(pSettings->nResFileCount) + " and is ignored");
    // Absent and empty keys of 1 .. n: the ones with a file are in resFiles,
    // in key order, one each. Only the first few are named, so a large
    // count costs no more than the keys there are.
    const uint64_t nEmpty = pSettings->nResFileCount - pSettings->resFiles.size();
    std::vector<std::string> empty;
    size_t nNext = 0;
    for (uint64_t i = 1; i <= pSettings->nResFileCount && empty.size() < kFwWarnNamesMax; i++) {
        if (nNext < pSettings->resFiles.size() && pSettings->resFiles[nNext].nIndex == i)
            nNext++;
        else
            empty.push_back(FwListKey(static_cast<uint32_t>(i)));
    }
    if (nEmpty > 0) {
        std::string szNames;
        for (size_t i = 0; i < empty.size(); i++) szNames += (i ? ", " : "") + empty[i];
        if (nEmpty > empty.size()) szNames += " and " + std::to_string(nEmpty - empty.size()) + " more";
        w.push_back("Warning: [List] " + szNames + " of " + platform::ConsoleName(szIniName) +
                    (nEmpty == 1 ? " is missing or empty: its table entry is"
                                 : " are missing or empty: their table entries are") +
                    " empty (offset 0, size 0)");
    }
}

} // namespace

std::string FwListKey(uint32_t nIndex)
{
    char szKey[16];
    std::snprintf(szKey, sizeof szKey, "%03u", nIndex);
    return szKey;
}

FwSettings FwReadSettings(const std::string& szIniName)
{
    platform::Profile profile = platform::Profile::Read(szIniName);
    FwSettings s;
    s.szNewFileName = readName(profile, szIniName, kInfoSection, kNewFileNameKey);
    s.szFirmwareName = readName(profile, szIniName, kInfoSection, kFirmwareNameKey);
    s.nResFileCount = readNumber(profile, szIniName, kResFileCountKey, kMaxResFileCount);
    s.nResStartAddr = readNumber(profile, szIniName, kResStartAddrKey, kMaxResStartAddr);
    s.bResStartAddrSet = profile.Find(kInfoSection, kResStartAddrKey) != nullptr;
    if (!s.bResStartAddrSet)
        s.warnings.push_back("Warning: " + platform::ConsoleName(szIniName) +
                             " sets no ResStartAddr in [Info]: the resource table goes to image offset 0, over the "
                             "start of the firmware");
    if (s.nResStartAddr + FwResTableBytes(s.nResFileCount) > kFwImageLimit) {
        throw FwError("Error: the resource table at ResStartAddr=" + std::to_string(s.nResStartAddr) + " with " +
                      std::to_string(s.nResFileCount) + " entries (" +
                      std::to_string(FwResTableBytes(s.nResFileCount)) +
                      " bytes) would end beyond 4 GiB, where image offsets no longer fit in 32 bits");
    }
    // Only the keys the section holds are visited: a count of hundreds of
    // millions with a handful of keys costs no more than the handful.
    // They are taken in key order, so that a refused value is always the
    // first one.
    std::vector<uint32_t> indices;
    for (const std::string& szKey : profile.KeyNames(kListSection)) {
        const uint32_t i = listIndex(szKey, s.nResFileCount);
        if (i != 0) indices.push_back(i);
    }
    std::sort(indices.begin(), indices.end());
    for (uint32_t i : indices) {
        std::string szName = readName(profile, szIniName, kListSection, FwListKey(i));
        if (!szName.empty()) s.resFiles.push_back({i, std::move(szName)});
    }
    warnListKeys(profile, szIniName, &s);
    return s;
}
