#pragma once
// A fresh directory for one test, removed with everything in it when the
// test ends. Files are read and written whole, as bytes.

#include <string>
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
