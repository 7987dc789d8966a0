#pragma once
// Profile files (".ini"), in place of GetPrivateProfileStringA and
// GetPrivateProfileIntA. A profile file is lines of text:
//   [Section]    starts a section; the name is trimmed of blanks
//   Key=Value    a key of the section above it; key and value are trimmed
//   ; comment    ignored, as are blank lines, lines without "=" and keys
//                before the first section
// Names match without regard to ASCII case. When a section name appears
// twice only the first section counts, and in it the first of equal keys.
// A value enclosed in a matching pair of double or single quotes loses them.
// There are no comments after a value: "a.bin ; x" is the value itself.
// A UTF-8 byte-order mark at the start is skipped, lines may end in CR LF,
// and bytes are kept as they are (no code-page conversion).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The sections and keys of one profile file as read at one moment. Reading
// a file once and asking it many times costs one parse, where each of the
// free functions below reads the file again.
class Profile {
public:
    Profile() = default; // no sections
    // Reads and parses szFileName. Throws FileError when it cannot be read.
    static Profile Read(const std::string& szFileName);
    static Profile Parse(std::string_view szText);

    // The key's value, or nullptr when the section or the key is absent
    // (a present key with nothing after "=" gives an empty value).
    const std::string* Find(std::string_view szAppName, std::string_view szKeyName) const;
    // The names of the keys section szAppName holds, in lower case and in
    // no particular order; empty when the section is absent. Lets a caller
    // visit the keys there are instead of asking for every key there might be.
    std::vector<std::string> KeyNames(std::string_view szAppName) const;
    // As GetPrivateProfileStringA below, from this profile.
    uint32_t GetString(std::string_view szAppName, std::string_view szKeyName, const char* szDefault,
                       char* pReturnedString, uint32_t nSize) const;
    // As GetPrivateProfileIntA below, from this profile.
    uint32_t GetInt(std::string_view szAppName, std::string_view szKeyName, int32_t nDefault) const;

private:
    using Keys = std::unordered_map<std::string, std::string>; // lower-case key -> value
    std::unordered_map<std::string, Keys> m_sections;          // lower-case section -> keys
};

// Copies the value of szKeyName in section szAppName of szFileName into
// pReturnedString (Out, nSize bytes), or szDefault (nullptr: "") less its
// trailing blanks when the file, the section or the key is absent. A value
// longer than nSize - 1 bytes is cut to nSize - 1. The copy always ends in a
// zero byte (nothing is written when nSize is 0). Returns the count of bytes
// copied without the zero byte. Both names must be given: the listings of
// sections and keys asked for by a null name are not provided (a null name
// gives the default).
uint32_t GetPrivateProfileStringA(const char* szAppName, const char* szKeyName, const char* szDefault,
                                  char* pReturnedString, uint32_t nSize, const char* szFileName);

// The integer value of szKeyName in section szAppName of szFileName: an
// optional sign and the decimal digits that follow it, up to the first other
// character ("102abc" gives 102, "abc" and "0x10" give 0), taken modulo 2^32
// so that "-5" gives 0xFFFFFFFB. Returns nDefault (as an unsigned value) when
// the file, the section or the key is absent or the value is empty.
uint32_t GetPrivateProfileIntA(const char* szAppName, const char* szKeyName, int32_t nDefault,
                               const char* szFileName);

} // namespace platform
