#pragma once
// A fresh directory for one test, removed with everything in it when the
// test ends. Files are read and written whole, as bytes.

#include "platform/dirs.h"

#include <string>
#include <string_view>
#include <vector>

class ScratchDir {
public:
    // Creates a new directory under $TMPDIR (or /tmp); fails the test when it cannot.
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_szPath; }
    // Path() + "/" + szName.
    std::string Join(const std::string& szName) const;
    // Writes szBytes to szName inside the directory (subdirectories must exist).
    void WriteFile(const std::string& szName, const std::string& szBytes) const;
    // The whole content of szName inside the directory; "" when it cannot be read.
    std::string ReadFile(const std::string& szName) const;
    // Whether szName exists inside the directory (as anything).
    bool Exists(const std::string& szName) const;
    // Names directly inside the directory (or its subdirectory szSub), "."
    // and ".." left out, sorted.
    std::vector<std::string> List(const std::string& szSub = "") const;

private:
    std::string m_szPath;
};

// A scratch directory that is also the current directory while it lives,
// for code that reads and writes relative to the current directory.
class ScratchCwd : public ScratchDir {
private:
    platform::DirGuard m_cwd{Path()};
};

// Writes bytes to a file (binary), creating or replacing it; fails the test
// when it cannot.
void WriteBytes(const std::string& szPath, std::string_view bytes);
// The whole content of a file; "" when it cannot be read (and the test fails).
std::string ReadBytes(const std::string& szPath);
bool FileExists(const std::string& szPath);

// Encodes UTF-8 source text as UTF-16, with its byte-order mark by default,
// for fixtures in those encodings.
std::string Utf16Le(std::string_view utf8, bool bBom = true);
std::string Utf16Be(std::string_view utf8, bool bBom = true);
