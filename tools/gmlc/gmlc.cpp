#include "tools/gmlc/gmlc.h"

#include "common/vqerrorcode.h"
#include "platform/file.h"
#include "tools/common/gmlchost.h"
#include "tools/toolhelp.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

static const char kUsage[] = "usage: gmlc [-v] -ResDir <dir> -OutputDir <dir> <file.gml>\n";
static const char kWarning[] = "Warning:";  // how the engine's warnings about words begin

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

// Whether the engine can store files into szDir: an existing directory that
// may be written to. Otherwise *pWhy gets the system's reason.
static bool outputDirUsable(const std::string& szDir, std::string* pWhy)
{
    struct stat st {};
    if (::stat(szDir.c_str(), &st) != 0) {
        *pWhy = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *pWhy = std::strerror(ENOTDIR);
        return false;
    }
    if (::access(szDir.c_str(), W_OK | X_OK) != 0) {
        *pWhy = std::strerror(errno);
        return false;
    }
    return true;
}

static bool endsWith(const std::string& s, const char* szTail)
{
    const size_t n = std::strlen(szTail);
    return s.size() >= n && s.compare(s.size() - n, n, szTail) == 0;
}

// Whether a log line only passes a callee's failure up ("X: Y returned
// error!", "X: Y error!", "X: Y is failed!", "X: Y failure!") or traces
// what was cleaned up after it (a blank line, "CloseFile: ......OK!").
static bool passesFailureUp(const std::string& line)
{
    if (line.find_first_not_of(" \t") == std::string::npos) return true;
    for (const char* szTail : {" error!", " is failed!", " failure!", "OK!"})
        if (endsWith(line, szTail)) return true;
    return false;
}

// Why the build failed: the last error the engine reported to the host (the
// parser's, with its line), else where the engine's log of the build
// (lines [0, nLines)) began to fail. Each caller logs its line behind its
// callee's, so the line before the closing run of lines that pass a failure
// up says what went wrong; when there is none, the first of the run.
static std::string failureReason(const GmlcHost& host, size_t nLines)
{
    const std::vector<std::string>& errors = host.Errors();
    for (size_t i = errors.size(); i-- > 0;)
        if (errors[i].rfind(kWarning, 0) != 0) return errors[i];
    const std::vector<std::string>& log = host.LogLines();
    size_t i = nLines < log.size() ? nLines : log.size();
    while (i > 0 && passesFailureUp(log[i - 1])) --i;
    if (i > 0 && log[i - 1].rfind(kWarning, 0) != 0) return log[i - 1];
    return i < nLines && i < log.size() ? log[i] : std::string();
}

int RunGmlc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (toolhelp::AnswerHelp(args, out, kUsage)) return 0;
    std::string szResDir, szOutputDir, szFile;
    bool bVerbose = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-v") {
            bVerbose = true;
        } else if ((args[i] == "-ResDir" || args[i] == "-OutputDir") && i + 1 < args.size()) {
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

    if (!outputDirUsable(szOutputDir, &why)) {
        err << szFile << ": cannot store into the output directory " << szOutputDir << ": " << why << "\n";
        return 1;
    }

    // The files are put in place only once the whole text has built: a
    // text refused part of the way through leaves the directory as it was.
    GmlcHost host(szResDir, szOutputDir, true);
    const vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    u32 rc = EsrCreateForBuild(&pObj, &record);
    const bool bCreated = rc == vqErr_Success;
    if (bCreated) {
        pObj->nModelType = nModelType;
        rc = EsrBuildGrammar(pObj, text.data());
    }
    const size_t nBuildLines = host.LogLines().size();  // what the object's end logs is not the build's
    if (bCreated) EsrDestroy(pObj);
    // The engine's errors and warnings (each dropped word with its line);
    // its whole log only when asked for.
    if (bVerbose)
        for (const std::string& l : host.LogLines()) err << szFile << ": " << l << "\n";
    else
        for (const std::string& e : host.Errors()) err << szFile << ": " << e << "\n";
    if (rc != vqErr_Success) {
        const std::string why = failureReason(host, nBuildLines);
        err << szFile << ": failed with " << vqErrorString(rc) << " (" << rc << ")" << (why.empty() ? "" : ": ") << why
            << "\n";
    }
    bool bStored = true;
    if (rc == vqErr_Success && !host.CommitHeld(&why)) {
        err << szFile << ": " << why << "\n";
        bStored = false;
    }
    for (const std::string& w : host.Written()) out << w << "\n";
    return rc == vqErr_Success && bStored ? 0 : 1;
}
