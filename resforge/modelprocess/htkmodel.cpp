#include "resforge/modelprocess/htkmodel.h"

#include "platform/fsname.h"
#include "resforge/console.h"
#include "resforge/modelprocess/blocklines.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/modelprocess/tagmodel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <type_traits>

static bool contains(std::string_view line, std::string_view key) { return line.find(key) != std::string_view::npos; }

// Every keyword of the dialect holds "~" or "<": a line without either (a
// value line) needs no keyword test. A plain loop: find_first_of would call
// memchr once per character.
static bool hasKeywordMark(std::string_view line)
{
    for (char c : line)
        if (c == '~' || c == '<') return true;
    return false;
}

static bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

static bool startsNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && equalNoCase(s.substr(0, prefix.size()), prefix);
}

// The text between the first two double quotes of the line.
static bool quotedName(std::string_view line, std::string_view* pName)
{
    size_t a = line.find('"');
    if (a == std::string_view::npos) return false;
    size_t b = line.find('"', a + 1);
    if (b == std::string_view::npos) return false;
    *pName = line.substr(a + 1, b - a - 1);
    return true;
}

// Parses the next blank-separated number of s (In/Out: advanced past it).
template <typename T> static bool takeNumber(std::string_view* s, T* pValue)
{
    std::string_view t = *s;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    if (t.empty()) return false;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), *pValue);
    if (ec != std::errc() || (p != t.data() + t.size() && *p != ' ' && *p != '\t')) return false;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(*pValue)) return false;
    t.remove_prefix(static_cast<size_t>(p - t.data()));
    *s = t;
    return true;
}

// Parses the numbers of a line into pValues, keeping at most n; returns how
// many the line holds, or -1 for a token that is not a finite number.
static int parseValues(std::string_view line, float* pValues, u32 n)
{
    u32 nFound = 0;
    for (;;) {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty()) return static_cast<int>(nFound);
        float v;
        if (!takeNumber(&line, &v)) return -1;
        if (nFound < n) pValues[nFound] = v;
        nFound++;
    }
}

// The phone a transition macro stands for, or an empty string when its name
// fits none of the naming rules.
static std::string mapTransName(std::string_view name)
{
    if (!contains(name, "T_")) return {};
    if (contains(name, "_tri")) {
        if (name.size() <= 6) return {};
        return std::string(name.substr(2, name.size() - 6));
    }
    if (contains(name, "model") || contains(name, "garbage")) return std::string(name.substr(2));
    if (name == "T_sil_mono" || name == "T_sil") return "~sil";
    if (name == "T_~zzfiller" || name == "T_states_filler") return std::string(kZzFillerName);
    return {};
}

static bool isSingleStateModel(std::string_view line)
{
    return contains(line, "~h \"filler\"") || contains(line, "~h \"sil\"") || contains(line, "~h \"cmfiller2\"");
}

static void setName(char* szDest, std::string_view name)
{
    memcpy(szDest, name.data(), name.size());
    szDest[name.size()] = 0;
}

namespace {

enum MixFlag : u8 { kMixSeen = 1, kMeanSeen = 2, kVarSeen = 4, kGConstSeen = 8 };

// The two passes over one model file. Every method that can fail prints the
// reason and returns false.
class MmfReader {
public:
    MmfReader(const char* szPath, FloatHMMSet* pSet, double dGarbagePunishFactor)
        : m_szPath(szPath), m_szShown(platform::ConsoleName(szPath)), m_pSet(pSet),
          m_dGarbagePunishFactor(dGarbagePunishFactor)
    {
    }
    bool Run();

private:
    bool countPass();
    bool readPass();
    bool fail(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    bool failFile(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    bool nextLine(std::string_view* pLine, const char* szWhat);
    bool transitionMacro(std::string_view line);
    bool readMatrix(FloatMonoHMM* pMono);
    bool stateMacro(std::string_view line);
    bool singleStateModel(std::string_view line);
    bool newState(std::string_view name);
    bool mixtureBlock();
    bool mixtureLine(std::string_view line);
    bool gconstLine(std::string_view line);
    bool valuesLine(std::string_view line, bool bMean);
    bool skipModel(std::string_view line);
    bool closeState();
    FloatGauss* currentMix(const char* szKeyword);

    const char* m_szPath;
    std::string m_szShown; // m_szPath as the console shows it
    FloatHMMSet* m_pSet;
    double m_dGarbagePunishFactor; // scales the GConst of every "garbage" state
    BlockLineReader m_lines;
    u32 m_nCountedStates = 0;
    u32 m_nCountedTrans = 0;
    bool m_bModelPart = false;
    i32 m_iState = -1;            // state whose mixtures are being read, -1 none
    i32 m_iMix = -1;              // its current mixture
    std::vector<u8> m_mixFlags;   // MixFlag bits per mixture of the current state
    u32 m_nSilMacros = 0;
};

bool MmfReader::fail(const char* szFormat, ...)
{
    va_list ap;
    va_start(ap, szFormat);
    m_lines.ReportV(m_szShown.c_str(), szFormat, ap);
    va_end(ap);
    return false;
}

bool MmfReader::failFile(const char* szFormat, ...)
{
    char szText[1024];
    va_list ap;
    va_start(ap, szFormat);
    vsnprintf(szText, sizeof szText, szFormat, ap);
    va_end(ap);
    ConPrintf("Error:%s: %s.\r\n", m_szShown.c_str(), szText);
    return false;
}

bool MmfReader::nextLine(std::string_view* pLine, const char* szWhat)
{
    if (m_lines.Next(pLine)) return true;
    if (m_lines.TooLong()) return fail("a line is longer than %zu bytes", BlockLineReader::kMaxLineBytes);
    if (m_lines.Failed()) return failFile("read error");
    return failFile("the file ends before %s", szWhat);
}

bool MmfReader::Run()
{
    *m_pSet = FloatHMMSet{};
    if (!m_lines.Open(m_szPath)) {
        ConPrintf("Open File %s Fail!\n", m_szShown.c_str());
        ConPrintf("Error occured!\n");
        return false;
    }
    if (m_dGarbagePunishFactor != 1.0) ConPrintf("Garbage penalty factor = %.3f\r\n", m_dGarbagePunishFactor);
    if (!countPass()) return false;
    if (!m_lines.Rewind()) return failFile("cannot read the file a second time");
    if (!readPass()) return false;

    if (m_pSet->states.empty()) return failFile("the model holds no state");
    if (m_pSet->monoHMMs.empty()) return failFile("no transition macro names a phone");
    return true;
}

// Sizes the arrays and checks the feature dimension before anything is read.
bool MmfReader::countPass()
{
    std::string_view line;
    bool bSkipNext = false;
    while (m_lines.Next(&line)) {
        if (!m_bModelPart) {
            if (bSkipNext) {
                bSkipNext = false;
                continue;
            }
            if (!hasKeywordMark(line)) continue;
            if (contains(line, "~h")) {
                m_bModelPart = true;
            } else {
                if (contains(line, "<TRANSP>")) m_nCountedTrans++;
                if ((contains(line, "~t \"T_Sp_mono\"") || contains(line, "~t \"T_sp_mono\"")) && m_nCountedTrans > 0)
                    m_nCountedTrans--;
                if (m_pSet->nDim == 0 && line.starts_with("<STREAMINFO> 1")) {
                    std::string_view rest = line.substr(strlen("<STREAMINFO> 1"));
                    int nDim = 0;
                    if (!takeNumber(&rest, &nDim) || nDim <= 0) return fail("the <STREAMINFO> line gives no vector size");
                    if (nDim != static_cast<int>(kFeaDim)) {
                        ConPrintf("!!!Error:该打包工具只支持%d维模型,不支持%d维模型输入,请确认!!!.\r\n", kFeaDim, nDim);
                        return false;
                    }
                    m_pSet->nDim = static_cast<u32>(nDim);
                }
                if (contains(line, "<STATE>")) bSkipNext = true;
                if (contains(line, "~s")) m_nCountedStates++;
                continue;
            }
        }
        if (isSingleStateModel(line)) m_nCountedStates++;
    }
    if (m_lines.TooLong()) return fail("a line is longer than %zu bytes", BlockLineReader::kMaxLineBytes);
    if (m_lines.Failed()) return failFile("read error");
    // Without the stream line the dimension would stay unknown and the
    // conversion, which packs 16 values per Gaussian, would read past them.
    if (m_pSet->nDim == 0)
        return failFile("no \"<STREAMINFO> 1 16\" line before the first model definition (~h); the vector size is unknown");
    if (m_nCountedStates > kMaxModelStates)
        return failFile("%u states; at most %u are supported", m_nCountedStates, kMaxModelStates);
    m_bModelPart = false;
    return true;
}

bool MmfReader::readPass()
{
    m_pSet->states.reserve(m_nCountedStates);
    m_pSet->monoHMMs.reserve(m_nCountedTrans);
    std::string_view line;
    while (m_lines.Next(&line)) {
        if (!hasKeywordMark(line)) continue;
        if (contains(line, "~h")) {
            if (!closeState()) return false;
            m_bModelPart = true;
        }
        bool bOk = true;
        if (m_bModelPart && contains(line, "~h \"sp\"")) {
            do {
                if (!nextLine(&line, "<ENDHMM> of the model \"sp\"")) return false;
            } while (!contains(line, "<ENDHMM>"));
        } else if (!m_bModelPart && contains(line, "~t")) {
            bOk = closeState() && transitionMacro(line);
        } else if (!m_bModelPart && contains(line, "<TRANSP>")) {
            // Each matrix is read right behind its macro; one found here has
            // no phone to go to, and must not overwrite another phone's.
            bOk = fail("<TRANSP> follows no transition macro");
        } else if (contains(line, "~v")) {
            bOk = closeState() && nextLine(&line, "a variance floor") && nextLine(&line, "a variance floor");
        } else if (isSingleStateModel(line)) {
            bOk = singleStateModel(line);
        } else if (!m_bModelPart && contains(line, "~s")) {
            bOk = closeState() && stateMacro(line);
        } else if (contains(line, "<MIXTURE>")) {
            bOk = mixtureLine(line);
        } else if (contains(line, "<GCONST>")) {
            bOk = gconstLine(line);
        } else if (contains(line, "<MEAN>")) {
            bOk = valuesLine(line, true);
        } else if (contains(line, "<VARIANCE>")) {
            bOk = valuesLine(line, false);
        } else if (contains(line, "<ENDHMM>")) {
            bOk = closeState();
        } else if (m_bModelPart && contains(line, "~h")) {
            bOk = skipModel(line);
        }
        if (!bOk) return false;
    }
    if (m_lines.TooLong()) return fail("a line is longer than %zu bytes", BlockLineReader::kMaxLineBytes);
    if (m_lines.Failed()) return failFile("read error");
    return closeState();
}

bool MmfReader::transitionMacro(std::string_view line)
{
    std::string_view name;
    if (!quotedName(line, &name)) return fail("a transition macro name in double quotes is expected");
    if (name.size() >= kModelNameBytes) return fail("the name \"%.40s...\" is longer than 249 characters", name.data());
    if (equalNoCase(name, "T_Sp_mono")) return readMatrix(nullptr);
    std::string phone = mapTransName(name);
    if (phone.empty()) {
        ConPrintf("Warning:%s line %u: the transition macro \"%.*s\" names no phone; it is skipped with its matrix.\r\n",
                  m_szShown.c_str(), m_lines.LineNo(), static_cast<int>(name.size()), name.data());
        return readMatrix(nullptr);
    }
    FloatMonoHMM& mono = m_pSet->monoHMMs.emplace_back();
    setName(mono.szName, phone);
    return readMatrix(&mono);
}

// Reads the "<TRANSP> N" line that follows a transition macro and its N rows
// into *pMono, or passes over them when pMono is null.
bool MmfReader::readMatrix(FloatMonoHMM* pMono)
{
    std::string_view line;
    if (!nextLine(&line, "<TRANSP>")) return false;
    if (!line.starts_with("<TRANSP> ")) return fail("a transition macro must be followed by a \"<TRANSP> N\" line");
    std::string_view rest = line.substr(strlen("<TRANSP> "));
    int n = 0;
    if (!takeNumber(&rest, &n) || n < 1 || n > static_cast<int>(kMaxTransSize))
        return fail("the <TRANSP> size must be a number in 1..%u", kMaxTransSize);
    const u32 nN = static_cast<u32>(n);
    if (pMono) {
        pMono->nN = nN;
        pMono->trans.assign(static_cast<size_t>(nN) * nN, 0.0f);
    }
    float row[kMaxTransSize];
    for (u32 r = 0; r < nN; r++) {
        if (!nextLine(&line, "a transition row")) return false;
        if (!pMono) continue;
        int nFound = parseValues(line, row, nN);
        if (nFound != static_cast<int>(nN)) return fail("a transition row of %u numbers is expected", nN);
        for (u32 c = 0; c < nN; c++)
            pMono->trans[r * nN + c] = row[c] > 0 ? static_cast<float>(std::log(static_cast<double>(row[c]))) : kLogZero;
    }
    return true;
}

bool MmfReader::newState(std::string_view name)
{
    if (m_pSet->states.size() >= m_nCountedStates) {
        ConPrintf("Error:API [ReadHMMSetFromTxtFile] failed. 需要读取的state[nLine=%d]大于分配的个数%d\r\n",
                  m_lines.LineNo(), m_nCountedStates);
        return false;
    }
    if (name.size() >= kModelNameBytes) return fail("the state name \"%.40s...\" is longer than 249 characters", name.data());
    FloatState& state = m_pSet->states.emplace_back();
    setName(state.szName, name);
    m_iState = static_cast<i32>(m_pSet->states.size() - 1);
    m_iMix = -1;
    return true;
}

bool MmfReader::stateMacro(std::string_view line)
{
    std::string_view raw;
    if (!quotedName(line, &raw)) return fail("a state macro name in double quotes is expected");
    std::string name(raw);
    if (startsNoCase(name, "sil_")) {
        if (++m_nSilMacros > 1) {
            ConPrintf("Error:API [ReadHMMSetFromTxtFile] failed.mini不支持sil是多状态模型.\r\n");
            return false;
        }
        name = kSilName;
    }
    // Built by appending: inserting at the front makes g++ 12 warn of an
    // overlapping copy that cannot happen.
    if (contains(name, "garbage")) name = std::string("~").append(name);
    for (std::string_view tag : kTagFillerNames)
        if (equalNoCase(name, tag)) name = "~~~" + std::string(tag);
    return newState(name) && mixtureBlock();
}

bool MmfReader::singleStateModel(std::string_view line)
{
    if (!closeState()) return false;
    // With a silence state macro the silence model only refers to it.
    if (m_nSilMacros > 0 && contains(line, "~h \"sil\"")) return skipModel(line);
    std::string_view name = contains(line, "~h \"sil\"") ? std::string_view(kSilName) : kNewFillerName;
    if (!newState(name)) return false;
    std::string_view model = contains(line, "~h \"sil\"") ? "sil" : contains(line, "~h \"filler\"") ? "filler" : "cmfiller2";
    std::string_view l1, l2, l3;
    if (!nextLine(&l1, "<BEGINHMM>") || !nextLine(&l2, "<NUMSTATES> 3") || !nextLine(&l3, "<STATE> 2")) return false;
    // Only one emitting state can be read from these models; a longer one
    // would have its other states' numbers read into this state.
    if (!contains(l2, "<NUMSTATES> 3") || !contains(l3, "<STATE>"))
        return fail("the model \"%.*s\" must have one emitting state (<NUMSTATES> 3, then <STATE> 2)",
                    static_cast<int>(model.size()), model.data());
    return mixtureBlock();
}

// The line after a state's name: "<NUMMIXES> M", or "<MEAN>" for a
// single-mixture state, whose means then follow at once.
bool MmfReader::mixtureBlock()
{
    FloatState& state = m_pSet->states[static_cast<size_t>(m_iState)];
    std::string_view line;
    if (!nextLine(&line, "<NUMMIXES> or <MEAN>")) return false;
    u32 nMix = 1;
    bool bSingle = false;
    if (line.starts_with("<NUMMIXES>")) {
        std::string_view rest = line.substr(strlen("<NUMMIXES>"));
        int n = 0;
        if (!takeNumber(&rest, &n) || n < 1 || n > static_cast<int>(kMaxMixtures))
            return fail("<NUMMIXES> of state \"%s\" must be a number in 1..%u", state.szName, kMaxMixtures);
        nMix = static_cast<u32>(n);
    } else if (contains(line, "<MEAN>")) {
        bSingle = true;
    } else {
        return fail("state \"%s\": <NUMMIXES> or <MEAN> expected", state.szName);
    }
    state.nMixNum = nMix;
    state.gauss.resize(nMix);
    for (FloatGauss& g : state.gauss) {
        g.fLogWeight = 0.0f;
        g.fGConst = 0.0f;
        std::fill(std::begin(g.fMean), std::end(g.fMean), 0.0f);
        std::fill(std::begin(g.fVar), std::end(g.fVar), 1.0f);
    }
    // A single mixture needs no <MIXTURE> line: its weight is 1.
    m_mixFlags.assign(nMix, nMix == 1 ? kMixSeen : 0);
    // Mixture 0 is current from the start, so that a value line before the
    // first <MIXTURE> lands in this state and never in the one before.
    m_iMix = 0;
    if (bSingle) return valuesLine(line, true);
    return true;
}

FloatGauss* MmfReader::currentMix(const char* szKeyword)
{
    if (m_iState < 0 || m_iMix < 0) {
        fail("%s outside a state", szKeyword);
        return nullptr;
    }
    return &m_pSet->states[static_cast<size_t>(m_iState)].gauss[static_cast<size_t>(m_iMix)];
}

bool MmfReader::mixtureLine(std::string_view line)
{
    if (!line.starts_with("<MIXTURE>")) return fail("<MIXTURE> must begin its line");
    if (!currentMix("<MIXTURE>")) return false;
    FloatState& state = m_pSet->states[static_cast<size_t>(m_iState)];
    std::string_view rest = line.substr(strlen("<MIXTURE>"));
    int m = 0;
    float w = 0;
    if (!takeNumber(&rest, &m) || !takeNumber(&rest, &w)) return fail("\"<MIXTURE> m weight\" expected");
    if (m < 1 || static_cast<u32>(m) > state.nMixNum)
        return fail("<MIXTURE> %d is outside 1..%u of state \"%s\"", m, state.nMixNum, state.szName);
    // A weight of 0 would have to become log weight 0, that is weight 1: the
    // unused mixture would score as the whole state. Refuse it instead.
    if (w <= 0) return fail("mixture %d of state \"%s\" has weight %g; weights must be above 0", m, state.szName, w);
    m_iMix = m - 1;
    state.gauss[static_cast<size_t>(m_iMix)].fLogWeight = static_cast<float>(std::log(static_cast<double>(w)));
    m_mixFlags[static_cast<size_t>(m_iMix)] |= kMixSeen;
    return true;
}

bool MmfReader::gconstLine(std::string_view line)
{
    if (!line.starts_with("<GCONST>")) return fail("<GCONST> must begin its line");
    FloatGauss* pGauss = currentMix("<GCONST>");
    if (!pGauss) return false;
    std::string_view rest = line.substr(strlen("<GCONST>"));
    float g = 0;
    if (!takeNumber(&rest, &g)) return fail("a number is expected behind <GCONST>");
    const FloatState& state = m_pSet->states[static_cast<size_t>(m_iState)];
    if (contains(state.szName, "garbage")) g = static_cast<float>(static_cast<double>(g) * m_dGarbagePunishFactor);
    pGauss->fGConst = g;
    m_mixFlags[static_cast<size_t>(m_iMix)] |= kGConstSeen;
    return true;
}

bool MmfReader::valuesLine(std::string_view line, bool bMean)
{
    const char* szKey = bMean ? "<MEAN>" : "<VARIANCE>";
    FloatGauss* pGauss = currentMix(szKey);
    if (!pGauss) return false;
    std::string_view rest = line.substr(line.find(szKey) + strlen(szKey));
    int n = 0;
    if (!takeNumber(&rest, &n) || n != static_cast<int>(kFeaDim))
        return fail("%s must give the vector size %u", szKey, kFeaDim);
    std::string_view values;
    if (!nextLine(&values, bMean ? "the means" : "the variances")) return false;
    float* pDest = bMean ? pGauss->fMean : pGauss->fVar;
    if (parseValues(values, pDest, kFeaDim) != static_cast<int>(kFeaDim))
        return fail("a line of %u numbers is expected", kFeaDim);
    if (!bMean)
        for (u32 d = 0; d < kFeaDim; d++)
            if (!(pDest[d] > 0)) return fail("variance %u is %g; variances must be above 0", d + 1, pDest[d]);
    m_mixFlags[static_cast<size_t>(m_iMix)] |= bMean ? kMeanSeen : kVarSeen;
    return true;
}

// A model in the model part other than sil, filler, cmfiller2 and sp: it may
// only refer to macros. State data of its own would be read into the last
// state read, so it is refused.
bool MmfReader::skipModel(std::string_view line)
{
    std::string_view model;
    if (!quotedName(line, &model)) model = line;
    std::string name(model.substr(0, 60));
    for (;;) {
        if (!nextLine(&line, "<ENDHMM>")) return false;
        if (contains(line, "<ENDHMM>")) return true;
        if (contains(line, "~h")) return fail("the model \"%s\" has no <ENDHMM> line", name.c_str());
        if (contains(line, "<MEAN>") || contains(line, "<VARIANCE>") || contains(line, "<MIXTURE>") ||
            contains(line, "<NUMMIXES>") || contains(line, "<GCONST>"))
            return fail("the model \"%s\" holds state data of its own; only sil, filler, cmfiller2 and sp may",
                        name.c_str());
    }
}

// Ends the current state: every mixture must have had its lines.
bool MmfReader::closeState()
{
    if (m_iState < 0) return true;
    const FloatState& state = m_pSet->states[static_cast<size_t>(m_iState)];
    for (u32 m = 0; m < state.nMixNum; m++) {
        u8 f = m_mixFlags[m];
        const char* szMissing = !(f & kMixSeen) ? "<MIXTURE>" : !(f & kMeanSeen) ? "<MEAN>" : !(f & kVarSeen) ? "<VARIANCE>"
                              : !(f & kGConstSeen) ? "<GCONST>" : nullptr;
        if (szMissing) return fail("mixture %u of state \"%s\" has no %s line", m + 1, state.szName, szMissing);
    }
    m_iState = -1;
    m_iMix = -1;
    return true;
}

static int compareNames(const char* a, const char* b) { return strcmp(a, b); }

// Names are expected unique; two states or phones of one name would make the
// sort order, and with it the pool layout, undefined.
static bool checkUniqueNames(const char* szPath, const FloatHMMSet* pSet)
{
    for (size_t i = 1; i < pSet->states.size(); i++)
        if (compareNames(pSet->states[i - 1].szName, pSet->states[i].szName) == 0) {
            ConPrintf("Error:%s: two states are named \"%s\".\r\n", platform::ConsoleName(szPath).c_str(),
                      pSet->states[i].szName);
            return false;
        }
    const auto& monos = pSet->monoHMMs;
    for (size_t i = 1; i < monos.size(); i++) {
        bool bDup = compareNames(monos[i - 1].szName, monos[i].szName) == 0 ||
                    compareNames(monos[i].szName, kSilName) == 0;
        if (bDup) {
            ConPrintf("Error:%s: two phones are named \"%s\".\r\n", platform::ConsoleName(szPath).c_str(),
                      monos[i].szName);
            return false;
        }
    }
    return true;
}

} // namespace

i32 ReadHMMSetFromTxtFile(const char* szPath, FloatHMMSet* pSet, double dGarbagePunishFactor)
{
    MmfReader reader(szPath, pSet, dGarbagePunishFactor);
    return reader.Run() ? -1 : 0;
}

void SortModelNames(FloatHMMSet* pSet)
{
    auto byName = [](const auto& a, const auto& b) { return compareNames(a.szName, b.szName) < 0; };
    std::sort(pSet->states.begin(), pSet->states.end(), byName);
    // "+" sorts before digits, letters and "~": the silence phone becomes
    // mono HMM 0.
    FloatMonoHMM* pSil = nullptr;
    for (FloatMonoHMM& mono : pSet->monoHMMs)
        if (compareNames(mono.szName, kSilName) == 0) {
            pSil = &mono;
            break;
        }
    if (pSil) pSil->szName[0] = '+';
    std::sort(pSet->monoHMMs.begin(), pSet->monoHMMs.end(), byName);
    for (FloatMonoHMM& mono : pSet->monoHMMs)
        if (strcmp(mono.szName, "+sil") == 0) {
            mono.szName[0] = '~';
            break;
        }
}

i32 ReadFloatModel(const char* szPath, FloatHMMSet* pFloat, FixedHMMSet* pFixed, QuantShift* pQuant,
                   ModelNames* pNames, i32 bVoiceTagEnable, const BuildRecord& build)
{
    if (!ReadHMMSetFromTxtFile(szPath, pFloat, build.dGarbagePunishFactor)) return 0;
    SortModelNames(pFloat);
    if (!checkUniqueNames(szPath, pFloat)) return 0;
    if (!CalcQuantShift(pFloat, pQuant)) return 0;
    if (!ConvertGaussToFixed(pFloat, *pQuant, pFixed, build.fVarCoefb)) return 0;
    if (bVoiceTagEnable) {
        // A negative count (not from the kernel parameters, which keep 1..32767)
        // must not wrap into a huge one.
        const u32 nClusters = build.nTagClusters > 0 ? static_cast<u32>(build.nTagClusters) : 0;
        if (!StateCluster(pFloat, nClusters, build.szLogDir, &pFixed->pClusterResult)) return 0;
    }
    WriteStateNameLog(build.szLogDir, "StateName.log", pFixed, pNames);
    WriteMonoHMMNameLog(build.szLogDir, "MonoHMMName.log", pFixed, pNames);
    return -1;
}
