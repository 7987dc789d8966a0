#include "resforge/modelprocess/statedist.h"

#include "platform/atomicfile.h"
#include "resforge/console.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/lbgcluster.h"
#include "resforge/modelprocess/modellog.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>


// The steps below fix the order and precision of every operation; the
// literal routine and the fast rows both follow them, so their results agree
// bit for bit:
//   weight        w = e^(log weight) in double, its log SafeLog(w);
//   sigma offset  sqrt(D / v) in single precision;
//   Gaussian      s = sum over d in order of (x_d - mean_d)^2 * v_d, single
//                 precision, each term ((x - mean) * (x - mean)) * v;
//   mixture term  SafeLog(w) - 0.5 * (GConst + s), GConst + s in single
//                 precision, the result stored in single precision;
//   state score   L = -1000000, then L = LogAdd(L, term) per mixture in
//                 order, stored in single precision after each step;
//   divergence    per mixture m of a: the differences La - Lb over the 2D
//                 points in order (coordinate 0..D-1 plus, then minus),
//                 summed in double, times w_m; the total over 2D.

static double mixtureWeight(const FloatGauss& g) { return std::exp(static_cast<double>(g.fLogWeight)); }

static float sigmaOffset(u32 nDim, float fVar) { return std::sqrt(static_cast<float>(nDim) / fVar); }

static float mixtureTerm(double dSafeLogW, float fGConst, float fSum)
{
    const float fInner = fGConst + fSum;
    return static_cast<float>(dSafeLogW - 0.5 * static_cast<double>(fInner));
}

static float addScore(float fL, float fTerm)
{
    return static_cast<float>(LogAdd(static_cast<double>(fL), static_cast<double>(fTerm)));
}

double SafeLog(double x) { return x >= kSafeLogFloor ? std::log(x) : kSafeLogZero; }

double LogAdd(double a, double b)
{
    if (a < b) std::swap(a, b);
    const double diff = b - a;
    if (diff >= kLogAddCut) return a + std::log(1.0 + std::exp(diff));
    return a < kLogAddMin ? kLogAddZero : a;
}

// The literal score of a state at the point x.
static float stateScore(const FloatState* s, const float* x, u32 nDim)
{
    float fL = static_cast<float>(kSafeLogZero);
    for (u32 j = 0; j < s->nMixNum; j++) {
        const FloatGauss& g = s->gauss[j];
        float fSum = 0;
        for (u32 d = 0; d < nDim; d++) {
            const float fDiff = x[d] - g.fMean[d];
            fSum += fDiff * fDiff * g.fVar[d];
        }
        fL = addScore(fL, mixtureTerm(SafeLog(mixtureWeight(g)), g.fGConst, fSum));
    }
    return fL;
}

bool CalStateDivergence(const FloatState* a, const FloatState* b, u32 nDim, double* pOut)
{
    if (a->nMixNum != b->nMixNum || nDim == 0 || nDim > kFeaDim) {
        ConPrintf("Calculate Distance input error\n");
        return false;
    }
    double dTotal = 0;
    float x[kFeaDim];
    for (u32 m = 0; m < a->nMixNum; m++) {
        const FloatGauss& g = a->gauss[m];
        double dSum = 0;
        for (u32 k = 0; k < 2 * nDim; k++) {
            std::copy(g.fMean, g.fMean + nDim, x);
            const u32 d = k < nDim ? k : k - nDim;
            const float fOff = sigmaOffset(nDim, g.fVar[d]);
            x[d] = k < nDim ? g.fMean[d] + fOff : g.fMean[d] - fOff;
            dSum += static_cast<double>(stateScore(a, x, nDim)) - static_cast<double>(stateScore(b, x, nDim));
        }
        dTotal += dSum * mixtureWeight(g);
    }
    *pOut = dTotal / (2.0 * static_cast<double>(nDim));
    return true;
}

double CalStateDistance(const FloatState* a, const FloatState* b)
{
    if (a->nMixNum != b->nMixNum || a->nMixNum == 0) {
        ConPrintf("CalStateDistance failed. nMix not equal.\r\n");
        return 0;
    }
    double dTotal = 0;
    for (u32 m = 0; m < a->nMixNum; m++) {
        const FloatGauss& ga = a->gauss[m];
        const FloatGauss& gb = b->gauss[m];
        double dMahal = 0, dLogS = 0, dLogVa = 0, dLogVb = 0;
        for (u32 d = 0; d < kFeaDim; d++) {
            const double dDelta = static_cast<double>(ga.fMean[d]) - static_cast<double>(gb.fMean[d]);
            const double s = (static_cast<double>(ga.fVar[d]) + static_cast<double>(gb.fVar[d])) / 2.0;
            dMahal += dDelta * dDelta / s / 8.0;
            // ln of the products as sums of logs: the products of 16
            // variances can leave the range of a double.
            dLogS += std::log(s);
            dLogVa += std::log(static_cast<double>(ga.fVar[d]));
            dLogVb += std::log(static_cast<double>(gb.fVar[d]));
        }
        dTotal += dMahal + 0.5 * (dLogS - 0.5 * (dLogVa + dLogVb));
    }
    return dTotal / static_cast<double>(a->nMixNum);
}

bool CountClusteredStates(const FloatHMMSet* pSet, u32* pnN)
{
    const size_t nStates = pSet->states.size();
    size_t n = 0;
    while (n < nStates && pSet->states[n].szName[0] != '~') n++;
    for (size_t i = n; i < nStates; i++)
        if (pSet->states[i].szName[0] != '~') {
            ConPrintf("Error:state \"%s\" sorts among the garbage, silence and filler states; the names of ordinary "
                      "states must sort before \"~\".\r\n",
                      pSet->states[i].szName);
            return false;
        }
    *pnN = static_cast<u32>(n);
    return true;
}

namespace {

constexpr u32 kDim = kFeaDim;
constexpr u32 kPoints = 2 * kDim;   // sigma points per mixture

// One mixture of a state with the values every divergence reads.
struct SigmaMix {
    float fMean[kDim];
    float fVar[kDim];
    float fPlus[kDim];    // the sigma points' moved coordinates: mean + offset
    float fMinus[kDim];   // and mean - offset
    float fGConst;
    double dSafeLogW;     // SafeLog(w)
    double dWeight;       // w
};

// The mixtures of the first N states, M per state, prepared once.
class SigmaTable {
public:
    SigmaTable(const FloatHMMSet* pSet, u32 nN, u32 nMix) : m_nMix(nMix), m_mixes(static_cast<size_t>(nN) * nMix)
    {
        for (u32 s = 0; s < nN; s++)
            for (u32 m = 0; m < nMix; m++) {
                const FloatGauss& g = pSet->states[s].gauss[m];
                SigmaMix& x = m_mixes[static_cast<size_t>(s) * nMix + m];
                for (u32 d = 0; d < kDim; d++) {
                    x.fMean[d] = g.fMean[d];
                    x.fVar[d] = g.fVar[d];
                    const float fOff = sigmaOffset(kDim, g.fVar[d]);
                    x.fPlus[d] = g.fMean[d] + fOff;
                    x.fMinus[d] = g.fMean[d] - fOff;
                }
                x.fGConst = g.fGConst;
                x.dWeight = mixtureWeight(g);
                x.dSafeLogW = SafeLog(x.dWeight);
            }
    }
    const SigmaMix* State(u32 s) const { return &m_mixes[static_cast<size_t>(s) * m_nMix]; }
    u32 Mix() const { return m_nMix; }

private:
    u32 m_nMix;
    std::vector<SigmaMix> m_mixes;
};

// addScore with the logarithm skipped where it cannot change the result.
// With a the larger score and b - a >= -ln 10^10, the result is a +
// ln(1 + e^(b - a)) rounded to single precision. That addend is at most
// e^(b - a) (plus rounding far below 1e-15); when this is below an eighth of
// the spacing of floats at a (2^(k - 23) for |a| in [2^k, 2^(k+1))), a plus
// the addend rounds back to a, even where the next float towards zero is
// only half as far. So for k >= -10 (where that spacing dwarfs the rounding
// of the double steps) and b - a < (k - 26) ln 2 the result is a itself.
float addScoreFast(float fL, float fTerm)
{
    const float fA = fL < fTerm ? fTerm : fL;
    const float fB = fL < fTerm ? fL : fTerm;
    const double diff = static_cast<double>(fB) - static_cast<double>(fA);
    if (diff >= kLogAddCut) {
        const i32 k = static_cast<i32>((std::bit_cast<u32>(fA) >> 23) & 0xFF) - 127;   // exponent of a normal float
        constexpr double kLn2 = 0.69314718055994531;
        if (k >= -10 && k < 128 && diff < static_cast<double>(k - 26) * kLn2) return fA;
    }
    return addScore(fL, fTerm);
}

// Scores state b (its nMix mixtures pB) at the 2D sigma points of mixture
// a into pL. A sigma point equals a's mean in every coordinate but one, so
// the Gaussian sums share their terms: the sum of point k is the running sum
// of the mean's first k terms, then the moved coordinate's term, then the
// mean's remaining terms, added in the same order as a point-by-point sum.
void scorePoints(const SigmaMix& a, const SigmaMix* pB, u32 nMix, float* pL)
{
    for (u32 p = 0; p < kPoints; p++) pL[p] = static_cast<float>(kSafeLogZero);
    float t[kDim];
    float fPrefix[kDim];
    float fPlus[kDim], fMinus[kDim];
    for (u32 j = 0; j < nMix; j++) {
        const SigmaMix& q = pB[j];
        float fRun = 0;
        for (u32 d = 0; d < kDim; d++) {
            const float fDiff = a.fMean[d] - q.fMean[d];
            t[d] = fDiff * fDiff * q.fVar[d];
            fPrefix[d] = fRun;
            fRun += t[d];
        }
        for (u32 k = 0; k < kDim; k++) {
            const float fDp = a.fPlus[k] - q.fMean[k];
            const float fDm = a.fMinus[k] - q.fMean[k];
            fPlus[k] = fPrefix[k] + fDp * fDp * q.fVar[k];
            fMinus[k] = fPrefix[k] + fDm * fDm * q.fVar[k];
        }
        // Point k still needs the terms k + 1 .. D - 1, in order.
        for (u32 d = 1; d < kDim; d++)
            for (u32 k = 0; k < d; k++) {
                fPlus[k] += t[d];
                fMinus[k] += t[d];
            }
        for (u32 k = 0; k < kDim; k++) {
            pL[k] = addScoreFast(pL[k], mixtureTerm(q.dSafeLogW, q.fGConst, fPlus[k]));
            pL[kDim + k] = addScoreFast(pL[kDim + k], mixtureTerm(q.dSafeLogW, q.fGConst, fMinus[k]));
        }
    }
}

// Computes row i of the matrix: the divergence of state i from each of the
// first nN states. pOwn and pOther are scratch of nMix * kPoints and kPoints.
void computeRow(const SigmaTable& table, u32 i, u32 nN, float* pOwn, float* pOther, double* pRow)
{
    const u32 nMix = table.Mix();
    const SigmaMix* pA = table.State(i);
    // State i's own scores at its points do not depend on the other state.
    for (u32 m = 0; m < nMix; m++) scorePoints(pA[m], pA, nMix, pOwn + m * kPoints);
    for (u32 c = 0; c < nN; c++) {
        const SigmaMix* pB = table.State(c);
        double dTotal = 0;
        for (u32 m = 0; m < nMix; m++) {
            scorePoints(pA[m], pB, nMix, pOther);
            const float* pOwnM = pOwn + m * kPoints;
            double dSum = 0;
            for (u32 p = 0; p < kPoints; p++) dSum += static_cast<double>(pOwnM[p]) - static_cast<double>(pOther[p]);
            dTotal += dSum * pA[m].dWeight;
        }
        pRow[c] = dTotal / (2.0 * static_cast<double>(kDim));
    }
}

u32 threadCount(u32 nThreads, u32 nRows)
{
    if (nThreads == 0) nThreads = std::max(1u, std::thread::hardware_concurrency());
    return std::max(1u, std::min(nThreads, nRows));
}

// Rows iFirst..iEnd-1 into pOut on nThreads threads; the calling thread
// works too. Rows are handed out in order under a lock, so bProgress prints
// the progress lines in row order whatever the threads do.
bool computeRows(const FloatHMMSet* pSet, u32 nN, u32 iFirst, u32 iEnd, u32 nThreads, double* pOut, bool bProgress)
{
    try {
        const u32 nMix = pSet->states[0].nMixNum;
        const SigmaTable table(pSet, nN, nMix);
        std::mutex lock;
        u32 iNext = iFirst;
        std::atomic<bool> bFailed{false};
        auto work = [&]() {
            try {
                std::vector<float> own(static_cast<size_t>(nMix) * kPoints), other(kPoints);
                for (;;) {
                    u32 i;
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        if (iNext >= iEnd || bFailed) return;
                        i = iNext++;
                        if (bProgress) ConPrintf("\rCalDisBetweenState: %d/%d", static_cast<int>(i + 1), static_cast<int>(nN));
                    }
                    computeRow(table, i, nN, own.data(), other.data(), pOut + static_cast<size_t>(i - iFirst) * nN);
                }
            } catch (const std::bad_alloc&) {
                bFailed = true;
            }
        };
        std::vector<std::thread> threads;
        const u32 nWanted = threadCount(nThreads, iEnd - iFirst);
        for (u32 t = 1; t < nWanted; t++) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;   // fewer threads: the rows still get done
            }
        }
        work();
        for (std::thread& th : threads) th.join();
        return !bFailed;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool sameMixtureCounts(const FloatHMMSet* pSet, u32 nN)
{
    for (u32 s = 1; s < nN; s++)
        if (pSet->states[s].nMixNum != pSet->states[0].nMixNum) return false;
    return nN > 0 && pSet->states[0].nMixNum > 0;
}

void appendFixed4(std::string* pText, double v)
{
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    if (ec != std::errc()) p = buf + snprintf(buf, sizeof buf, "%.4f", v);
    pText->append(buf, p);
}

} // namespace

bool StateDistMatrixRows(const FloatHMMSet* pSet, u32 nN, u32 iFirst, u32 iEnd, u32 nThreads, std::span<double> pOut)
{
    if (nN > pSet->states.size() || iFirst > iEnd || iEnd > nN || pSet->nDim != kDim) return false;
    if (pOut.size() < static_cast<size_t>(iEnd - iFirst) * nN || !sameMixtureCounts(pSet, nN)) return false;
    if (iFirst == iEnd) return true;
    return computeRows(pSet, nN, iFirst, iEnd, nThreads, pOut.data(), false);
}

i32 CalDisBetweenState(FloatHMMSet* pSet, const char* szLogDir, const char* szName, u32 nClusters, u32 nThreads)
{
    u32 nN = 0;
    if (!CountClusteredStates(pSet, &nN)) return 0;
    // The clustering's first split makes two clusters and a cluster of one
    // state cannot be split: refuse other counts before the long matrix.
    if (nN < 2) {
        ConPrintf("Error:voice-tag clustering needs at least 2 ordinary states; the model has %u (its garbage, "
                  "silence and filler states are not clustered).\r\n",
                  nN);
        return 0;
    }
    if (nClusters < 2 || nClusters > nN) {
        ConPrintf("Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is %d; the voice-tag clustering makes 2 to %u clusters, %u "
                  "being the model's ordinary states (all but its garbage, silence and filler states).\r\n",
                  static_cast<i32>(nClusters), nN, nN);
        return 0;
    }
    if (pSet->nDim != kDim) {
        ConPrintf("Error:the state distances need %u-dimensional states; the model has %u.\r\n", kDim, pSet->nDim);
        return 0;
    }
    if (!sameMixtureCounts(pSet, nN)) {
        // The first pair that differs lies in the first row.
        ConPrintf("\rCalDisBetweenState: %d/%d", 1, static_cast<int>(nN));
        ConPrintf("Calculate Distance input error\n");
        ConPrintf("CalDisBetweenState failed! Cluster failed!\r\n");
        return 0;
    }
    const size_t nValues = static_cast<size_t>(nN) * nN;
    try {
        pSet->stateDist.assign(nValues, 0.0);
    } catch (const std::bad_alloc&) {
        ConPrintf("Error:malloc %zu size failed!\r\n", nValues * sizeof(double));
        return 0;
    }
    if (!computeRows(pSet, nN, 0, nN, nThreads, pSet->stateDist.data(), true)) {
        ConPrintf("\r\nError:out of memory while measuring the state distances.\r\n");
        return 0;
    }
    ConPrintf("\r\n");

    const std::string path = std::string(ModelLogDir(szLogDir)) + "/" + szName;
    try {
        platform::AtomicFile file(path);
        std::string text;
        text += "<Cluster> " + std::to_string(nClusters) + "\r\n";
        text += "<MinNumPerCluster> " + std::to_string(kStateDistMinNumPerCluster) + "\r\n";
        text += "<InterationTimes> " + std::to_string(kStateDistInterationTimes) + "\r\n";
        text += "<InputMatrix> " + std::to_string(nN) + "\r\n";
        for (u32 i = 0; i < nN; i++) {
            const double* pRow = pSet->stateDist.data() + static_cast<size_t>(i) * nN;
            for (u32 j = 0; j < nN; j++) {
                appendFixed4(&text, pRow[j]);
                text += ", ";
            }
            text += "\r\n";
            if (text.size() >= (size_t{1} << 20) || i + 1 == nN) {
                file.GetFile().Write(text.data(), text.size());
                text.clear();
            }
        }
        file.Commit();
    } catch (const std::exception&) {
        ConPrintf("Can't build %s!\n", path.c_str());
        return 0;
    }
    return -1;
}

void WriteClusterLog(const char* szLogDir, const FloatHMMSet* pSet, const StateClusterResult* pResult)
{
    const i32 n = pResult->nCluster;
    if (n < 1) return;
    auto name = [&](i32 nItem) { return pSet->states[static_cast<size_t>(nItem)].szName; };
    const std::string path = std::string(ModelLogDir(szLogDir)) + "/StateCluster" + std::to_string(n) + ".log";
    std::string text = AnsiFormat("/* nCluster=%d, nInterationTimes=%d, nMember=%d, nMinNumPerCls=%d */\r\n", n,
                                  pResult->nInterationTimes, pResult->nItem, pResult->nMinNumPerCluster);
    text += AnsiFormat("vqConst vqUInt16 g_pnClusterState[%d] = {\r\n", n);
    for (i32 c = 0; c < n; c++) text += AnsiFormat(" %d, /* %s */\r\n", pResult->centres[c], name(pResult->centres[c]));
    text += AnsiFormat("/* 各个聚类中心的成员，第一个表示成员个数 */\r\n");
    for (i32 c = 0; c < n; c++) {
        const std::vector<i32>& list = pResult->members[static_cast<size_t>(c)];
        text += AnsiFormat("类中心%d:%s\r\n", c, name(pResult->centres[c]));
        text += AnsiFormat("类成员数=%d, ", static_cast<int>(list.size()));
        for (i32 m : list) text += AnsiFormat("%s, ", name(m));
        text += "\r\n\r\n";
    }
    try {
        platform::AtomicFile file(path);
        file.GetFile().Write(text.data(), text.size());
        file.Commit();
    } catch (const std::exception&) {
        ConPrintf("Can't build %s!\n", path.c_str());
    }
}
