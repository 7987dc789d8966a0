#pragma once
// A fresh temporary directory for one test; the test runs inside it and
// everything in it is removed afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ScratchDir {
public:
    ScratchDir();   // creates the directory and changes into it
    ~ScratchDir();  // changes back and removes the directory with its content
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_back;
};

// Writes bytes to a file (binary), creating or replacing it; throws on failure.
void WriteBytes(const std::string& path, std::string_view bytes);
// Reads a whole file; throws when it cannot be opened.
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

// Encodes UTF-8 source text for test fixtures.
std::string Utf16Le(std::string_view utf8, bool bBom = true);
std::string Utf16Be(std::string_view utf8, bool bBom = true);
