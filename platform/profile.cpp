/*
 * Parses INI text into a map of sections, each a map of keys to values, and answers string and
 * integer lookups from it. Text flows from Read through Parse, which stores names in lower case;
 * Find lowers the names it is asked for in the same way, so both sides must keep using lowerAscii.
 * GetString and GetInt rest on Find and add the default and the conversion. The free functions
 * keep no state between calls.
 */
#include "platform/profile.h"

#include "platform/file.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// CR is among the blanks so that trim also removes what is left of a CR LF once Parse has cut the
// line at the LF.
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr size_t kReadChunkBytes = 64 * 1024;

std::string_view trim(std::string_view s)
{
    size_t nBegin = s.find_first_not_of(kBlanks);
    if (nBegin == std::string_view::npos) return {};
    size_t nEnd = s.find_last_not_of(kBlanks);
    return s.substr(nBegin, nEnd - nBegin + 1);
}

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Copies szText into pOut (nSize bytes) as the profile functions do: cut to
// nSize - 1 bytes and ended by a zero byte. Returns the bytes copied.
uint32_t copyOut(std::string_view szText, char* pOut, uint32_t nSize)
{
    // Checked before nSize - 1 is formed, which would wrap to 4294967295 for a size of 0. With
    // nSize 4, "abcdef" gives "abc", a zero byte and the return value 3.
    if (pOut == nullptr || nSize == 0) return 0;
    size_t n = std::min<size_t>(szText.size(), nSize - 1);
    std::memcpy(pOut, szText.data(), n);
    pOut[n] = '\0';
    return static_cast<uint32_t>(n);
}

uint32_t parseInt(std::string_view s)
{
    size_t i = 0;
    bool bNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) bNegative = s[i++] == '-';
    uint32_t nValue = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
        nValue = nValue * 10u + static_cast<uint32_t>(s[i] - '0');
    return bNegative ? 0u - nValue : nValue;
}

Profile readOrEmpty(const char* szFileName)
{
    if (szFileName == nullptr) return {};
    try {
        return Profile::Read(szFileName);
    } catch (const FileError&) {
        return {}; // a file that cannot be read answers every key with its default
    }
}

} // namespace

Profile Profile::Read(const std::string& szFileName)
{
    File file(szFileName, File::Mode::Read);
    std::string szText;
    char chunk[kReadChunkBytes];
    for (;;) {
        size_t n = file.Read(chunk, sizeof chunk);
        szText.append(chunk, n);
        // A count below the chunk size is taken as the end of the file; a file of exactly 64 KB
        // needs a second read, which gives 0.
        if (n < sizeof chunk) break;
    }
    return Parse(szText);
}

Profile Profile::Parse(std::string_view szText)
{
    Profile profile;
    if (szText.substr(0, kUtf8Bom.size()) == kUtf8Bom) szText.remove_prefix(kUtf8Bom.size());
    Keys* pSection = nullptr; // null before the first section and inside a repeated one
    while (!szText.empty()) {
        size_t nEol = szText.find('\n');
        std::string_view szLine = trim(szText.substr(0, nEol));
        szText.remove_prefix(nEol == std::string_view::npos ? szText.size() : nEol + 1);
        if (szLine.empty() || szLine[0] == ';') continue;
        if (szLine[0] == '[') {
            size_t nClose = szLine.find(']');
            // For "[Main]" nClose is 5, so the four characters from index 1 are kept; without a
            // "]" the rest of the line is the name.
            std::string szName = lowerAscii(trim(szLine.substr(1, nClose == std::string_view::npos ? std::string_view::npos : nClose - 1)));
            auto [it, bNew] = profile.m_sections.try_emplace(szName);
            // The pointer stays valid while later sections are added, since a rehash of
            // std::unordered_map does not move its elements. A null one makes the keys of a
            // repeated section drop out below.
            pSection = bNew ? &it->second : nullptr;
            continue;
        }
        size_t nEq = szLine.find('=');
        if (pSection == nullptr || nEq == std::string_view::npos) continue;
        // The cut is at the first "=", so "a=b=c" gives key "a" the value "b=c".
        std::string_view szValue = trim(szLine.substr(nEq + 1));
        // Quotes go after the trim, so blanks inside them survive; the size test keeps a lone
        // quote from being matched with itself.
        if (szValue.size() >= 2 && (szValue.front() == '"' || szValue.front() == '\'') &&
            szValue.back() == szValue.front())
            szValue = szValue.substr(1, szValue.size() - 2);
        pSection->try_emplace(lowerAscii(trim(szLine.substr(0, nEq))), szValue);
    }
    return profile;
}

// The result points into this profile, so it must not be used after the profile is gone.
const std::string* Profile::Find(std::string_view szAppName, std::string_view szKeyName) const
{
    auto itSection = m_sections.find(lowerAscii(szAppName));
    if (itSection == m_sections.end()) return nullptr;
    auto itKey = itSection->second.find(lowerAscii(szKeyName));
    return itKey == itSection->second.end() ? nullptr : &itKey->second;
}

std::vector<std::string> Profile::KeyNames(std::string_view szAppName) const
{
    std::vector<std::string> names;
    auto itSection = m_sections.find(lowerAscii(szAppName));
    if (itSection == m_sections.end()) return names;
    names.reserve(itSection->second.size());
    for (const auto& [szKey, szValue] : itSection->second) names.push_back(szKey);
    return names;
}

uint32_t Profile::GetString(std::string_view szAppName, std::string_view szKeyName, const char* szDefault,
                            char* pReturnedString, uint32_t nSize) const
{
    if (const std::string* pValue = Find(szAppName, szKeyName))
        return copyOut(*pValue, pReturnedString, nSize);
    std::string_view szDef = szDefault ? szDefault : "";
    size_t nKeep = szDef.find_last_not_of(' ');
    return copyOut(szDef.substr(0, nKeep == std::string_view::npos ? 0 : nKeep + 1), pReturnedString, nSize);
}

uint32_t Profile::GetInt(std::string_view szAppName, std::string_view szKeyName, int32_t nDefault) const
{
    const std::string* pValue = Find(szAppName, szKeyName);
    if (pValue == nullptr || pValue->empty()) return static_cast<uint32_t>(nDefault);
    return parseInt(*pValue);
}

uint32_t GetPrivateProfileStringA(const char* szAppName, const char* szKeyName, const char* szDefault,
                                  char* pReturnedString, uint32_t nSize, const char* szFileName)
{
    // An empty Profile holds no key, so the default is trimmed and cut just as for an absent key,
    // without reading the file.
    if (szAppName == nullptr || szKeyName == nullptr)
        return Profile().GetString("", "", szDefault, pReturnedString, nSize);
    return readOrEmpty(szFileName).GetString(szAppName, szKeyName, szDefault, pReturnedString, nSize);
}

uint32_t GetPrivateProfileIntA(const char* szAppName, const char* szKeyName, int32_t nDefault,
                               const char* szFileName)
{
    if (szAppName == nullptr || szKeyName == nullptr) return static_cast<uint32_t>(nDefault);
    return readOrEmpty(szFileName).GetInt(szAppName, szKeyName, nDefault);
}

} // namespace platform
