// Replays a fuzz target's seeds without the fuzzer: the plain and sanitized
// test builds link each target with this main, so every target keeps
// compiling with the project's usual compiler and its seeds (the inputs that
// once found faults among them) run in every test run.
//   <target>_replay SOURCE_DIR NAME
// feeds each file of SOURCE_DIR/fuzz/seeds/NAME/ and each file that
// SOURCE_DIR/fuzz/seeds/NAME.list names (globs from SOURCE_DIR) to the
// target, one call per file, as the fuzzer does with its corpus.
#include <glob.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool readFile(const std::filesystem::path& path, std::vector<uint8_t>* pBytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    pBytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<std::filesystem::path> seedFiles(const std::filesystem::path& root, const std::string& name)
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = root / "fuzz" / "seeds" / name;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    std::ifstream list(root / "fuzz" / "seeds" / (name + ".list"));
    for (std::string pattern; std::getline(list, pattern);) {
        if (pattern.empty() || pattern[0] == '#') continue;
        glob_t g{};
        if (glob((root / pattern).c_str(), 0, nullptr, &g) == 0)
            for (size_t i = 0; i < g.gl_pathc; ++i)
                if (std::filesystem::is_regular_file(g.gl_pathv[i], ec)) files.emplace_back(g.gl_pathv[i]);
        globfree(&g);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR NAME\n", argv[0]);
        return 2;
    }
    // Absolute: targets with a scratch directory change into it.
    const std::vector<std::filesystem::path> files = seedFiles(std::filesystem::absolute(argv[1]), argv[2]);
    if (files.empty()) {
        std::fprintf(stderr, "%s: no seeds for %s\n", argv[0], argv[2]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    for (const auto& file : files) {
        if (!readFile(file, &bytes)) {
            std::fprintf(stderr, "%s: can't read %s\n", argv[0], file.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu seeds replayed\n", files.size());
    return 0;
}
