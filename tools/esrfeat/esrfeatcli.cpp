/*
 * Turns a command line into one pass of the speech front end over a WAV file. Options are parsed
 * before any input is opened; run() then loads the samples, creates the engine object, sets up the
 * front end and steps it until an ending event, printing events and printing or storing vectors on
 * the way. Host serves the engine's file requests and receives its log, and it keeps the last log
 * line so that reason() can add it to the message for a refused file. Failures travel as
 * exceptions: a UsageError from parsing leads to the usage reply, an exception from run() to exit
 * code 1.
 */
#include "tools/esrfeat/esrfeatcli.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqlog.h"
#include "common/vquseros.h"
#include "platform/file.h"
#include "tools/common/toolhost.h"
#include "tools/common/wavreader.h"
#include "tools/toolhelp.h"
#include "vqesrkernel/esrfront/esrfront.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrring.h"
#include "vqesrkernel/vqesrapi.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace esrfeat {

namespace {

constexpr const char* kUsage =
    "usage: esrfeat -m <vqModel.vrf> [-c <vqCMNParam.vrf>] [-o <vectors.bin>] [--raw] [--disable-vad]\n"
    "               [--enhance-vad 0|1] [--response-timeout ms] [--speech-timeout ms] [--skip ms] <file.wav>\n";

// An empty string means the option was not given. Without cmn no mean file is loaded, and without
// out the vectors are printed as text instead of being written to a file.
struct Options {
    std::string wav, model, cmn, out;
    bool bRaw = false;
    u8 bDisableVad = kEsrDefDisableVad;
    u8 bEnhanceVad = kEsrDefEnhanceVad;
    u32 nResponseMs = kEsrDefResponseTimeout;
    u32 nSpeechMs = kEsrDefSpeechTimeout;
    u32 nSkipMs = 0;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

u32 parseU32(const std::string& s, const std::string& name)
{
    char* end = nullptr;
    // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so "010" gives 8. The 64-bit
    // result lets the range test see large input: 4294967296 is refused instead of wrapping to 0.
    const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    // The empty string needs its own test, because strtoull then leaves end on the terminator,
    // which looks like a complete number. The test of *end refuses trailing text such as "500ms".
    if (s.empty() || *end != 0 || v > 0xFFFFFFFFull) throw UsageError(name + " needs a number, not \"" + s + "\"");
    return static_cast<u32>(v);
}

// A time-out the front end takes (it refuses shorter ones), checked
// before any work.
u32 parseTimeout(const std::string& s, const std::string& name)
{
    const u32 v = parseU32(s, name);
    if (v < kEsrMinTimeoutMs)
        throw UsageError(name + " must be at least " + std::to_string(kEsrMinTimeoutMs) + " ms, not " + s);
    return v;
}

Options parse(const std::vector<std::string>& args)
{
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop's own index, so the value is not read again as an option. It is taken
        // as it stands, even with a leading dash: "-o --raw" names an output file "--raw". The
        // reference a stays on the option itself, so messages still name it.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // A repeated option simply overwrites the earlier value, so the last one counts. Only the
        // WAV file is refused when given twice.
        if (a == "-m") o.model = value();
        else if (a == "-c") o.cmn = value();
        else if (a == "-o") o.out = value();
        else if (a == "--raw") o.bRaw = true;
        else if (a == "--disable-vad") o.bDisableVad = 1;
        else if (a == "--enhance-vad") {
            // A switch: any other number would be taken silently as "on".
            const std::string& v = value();
            if (v != "0" && v != "1") throw UsageError("--enhance-vad is 0 or 1, not \"" + v + "\"");
            o.bEnhanceVad = v == "1";
        }
        else if (a == "--response-timeout") o.nResponseMs = parseTimeout(value(), a);
        else if (a == "--speech-timeout") o.nSpeechMs = parseTimeout(value(), a);
        else if (a == "--skip") o.nSkipMs = parseU32(value(), a);
        else if (!a.empty() && a[0] == '-') throw UsageError("unknown option " + a);
        else if (o.wav.empty()) o.wav = a;
        else throw UsageError("more than one WAV file");
    }
    if (o.wav.empty()) throw UsageError("no WAV file");
    if (o.model.empty()) throw UsageError("no model file (-m)");
    return o;
}

// The tool's host (the tools' host base): memory from the C library, the
// two engine files opened on the paths given, read only, log lines printed
// as they come.
class Host : public ToolHost {
public:
    Host(const Options& o, std::ostream& out) : m_opts(o), m_out(out) {}

    std::string lastLine;  // the engine's last log line

private:
    std::unique_ptr<Handle> open(const std::string& name, u32 nAccess, u32) override
    {
        // The engine's files are served for reading only; a request for any other access gets no
        // handle.
        if (nAccess != vqFileAccess_Read) return nullptr;
        // Maps the engine's fixed file names to the paths of the command line. Any other name, or
        // a file whose option was not given, is answered with a null handle.
        const std::string* path = name == "vqModel.vrf" ? &m_opts.model : name == "vqCMNParam.vrf" ? &m_opts.cmn
                                                                                                  : nullptr;
        if (path == nullptr || path->empty()) return nullptr;
        auto p = std::make_unique<Handle>();
        if (!OpenRead(*p, *path)) return nullptr;
        return p;
    }

    u32 message(u32 nMessage, uintptr_t wParam, uintptr_t lParam) override
    {
        // One thread: no lock is needed, and a nonzero reply stops the
        // engine from asking.
        if (nMessage == vqMsg_Lock || nMessage == vqMsg_Unlock) return 1;
        // A log record arrives as separate calls, first a header and then its payload, with the
        // address in lParam and the byte count in wParam. m_bTextPending carries the header's
        // verdict over to the next call.
        if (nMessage != vqMsg_LogData || lParam == 0) return 0;
        const u8* p = reinterpret_cast<const u8*>(lParam);
        // Length and both magic words must match, so that a text that merely has the header's
        // length is still treated as payload.
        if (wParam == kLogHeaderBytes && vqRdU32Le(p) == kLogHeaderMagic[0] && vqRdU32Le(p + 4) == kLogHeaderMagic[1]) {
            m_bTextPending = vqRdU32Le(p + 24) == vqLogCode_Text;
            return 0;
        }
        if (m_bTextPending) {
            // Built from address and length, so the payload needs no terminator. Line ends and
            // zero bytes at the tail are then stripped, since the output adds its own newline.
            std::string line(reinterpret_cast<const char*>(p), wParam);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '\0')) line.pop_back();
            m_out << "log: " << line << '\n';
            lastLine = line;
        }
        // The flag covers one payload only. A payload that follows a header with another code is
        // dropped without being printed.
        m_bTextPending = false;
        return 0;
    }

    // Held by reference, so the Options passed in must outlive the host; run() gets them from its
    // caller, which keeps them until it returns.
    const Options& m_opts;
    std::ostream& m_out;
    bool m_bTextPending = false;  // the header of a text log record was seen
};

// The engine's reason for a refused file: its last log line, if any.
std::string reason(Host& h)
{
    std::string s = h.lastLine.empty() ? "" : ": " + h.lastLine;
    // Cleared once used, so that a later failure cannot be explained with this old line.
    h.lastLine.clear();
    return s;
}

const char* eventName(u32 nEvent)
{
    switch (nEvent) {
    case vqMsg_SpeechStart: return "SpeechStart";
    case vqMsg_SpeechEnd: return "SpeechEnd";
    case vqMsg_SpeechFlushEnd: return "SpeechFlushEnd";
    case vqMsg_NoSpeechDetected: return "NoSpeechDetected";
    case vqMsg_ResponseTimeout: return "ResponseTimeout";
    case vqMsg_SpeechTimeout: return "SpeechTimeout";
    case kEsrEvtEndCandidate: return "EndCandidate";
    default: return "Unknown";
    }
}

void printEvent(std::ostream& out, u32 nEvent, const EsrFront& f, u64 nWritten)
{
    // Large enough for every u32: "0x", at most eight digits and the terminator make 11 bytes.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%X", nEvent);
    out << "event " << hex << ' ' << eventName(nEvent) << " analysed " << f.nFramesAnalysed << " written " << nWritten
        << '\n';
}

// The start means of vqCMNParam.vrf: a payload of exactly tag 8000, model
// type 1 to 3 and eight i32 values, in the file's byte order. Other engine
// files begin with the same two words (vqModel.vrf, vqMHTab.vrf): their
// length tells them apart.
void loadMeans(EsrObj* pObj, Host& h, EsrFront* pFront, const std::string& path)
{
    UserSystemState* pSys = EsrSys(pObj);
    // Drops what loading the model may have logged, so that reason() can only quote a line about
    // this file.
    h.lastLine.clear();
    UserFile* pFile = nullptr;
    static const u16 kName[] = {'v', 'q', 'C', 'M', 'N', 'P', 'a', 'r', 'a', 'm', '.', 'v', 'r', 'f', 0};
    const u32 rc = OpenFile(pSys, kName, vqFileAccess_Read, vqDataType_Resource, vqCache_Whole, &pFile);
    if (rc != vqErr_Success)
        throw std::runtime_error(path + ": not a readable engine data file (error " + std::to_string(rc) + ")" +
                                 reason(h));
    // Two header words and eight values: 4 + 4 + 8 * 4 = 40 bytes.
    u8 buffer[40];
    const u8* p = ReadUserFile(pFile, buffer, 0, sizeof(buffer));
    // A mark of 0xFF means the payload is in this host's byte order, anything else the opposite.
    // On a little-endian host 0xFF therefore selects little-endian reads; on a big-endian host it
    // selects big-endian ones.
    const bool bLittle = (pFile->nByteOrder == 0xFF) == (pSys->bLittleEndian != 0);
    auto rd = [&](u32 at) { return bLittle ? vqRdU32Le(p + at) : vqRdU32Be(p + at); };
    std::string problem;
    // The order of these tests matters: rd() dereferences p, so the size and the null pointer are
    // ruled out before any word is read.
    if (pFile->nSize != sizeof(buffer))
        problem = "payload of " + std::to_string(pFile->nSize) + " bytes, expected the " +
                  std::to_string(sizeof(buffer)) + " of vqCMNParam.vrf";
    else if (p == nullptr) problem = "payload unreadable";
    else if (rd(0) != 8000) problem = "sample-rate tag " + std::to_string(rd(0)) + ", expected 8000";
    else if (rd(4) < 1 || rd(4) > 3) problem = "model type " + std::to_string(rd(4)) + ", expected 1, 2 or 3";
    u32 state[kEsrCMNStateWords] = {};
    // Value i lies at byte 8 + 4 * i, so the last one, i = 7, takes bytes 36 to 39 and ends
    // exactly at the payload's end.
    if (problem.empty())
        for (u32 i = 0; i < 8; ++i) state[i] = rd(8 + 4 * i);
    // Closed before the throw below, so a refused payload does not leave the file open. The values
    // are already copied into state, and p is not used after this.
    CloseFile(pFile);
    if (!problem.empty()) throw std::runtime_error(path + ": " + problem);
    EsrFrontLoadCMN(pFront, state);
}

// Ties the engine's lifetime to a scope, so each throw in run() still tears it down. The front end
// goes before the object it was set up on, and the host, being a member, is destroyed only after
// the destructor's body and can still answer calls made during teardown.
struct Session {
    explicit Session(const Options& o, std::ostream& out) : host(o, out) {}
    Host host;
    EsrObj* pObj = nullptr;
    EsrFront front{};
    bool bFront = false;
    ~Session()
    {
        if (bFront) EsrFrontUninit(&front);
        if (pObj != nullptr) EsrDestroy(pObj);
    }
};

// Writes the low byte first whatever the host's order, so the file looks the same on every
// machine.
void writeVector(std::ofstream& bin, const i16* v)
{
    u8 bytes[2 * kEsrFeatureDim];
    for (u32 i = 0; i < kEsrFeatureDim; ++i) vqWrU16Le(bytes + 2 * i, static_cast<u16>(v[i]));
    bin.write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

void run(const Options& o, std::ostream& out, std::ostream& err)
{
    // Declared before the session and so destroyed after it: the engine reads this buffer in place
    // and must never outlive it.
    const WavSamples samples = ReadWav(o.wav);
    if (!samples.warning.empty()) err << "esrfeat: warning: " << samples.warning << '\n';
    Session s(o, out);
    // The payload checksums are checked (the base's record sets bCheckCRC),
    // as the recogniser checks them.
    const vqPCUserOS record = s.host.Record();
    u32 rc = EsrCreateForBuild(&s.pObj, &record);
    if (rc != vqErr_Success) throw std::runtime_error("cannot create the engine object (error " + std::to_string(rc) + ")");
    static const u16 kModel[] = {'v', 'q', 'M', 'o', 'd', 'e', 'l', '.', 'v', 'r', 'f', 0};
    s.host.lastLine.clear();
    rc = OpenFile(EsrSys(s.pObj), kModel, vqFileAccess_Read, vqDataType_Resource, vqCache_Whole, &s.pObj->pModelFile);
    if (rc != vqErr_Success)
        throw std::runtime_error(o.model + ": not a readable engine data file (error " + std::to_string(rc) + ")" +
                                 reason(s.host));
    rc = EsrFrontInit(&s.front, s.pObj);
    // Set before rc is tested, so that a front end whose set-up failed partway is also
    // uninitialised by the session.
    s.bFront = true;
    if (rc != vqErr_Success)
        throw std::runtime_error(o.model + ": the front end cannot be set up from it (error " + std::to_string(rc) + ")");
    if (!o.cmn.empty()) loadMeans(s.pObj, s.host, &s.front, o.cmn);
    // parse() has already refused short time-outs; this tests the front end's own answer as well.
    if (EsrFrontSetResponseTimeout(&s.front, o.nResponseMs) != vqErr_Success)
        throw std::runtime_error("--response-timeout must be at least 1000 ms");
    if (EsrFrontSetSpeechTimeout(&s.front, o.nSpeechMs) != vqErr_Success)
        throw std::runtime_error("--speech-timeout must be at least 1000 ms");
    (void)EsrFrontSetDisableVAD(&s.front, o.bDisableVad);
    (void)EsrFrontSetEnhanceVAD(&s.front, o.bEnhanceVad);
    (void)EsrFrontSetFrameSkip(&s.front, o.nSkipMs);
    EsrFrontReset(&s.front);

    std::ofstream bin;
    if (!o.out.empty()) {
        // Opened before the first step, so a path that cannot be written fails before any audio is
        // analysed.
        bin.open(o.out, std::ios::binary | std::ios::trunc);
        if (!bin) throw std::runtime_error(o.out + ": cannot write");
    }
    EsrUseSamples(s.pObj, samples.pData, static_cast<u32>(samples.nSamples));
    s.pObj->bFlush = 0xFFFFFFFFu;
    EsrFront& f = s.front;
    u64 nWritten = 0;
    i32 nRawNext = 0;
    // A step can yield a vector, an event, both or neither. Raw rows are printed first, then the
    // vector, then the event, so an event line follows the data it counts. Only the two ending
    // events or a failure leave the loop; after any other event, stepping goes on.
    for (;;) {
        i16 v[kEsrFeatureDim];
        // Both are set afresh for each step. nCount goes in as 1, and only if it is still 1
        // afterwards does v hold a vector to output.
        u32 nCount = 1, nEvent = 0;
        rc = EsrFrontFrameStep(&f, v, &nCount, &nEvent);
        // Results 0 and 1 both let the loop go on; only larger ones are errors.
        if (rc > 1) throw std::runtime_error("the front end failed (error " + std::to_string(rc) + ")");
        if (o.bRaw) {
            // The analysed count falls when the front end starts again. If 250 rows were printed
            // and the count is now 3, printing restarts and gives rows 0, 1 and 2.
            if (f.nFramesAnalysed < nRawNext) nRawNext = 0;
            for (; nRawNext < f.nFramesAnalysed; ++nRawNext) {
                // The mask replaces a modulo and needs kEsrRingFrames to be a power of two. With a
                // ring of 64 frames, frame 70 would be in slot 6.
                const u32 slot = static_cast<u32>(nRawNext) & (kEsrRingFrames - 1);
                out << "raw " << nRawNext << ' ' << f.m_pFrameEnergy[slot];
                for (u32 i = 0; i < kEsrStatic; ++i) out << ' ' << f.m_ppMFCC[slot * kEsrStatic + i];
                out << '\n';
            }
        }
        if (nCount == 1) {
            ++nWritten;
            if (bin.is_open()) {
                writeVector(bin, v);
            } else {
                // The step moves the output frame on past the vector it
                // wrote; a speech begin in the same step has moved it first.
                out << "vec " << f.nOutputFrame - 1;
                for (i16 x : v) out << ' ' << x;
                out << '\n';
            }
        }
        if (nEvent == 0) continue;
        printEvent(out, nEvent, f, nWritten);
        if (nEvent == kEsrEvtEndCandidate) {
            // The search agrees: the engine confirms the end.
            EsrFrontEndUtterance(&f);
            // Printed here because the confirmation is a direct call, not a step that reports an
            // event of its own.
            printEvent(out, vqMsg_SpeechEnd, f, nWritten);
        } else if (nEvent == vqMsg_SpeechTimeout) {
            // nWritten is left alone, so the count of vectors runs on across restarts, while the
            // raw row number falls back by the test above.
            EsrFrontReset(&f);  // as a new start would
        } else if (nEvent == vqMsg_SpeechFlushEnd || nEvent == vqMsg_NoSpeechDetected) {
            break;
        }
    }
    if (bin.is_open()) {
        // Closing flushes the last buffered bytes, so the state is tested afterwards. It also
        // still shows a failure of any earlier write, which the loop does not check.
        bin.close();
        if (!bin) throw std::runtime_error(o.out + ": write failed");
    }
}

} // namespace

int RunEsrFeat(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (toolhelp::AnswerHelp(args, out, kUsage)) return 0;
    Options o;
    try {
        o = parse(args);
    } catch (const UsageError& e) {
        return toolhelp::RefuseCommandLine(err, "esrfeat", e.what(), kUsage);
    }
    // A separate try block from the parsing, because failures here exit with 1 and do not print
    // the usage text.
    try {
        run(o, out, err);
    } catch (const std::exception& e) {
        err << "esrfeat: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace esrfeat
