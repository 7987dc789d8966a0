// The files esrtrain writes: the three model files from their layout, and
// through the engine's own builders the word list, ZetoDefG and the
// voice-tag grammar.
//
// "vqModel.vrf" payload, little-endian:
//   offset size field
//        0    4 8000
//        4    4 model type
//        8   20 T0..T4 (i32)
//       28    4 offset of the Gaussian table (72-byte entries)
//       32    4 offset of the state table (8 bytes a state)
//       36    4 offset of the precision table (256 u16)
//       40    4 offset of three u32 search constants (0)
//       44    4 highest state id
//       48    2 background state id, then 2 zero bytes
//       52    4 codebook size (80)
//       56    4 offset of the 16 u16 feature weights
//       60    4 offset of the codebook means (80 x 16 i16)
//       64    4 offset of the codebook precision indices (80 x 16 u8)
//       68    2 maximum active tokens
//       70    2 token pool size
//       72    2 token-group pool size
//       74   32 16 i16 feature scales
//      106    6 u8 shifts
//      112      Gaussians, states, precisions, constants, weights, means,
//               indices; then zeros to a multiple of 4
// Gaussian entry: i32 gconst, i16 mean[16], u8 index[16], u16 entry,
// i16 weight, u32 offset, u8 mask[10], 2 zero bytes.
// State entry: u16 self-loop cost, u16 exit cost, u16 Gaussian count,
// u16 first Gaussian.
// "vqMHTab.vrf": 8000, model type, one u16 fallback per state (0), zeros
// to a multiple of 4. "vqCMNParam.vrf": 8000, model type, 8 i32 means.

#include "tools/esrtrain/esrtrain.h"

#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqfileheader.h"
#include "platform/atomicfile.h"
#include "tools/common/gmlchost.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/grmlex.h"
#include "vqesrkernel/vqesrapi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>

namespace esrtrain {

namespace {

class Bytes {
public:
    void U8(u8 v) { m_b.push_back(v); }
    void U16(u16 v)
    {
        U8(static_cast<u8>(v));
        U8(static_cast<u8>(v >> 8));
    }
    void U32(u32 v)
    {
        U16(static_cast<u16>(v));
        U16(static_cast<u16>(v >> 16));
    }
    void Patch32(size_t at, u32 v)
    {
        for (u32 i = 0; i < 4; ++i) m_b[at + i] = static_cast<u8>(v >> (8 * i));
    }
    void Align4()
    {
        while (m_b.size() % 4 != 0) U8(0);
    }
    u32 Size() const { return static_cast<u32>(m_b.size()); }
    std::vector<u8>& Data() { return m_b; }

private:
    std::vector<u8> m_b;
};

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void writeFile(const std::string& path, const std::vector<u8>& bytes)
{
    platform::AtomicFile f(path);
    f.GetFile().Write(bytes.data(), bytes.size());
    f.Commit();
}

std::string engineLog(const GmlcHost& host)
{
    std::string s;
    for (const std::string& e : host.Errors()) s += "\n  " + e;
    for (const std::string& l : host.LogLines()) s += "\n  " + l;
    return s;
}

// An engine object for builds over a host of directories; what it builds
// carries the model's type and stamp.
struct BuildObj {
    GmlcHost host;
    vqPCUserOS record;
    EsrObj* pObj = nullptr;
    BuildObj(const std::string& szRes, const std::string& szOut, const Model& m) : host(szRes, szOut)
    {
        record = host.Record();
        if (EsrCreateForBuild(&pObj, &record) == vqErr_Success) {
            pObj->nModelType = m.nModelType;
            const std::vector<u8> payload = ModelPayload(m);
            pObj->nModelStamp = EsrModelStamp(payload.data(), static_cast<u32>(payload.size()));
        }
    }
    ~BuildObj()
    {
        if (pObj != nullptr) EsrDestroy(pObj);
    }
};

// A named lexicon from explicit state lists, through GrmLex.
bool storeLexicon(BuildObj& b, const std::u16string& name, const std::vector<std::pair<u32, std::u16string>>& words,
                  const std::vector<std::vector<u16>>& states, std::string* pError)
{
    GrmLex lex{};
    // The list checksum GML gives a list: over the name's 16-bit units.
    u32 nCrc = 0, nCount = 0;
    std::vector<u8> nameBytes;
    for (char16_t c : name) {
        nameBytes.push_back(static_cast<u8>(c));
        nameBytes.push_back(static_cast<u8>(c >> 8));
    }
    CalcCheckSum(nameBytes.data(), static_cast<u32>(nameBytes.size()), &nCrc, &nCount);
    u32 nTextBytes = 0;
    for (const auto& w : words) nTextBytes += static_cast<u32>(2 * w.second.size());
    std::u16string zName = name;
    u32 rc = GrmLexInit(&lex, b.pObj, reinterpret_cast<const u16*>(zName.c_str()), nCrc, nTextBytes,
                        static_cast<u32>(words.size()), kGrmLexLogCodeUtf16, b.pObj->nModelType);
    std::string what = "GrmLexInit";
    for (size_t i = 0; rc == vqErr_Success && i < words.size(); ++i) {
        rc = GrmLexAddOne(&lex, states[i].data(), static_cast<u16>(states[i].size()), words[i].second.data(),
                          static_cast<u16>(2 * words[i].second.size()), words[i].first);
        what = "GrmLexAddOne";
    }
    if (rc == vqErr_Success) {
        void* pLex = nullptr;
        u32 nSize = 0;
        rc = GrmLexBuild(&lex, &pLex, &nSize);
        what = "GrmLexBuild";
    }
    (void)GrmLexUninit(&lex);
    if (rc != vqErr_Success) {
        *pError = what + " failed (error " + std::to_string(rc) + ")" + engineLog(b.host);
        return false;
    }
    return true;
}

bool buildGrammar(BuildObj& b, const std::string& gml, std::string* pError)
{
    const u32 rc = EsrBuildGrammar(b.pObj, reinterpret_cast<const u8*>(gml.c_str()));
    if (rc != vqErr_Success) {
        *pError = "EsrBuildGrammar failed (error " + std::to_string(rc) + ")" + engineLog(b.host);
        return false;
    }
    return true;
}

} // namespace

std::vector<u8> DataFile(std::span<const u8> payload)
{
    // Header and payload in one block, sized once.
    std::vector<u8> f(kFileHeaderBytes + payload.size(), 0);
    for (u32 i = 0; i < kFileMagicBytes; ++i) f[kFileMagicAt + i] = kFileMagic[i];
    f[kFileOrderAt] = kFileOrderNative;
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(payload.data(), static_cast<u32>(payload.size()), &nSum, &nCount);
    const u32 fields[3] = {kFileMark, static_cast<u32>(payload.size()), nSum};
    for (u32 k = 0; k < 3; ++k)
        for (u32 i = 0; i < 4; ++i) f[kFileMarkAt + 4 * k + i] = static_cast<u8>(fields[k] >> (8 * i));
    std::copy(payload.begin(), payload.end(), f.begin() + kFileHeaderBytes);
    return f;
}

std::vector<u8> ModelPayload(const Model& m)
{
    Bytes w;
    w.U32(8000);
    w.U32(m.nModelType);
    for (i32 t : m.thresholds) w.U32(static_cast<u32>(t));
    for (int i = 0; i < 5; ++i) w.U32(0);  // offsets 28..40 and the highest id, patched below
    w.U16(kBackground);
    w.U16(0);
    w.U32(kCodebook);
    for (int i = 0; i < 3; ++i) w.U32(0);  // offsets 56..64
    w.U16(m.maxActive);
    w.U16(m.tokenPool);
    w.U16(m.groupPool);
    for (i16 s : m.front.scales) w.U16(static_cast<u16>(s));
    for (u8 s : m.front.shifts) w.U8(s);
    w.Patch32(28, w.Size());
    for (const QState& s : m.qstates)
        for (const QGauss& g : s.gauss) {
            w.U32(static_cast<u32>(g.gconst));
            for (i16 v : g.mean) w.U16(static_cast<u16>(v));
            for (u8 v : g.index) w.U8(v);
            w.U16(g.entry);
            w.U16(static_cast<u16>(g.weight));
            w.U32(g.offset);
            for (u8 v : g.mask) w.U8(v);
            w.U16(0);
        }
    w.Patch32(32, w.Size());
    u32 nFirst = 0;
    for (const QState& s : m.qstates) {
        w.U16(s.selfCost);
        w.U16(s.exitCost);
        w.U16(static_cast<u16>(s.gauss.size()));
        w.U16(static_cast<u16>(nFirst));
        nFirst += static_cast<u32>(s.gauss.size());
    }
    w.Patch32(36, w.Size());
    for (u16 p : m.precision) w.U16(p);
    w.Patch32(40, w.Size());
    for (int i = 0; i < 3; ++i) w.U32(0);
    w.Patch32(44, static_cast<u32>(m.qstates.size()) - 1);
    w.Patch32(56, w.Size());
    for (u16 v : m.weights) w.U16(v);
    w.Patch32(60, w.Size());
    for (const Frame& row : m.cbMeans)
        for (i16 v : row) w.U16(static_cast<u16>(v));
    w.Patch32(64, w.Size());
    for (const auto& row : m.cbIndex)
        for (u8 v : row) w.U8(v);
    w.Align4();
    return w.Data();
}

std::vector<u8> MHTabPayload(const Model& m)
{
    Bytes w;
    w.U32(8000);
    w.U32(m.nModelType);
    for (size_t i = 0; i < m.qstates.size(); ++i) w.U16(0);
    w.Align4();
    return w.Data();
}

std::vector<u8> CmnPayload(const Model& m)
{
    Bytes w;
    w.U32(8000);
    w.U32(m.nModelType);
    for (i32 v : m.front.cmnStart) w.U32(static_cast<u32>(v));
    return w.Data();
}

namespace {

// The words' state lists; false with *pError for a bad name or word.
bool lexiconStates(const Model& m, const std::vector<Word>& words, const std::string& szLexName,
                   std::vector<std::vector<u16>>* pStates, std::string* pError)
{
    std::vector<std::vector<u16>>& wordStates = *pStates;
    if (szLexName.empty() || szLexName.size() > 8 || !ValidUnitName(szLexName) ||
        szLexName.find('_') != std::string::npos) {
        *pError = "lexicon name \"" + szLexName + "\": 1 to 8 letters and digits";
        return false;
    }
    if (words.empty()) {
        *pError = "no words for the lexicon";
        return false;
    }
    wordStates.assign(words.size(), {});
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].text.empty() || words[i].text.size() > kGrmLexMaxTextUnits) {
            *pError = "word " + std::to_string(i + 1) + ": a text of 1 to 128 characters is needed";
            return false;
        }
        if (!m.StatesOf(words[i].units, &wordStates[i]) || wordStates[i].empty()) {
            *pError = "word " + std::to_string(i + 1) + " uses a unit that was not trained";
            return false;
        }
    }
    return true;
}

} // namespace

bool WriteLexicon(const Model& m, const std::vector<Word>& words, const std::string& szLexName,
                  const std::string& szDir, std::vector<std::string>* pWritten, std::string* pError)
{
    std::vector<std::vector<u16>> wordStates;
    if (!lexiconStates(m, words, szLexName, &wordStates, pError)) return false;
    BuildObj b(szDir, szDir, m);
    if (b.pObj == nullptr) {
        *pError = "cannot create an engine object for builds" + engineLog(b.host);
        return false;
    }
    std::vector<std::pair<u32, std::u16string>> list;
    for (size_t i = 0; i < words.size(); ++i) list.emplace_back(static_cast<u32>(i + 1), words[i].text);
    if (!storeLexicon(b, widen(szLexName), list, wordStates, pError)) return false;
    for (const std::string& p : b.host.Written()) pWritten->push_back(p);
    return true;
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kGrammarWork = ".esrtrain-grammars";  // where the grammars are compiled

// Writes the whole set into the empty folder dir; the names of the files
// written, in order, go to *pNames. hook hears each step.
bool writeSet(const Model& m, const std::vector<Word>& words, const std::string& szLexName, const fs::path& dir,
              std::vector<std::string>* pNames, std::string* pError, const WriteStep& hook)
{
    std::vector<std::string> paths;
    auto step = [&](const std::string& name) {
        pNames->push_back(name);
        hook("wrote " + name);
    };
    try {
        const std::pair<const char*, std::vector<u8>> files[] = {
            {"vqModel.vrf", DataFile(ModelPayload(m))},
            {"vqMHTab.vrf", DataFile(MHTabPayload(m))},
            {"vqCMNParam.vrf", DataFile(CmnPayload(m))},
        };
        for (const auto& [name, bytes] : files) {
            writeFile((dir / name).string(), bytes);
            step(name);
        }
    } catch (const std::exception& e) {
        *pError = e.what();
        return false;
    }
    // The word list and the voice-tag states, stored by the engine.
    if (!WriteLexicon(m, words, szLexName, dir.string(), &paths, pError)) return false;
    {
        BuildObj b(dir.string(), dir.string(), m);
        if (b.pObj == nullptr) {
            *pError = "cannot create an engine object for builds" + engineLog(b.host);
            return false;
        }
        std::vector<std::pair<u32, std::u16string>> vt;
        std::vector<std::vector<u16>> vtStates;
        for (size_t u = 0; u < m.units.size(); ++u)
            for (u32 k = 0; k < m.unitStates[u]; ++k) {
                const u16 s = static_cast<u16>(m.unitFirst[u] + k);
                vt.emplace_back(s, widen(m.units[u] + "#" + std::to_string(k + 1)));
                vtStates.push_back({s});
            }
        if (!storeLexicon(b, u"vtstates", vt, vtStates, pError)) return false;
        for (const std::string& p : b.host.Written()) paths.push_back(p);
    }
    for (const std::string& p : paths) step(fs::path(p).filename().string());
    // The two grammars, compiled in a folder of their own and renamed into
    // place (their file names are not scene names).
    std::error_code ec;
    const fs::path tmp = dir / kGrammarWork;
    if (!fs::create_directory(tmp, ec)) {
        *pError = tmp.string() + ": cannot make a work folder";
        return false;
    }
    bool bOk = true;
    {
        BuildObj b(dir.string(), tmp.string(), m);
        std::string gml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<scene name=\"zdefg\">\n"
                          "<sentence ID=\"1\">\n<listref ref=\"" + szLexName + "\"/>\n</sentence>\n</scene>\n"
                          "<scene name=\"vtgrm\">\n";
        for (u32 n = 1; n <= kVoiceTagSlots; ++n) {
            gml += "<sentence ID=\"" + std::to_string(n) + "\">\n";
            for (u32 k = 0; k < n; ++k) gml += "<listref ref=\"vtstates\"/>\n";
            gml += "</sentence>\n";
        }
        gml += "</scene>\n</ESRGrammar>\n";
        if (b.pObj == nullptr) {
            *pError = "cannot create an engine object for builds" + engineLog(b.host);
            bOk = false;
        } else {
            bOk = buildGrammar(b, gml, pError);
        }
    }
    if (bOk) {
        const std::pair<const char*, const char*> renames[] = {{"zdefg", "ZetoDefG"}, {"vtgrm", "VoiceTagGrm.vrf"}};
        for (const auto& [from, to] : renames) {
            fs::rename(tmp / from, dir / to, ec);
            if (ec) {
                *pError = (dir / to).string() + ": " + ec.message();
                bOk = false;
                break;
            }
            step(to);
        }
    }
    fs::remove_all(tmp, ec);
    return bOk;
}

// Puts into stage, beside the new set, what else the folder dir holds (a
// grammar compiled there, other files), as hard links where it can.
bool carryOver(const fs::path& dir, const fs::path& stage, const std::vector<std::string>& set, std::string* pError)
{
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        // The set replaces its files; a work folder an earlier version left is dropped.
        if (std::find(set.begin(), set.end(), name.string()) != set.end() || name == kGrammarWork) continue;
        const auto how = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
        std::error_code linkEc;
        fs::copy(it->path(), stage / name, how | fs::copy_options::create_hard_links, linkEc);
        if (linkEc) {
            fs::remove_all(stage / name, linkEc);
            fs::copy(it->path(), stage / name, how, ec);
        }
        if (ec) {
            *pError = it->path().string() + ": cannot keep it beside the new set (" + ec.message() + ")";
            return false;
        }
    }
    if (ec) {
        *pError = dir.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Puts the folder stage in dir's place and dir's old content at stage, in
// one step where the file system can exchange two names; else in two
// renames, between which dir is briefly missing (never mixed).
bool swapIn(const fs::path& stage, const fs::path& dir, const fs::path& aside, std::string* pError,
            const WriteStep& hook)
{
    if (::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0) return true;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP) {
        *pError = dir.string() + ": cannot put the new set in place (" + std::strerror(e) + ")";
        return false;
    }
    std::error_code ec;
    fs::rename(dir, aside, ec);
    if (!ec) {
        hook("set the old folder aside");
        fs::rename(stage, dir, ec);
        if (ec) {
            std::error_code back;
            fs::rename(aside, dir, back);
        }
    }
    if (ec) {
        *pError = dir.string() + ": cannot put the new set in place (" + ec.message() + ")";
        return false;
    }
    fs::rename(aside, stage, ec);
    return true;
}

} // namespace

bool WriteOutputs(const Model& m, const std::vector<Word>& words, const std::string& szLexName,
                  const std::string& szDir, std::vector<std::string>* pWritten, std::string* pError,
                  const WriteStep& hook)
{
    pWritten->clear();
    std::vector<std::vector<u16>> wordStates;
    if (!lexiconStates(m, words, szLexName, &wordStates, pError)) return false;
    std::error_code ec;
    if (!fs::is_directory(szDir, ec)) {
        *pError = szDir + ": not a directory";
        return false;
    }
    // The set is written into a folder beside the directory and exchanged
    // with it whole, so that a reader (or a run cut short) finds all of the
    // old set or all of the new, never a model beside grammars of another.
    const fs::path dir = fs::canonical(szDir, ec);
    if (ec || dir.parent_path() == dir) {
        *pError = szDir + ": cannot write the set beside it";
        return false;
    }
    const std::string base = "." + dir.filename().string() + ".esrtrain-";
    const fs::path stage = dir.parent_path() / (base + "new"), aside = dir.parent_path() / (base + "old");
    fs::remove_all(stage, ec);  // left by a run cut short
    fs::remove_all(aside, ec);
    if (!fs::create_directory(stage, ec)) {
        *pError = stage.string() + ": cannot make a work folder (" + ec.message() + ")";
        return false;
    }
    fs::permissions(stage, fs::status(dir, ec).permissions(), ec);  // the folder keeps its permissions
    std::vector<std::string> names;
    bool bOk = writeSet(m, words, szLexName, stage, &names, pError, hook);
    if (bOk) bOk = carryOver(dir, stage, names, pError);
    if (bOk) {
        hook("kept the other files");
        bOk = swapIn(stage, dir, aside, pError, hook);
    }
    if (bOk) hook("swapped");
    fs::remove_all(stage, ec);  // the old set, or the new one that was not used
    if (!bOk) return false;
    for (const std::string& name : names) pWritten->push_back((fs::path(szDir) / name).string());
    return true;
}

} // namespace esrtrain
