/*
 * Lays out a complete set of build inputs in the scratch directory; a target overwrites one
 * afterwards, since FuzzPutSampleBuild clears the directory first and would delete anything
 * written earlier.
 */
#include "support/fuzzsample.h"

#include "support/fuzzbuild.h"
#include "support/fuzzscratch.h"

namespace {

// "\xFF\xFE" and the UTF-16LE units of an ASCII text.
std::string utf16le(const std::string& szAscii)
{
    std::string s = "\xFF\xFE";
    for (char c : szAscii) {
        // Low byte first: 'k' becomes 6B 00.
        s.push_back(c);
        s.push_back('\0');
    }
    return s;
}

} // namespace

void FuzzPutSampleBuild()
{
    FuzzClearScratch();
    FuzzCopySample("examples/tiny/MODELS.final", kFuzzModelName);
    FuzzCopySample("examples/tiny/TREE.final", kFuzzTreeName);
    FuzzWriteFile(kFuzzCmdName, std::string("garbage\r\nkai deng\r\nkai[ID=7]\r\n"));
    FuzzWriteFile(kFuzzDictName, utf16le("garbage garbage\r\nkai Cn_a\r\ndeng Cn_a sil Cn_a\r\n"));
    // cmd.txt is spelled out here and must stay equal to kFuzzCmdName.
    FuzzWriteFile(kFuzzConfigName, std::string("-file cmd.txt -ID 0 -fThresh 0\r\n"));
}

std::vector<std::string> FuzzSampleBuildArgs()
{
    return {"-InputDir", ".", "-OutputDir", "out", "-Configuration", kFuzzConfigName, "-Dictionary", kFuzzDictName};
}
