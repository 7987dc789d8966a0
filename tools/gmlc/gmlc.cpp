#include "tools/gmlc/gmlc.h"

#include "common/vqerrorcode.h"
#include "platform/file.h"
#include "tools/gmlc/gmlchost.h"
#include "tools/toolhelp.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"

#include <cstring>
#include <ostream>

static const char kUsage[] = "usage: gmlc -ResDir <dir> -OutputDir <dir> <file.gml>\n";

static bool readFile(const std::string& path, std::vector<u8>* pBytes)
{
    try {
        platform::File in(path, platform::File::Mode::Read);
        const std::string bytes = in.ReadAll();
        pBytes->assign(bytes.begin(), bytes.end());
        return true;
    } catch (const platform::FileError&) {
        return false;
    }
}

// The model type from the state tree's header: 8000, then the type.
static bool readModelType(const std::string& szResDir, u32* pnType, std::string* pWhy)
{
    std::vector<u8> bytes;
    const std::string path = szResDir + "/vqStateTree.vrf";
    if (!readFile(path, &bytes)) {
        *pWhy = path + ": cannot be read";
        return false;
    }
    constexpr size_t kPayloadAt = 28;
    if (bytes.size() < kPayloadAt + 8) {
        *pWhy = path + ": too short for a state tree";
        return false;
    }
    u32 nRate = 0;
    std::memcpy(&nRate, bytes.data() + kPayloadAt, 4);
    std::memcpy(pnType, bytes.data() + kPayloadAt + 4, 4);
    if (nRate != 8000 || *pnType < 1 || *pnType > 3) {
        *pWhy = path + ": not a state tree of this engine";
        return false;
    }
    return true;
}

int RunGmlc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (toolhelp::AnswerHelp(args, out, kUsage)) return 0;
    std::string szResDir, szOutputDir, szFile;
    for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "-ResDir" || args[i] == "-OutputDir") && i + 1 < args.size()) {
            (args[i] == "-ResDir" ? szResDir : szOutputDir) = args[i + 1];
            ++i;
        } else if (args[i] == "-ResDir" || args[i] == "-OutputDir") {
            return toolhelp::RefuseCommandLine(err, "gmlc", args[i] + " needs a value", kUsage);
        } else if (!args[i].empty() && args[i][0] == '-') {
            return toolhelp::RefuseCommandLine(err, "gmlc", "unknown option " + args[i], kUsage);
        } else if (szFile.empty()) {
            szFile = args[i];
        } else {
            return toolhelp::RefuseCommandLine(err, "gmlc", "more than one GML file", kUsage);
        }
    }
    if (szResDir.empty() || szOutputDir.empty() || szFile.empty())
        return toolhelp::RefuseCommandLine(err, "gmlc",
                                           szResDir.empty()      ? "no resource directory (-ResDir)"
                                           : szOutputDir.empty() ? "no output directory (-OutputDir)"
                                                                 : "no GML file",
                                           kUsage);
    std::vector<u8> text;
    if (!readFile(szFile, &text)) {
        err << szFile << ": cannot be read\n";
        return 1;
    }
    // Zero bytes end the text in every encoding: a UTF-16 text needs a zero
    // unit at an even offset, also when the file has an odd length.
    text.insert(text.end(), 4, 0);
    u32 nModelType = 0;
    std::string why;
    if (!readModelType(szResDir, &nModelType, &why)) {
        err << szFile << ": " << why << "\n";
        return 1;
    }

    GmlcHost host(szResDir, szOutputDir);
    const vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    u32 rc = EsrCreateForBuild(&pObj, &record);
    if (rc == vqErr_Success) {
        pObj->nModelType = nModelType;
        rc = EsrBuildGrammar(pObj, text.data());
        EsrDestroy(pObj);
    }
    for (const std::string& e : host.Errors()) err << szFile << ": " << e << "\n";
    if (rc != vqErr_Success) {
        for (const std::string& l : host.LogLines()) err << szFile << ": " << l << "\n";
        err << szFile << ": failed with " << vqErrorString(rc) << " (" << rc << ")\n";
    }
    for (const std::string& w : host.Written()) out << w << "\n";
    return rc == vqErr_Success ? 0 : 1;
}
