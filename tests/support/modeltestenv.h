#pragma once
// Test environment of the model stage: a scratch directory with a LOG
// directory inside, a build record set as the driver sets it before the
// model stage, the console captured, and the log clock fixed. Everything
// is put back and removed when the environment goes.

#include "resforge/buildrecord.h"

#include <cstdio>
#include <string>
#include <string_view>

class ModelTestEnv {
public:
    // The fixed log clock: 2024-03-05 17:42:09.123 UTC, so the C-source logs'
    // generator comment reads "2024-3-5 25:42" (hour + 8, not wrapped).
    static constexpr int kYear = 2024, kMonth = 3, kDay = 5, kHour = 17, kMinute = 42;

    ModelTestEnv();
    ~ModelTestEnv();
    ModelTestEnv(const ModelTestEnv&) = delete;
    ModelTestEnv& operator=(const ModelTestEnv&) = delete;

    const std::string& Dir() const { return m_szDir; }
    std::string Path(std::string_view name) const { return m_szDir + "/" + std::string(name); }
    std::string LogPath(std::string_view name) const { return m_szDir + "/LOG/" + std::string(name); }

    // Writes MODELS.final and TREE.final into the scratch directory and points
    // build.szModelFile and build.szTreeFile at them.
    void UseModel(std::string_view model, std::string_view tree);
    // Points build.szModelFile and build.szTreeFile at dir/MODELS.final and dir/TREE.final.
    void UseModelDir(const std::string& dir);

    // What the steps printed so far, converted from GBK to UTF-8.
    std::string Console();

    static void WriteFile(const std::string& path, std::string_view bytes);
    static std::string ReadFile(const std::string& path);
    static bool Exists(const std::string& path);
    // A UTF-16LE file with a byte-order mark, decoded to UTF-8; "<no BOM>"
    // when the mark is missing.
    static std::string ReadWideFile(const std::string& path);

    // The build record the steps under test read and fill: the output and
    // LOG directories point into the scratch directory, fVarCoefb is set.
    BuildRecord build;

private:
    std::string m_szDir;
    char* m_pConsole = nullptr;
    size_t m_nConsole = 0;
    FILE* m_pConsoleFile = nullptr;
};
