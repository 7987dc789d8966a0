#include "support/fuzzbuild.h"

#include "resforge/builddriver.h"
#include "resforge/globals.h"
#include "support/fuzzscratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

void FuzzCopySample(const std::string& szRelative, const std::string& szName)
{
    const std::string szPath = std::string(VQ_SOURCE_DIR) + "/" + szRelative;
    std::ifstream in(szPath, std::ios::binary);
    if (!in) {
        std::perror(szPath.c_str());
        std::abort();
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FuzzWriteFile(szName, bytes);
}

int FuzzRunResforge(const std::vector<std::string>& args)
{
    (void)FuzzScratchDir();
    std::vector<std::string> words{"resforge"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return ResforgeMain(static_cast<int>(words.size()), argv.data());
}
