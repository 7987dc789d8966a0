// Training: front-end scaling, flat start, Viterbi re-estimation, the
// background state, the codebook with its masks, quantisation and the
// thresholds.

#include "tools/esrtrain/esrtrain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace esrtrain {

namespace {

constexpr double kLog2Pi = 1.8378770664093453;
constexpr double kTargetStd = 1500.0;  // feature units of one standard deviation over all frames
constexpr u32 kCbIterations = 8;
constexpr u32 kCbMaxFrames = 20000;
constexpr u32 kFitMaxFrames = 3000;
constexpr double kMaskNats = 32.0;     // a Gaussian is computed exactly near codewords within this many nats of its peak

using Vec = std::array<double, kDim>;

Vec toVec(const Frame& f)
{
    Vec v;
    for (u32 i = 0; i < kDim; ++i) v[i] = f[i];
    return v;
}

double gaussLogLik(const Gauss& g, const Vec& x)
{
    double s = std::log(g.weight);
    for (u32 i = 0; i < kDim; ++i) {
        const double d = x[i] - g.mean[i];
        s -= 0.5 * (kLog2Pi + std::log(g.var[i]) + d * d / g.var[i]);
    }
    return s;
}

double logAdd(double a, double b)
{
    if (a < b) std::swap(a, b);
    if (b == -std::numeric_limits<double>::infinity()) return a;
    return a + std::log1p(std::exp(b - a));
}

double stateLogLik(const State& s, const Vec& x)
{
    double r = -std::numeric_limits<double>::infinity();
    for (const Gauss& g : s.gauss) r = logAdd(r, gaussLogLik(g, x));
    return r;
}

// Sums for one Gaussian's estimate.
struct Acc {
    double n = 0;
    Vec sum{};
    Vec sq{};
    void Add(const Vec& x)
    {
        n += 1;
        for (u32 i = 0; i < kDim; ++i) {
            sum[i] += x[i];
            sq[i] += x[i] * x[i];
        }
    }
};

// The estimate of a's frames; variances no smaller than floorVar (and
// never below the smallest the precision table holds).
Gauss fromAcc(const Acc& a, const Gauss& fallback, const Vec* pFloorVar = nullptr)
{
    if (a.n < 1) return fallback;
    Gauss g;
    for (u32 i = 0; i < kDim; ++i) {
        g.mean[i] = a.sum[i] / a.n;
        const double v = a.sq[i] / a.n - g.mean[i] * g.mean[i];
        g.var[i] = std::max({v, kMinSigma * kMinSigma, pFloorVar != nullptr ? (*pFloorVar)[i] : 0.0});
    }
    return g;
}

// Per utterance: its vectors and its state sequence (silence, units, silence).
struct Utt {
    std::string name;
    std::string speaker;   // "" when not named
    std::vector<Vec> x;
    std::vector<u16> seq;
    std::vector<u32> seg;  // per frame: position in seq
};

// A first segmentation: speech where the energy term rises above the
// middle of its range; silence states share what lies before and after,
// the units' states share the speech, all in equal parts.
void uniformSegmentation(Utt& u)
{
    const size_t F = u.x.size(), S = u.seq.size();
    std::vector<double> e(F);
    for (size_t t = 0; t < F; ++t) e[t] = u.x[t][7];
    std::vector<double> sorted = e;
    std::sort(sorted.begin(), sorted.end());
    const double lo = sorted[F / 10], hi = sorted[F - 1 - F / 10];
    const double thr = lo + 0.5 * (hi - lo);
    size_t b = 0, end = F;
    while (b < F && e[b] <= thr) ++b;
    while (end > b && e[end - 1] <= thr) --end;
    const size_t nInner = S - 2 * kSilStates;
    // Room for every state: at least one frame each.
    b = std::clamp(b, size_t{kSilStates}, F - nInner - kSilStates);
    end = std::clamp(end, b + nInner, F - kSilStates);
    u.seg.assign(F, 0);
    auto split = [&](size_t from, size_t to, u32 firstPos, u32 nPos) {
        const size_t n = to - from;
        for (size_t t = from; t < to; ++t) u.seg[t] = firstPos + static_cast<u32>((t - from) * nPos / n);
    };
    split(0, b, 0, kSilStates);
    split(b, end, kSilStates, static_cast<u32>(nInner));
    split(end, F, static_cast<u32>(S - kSilStates), kSilStates);
}

// Viterbi alignment of u against the model's states; returns the best
// path's log-likelihood (transitions included) or -inf.
double align(const std::vector<State>& states, Utt& u)
{
    const size_t F = u.x.size(), S = u.seq.size();
    const double kNone = -std::numeric_limits<double>::infinity();
    if (F == 0 || S == 0) return kNone;
    std::vector<double> stay(S), leave(S);
    for (size_t j = 0; j < S; ++j) {
        stay[j] = std::log(states[u.seq[j]].selfProb);
        leave[j] = std::log(1.0 - states[u.seq[j]].selfProb);
    }
    std::vector<double> cur(S, kNone), next(S);
    std::vector<u8> back(F * S, 0);  // 1: came from the previous position
    // Per frame, each distinct state once.
    std::vector<double> ll(states.size());
    std::vector<u32> stamp(states.size(), 0);
    for (size_t t = 0; t < F; ++t) {
        auto score = [&](u16 s) {
            if (stamp[s] != t + 1) {
                ll[s] = stateLogLik(states[s], u.x[t]);
                stamp[s] = static_cast<u32>(t + 1);
            }
            return ll[s];
        };
        if (t == 0) {
            cur[0] = score(u.seq[0]);
            continue;
        }
        const size_t jMax = std::min(S - 1, t);
        const size_t jMin = S - 1 > (F - 1 - t) ? S - 1 - (F - 1 - t) : 0;
        std::fill(next.begin(), next.end(), kNone);
        for (size_t j = jMin; j <= jMax; ++j) {
            double best = cur[j] + stay[j];
            u8 from = 0;
            if (j > 0 && cur[j - 1] + leave[j - 1] > best) {
                best = cur[j - 1] + leave[j - 1];
                from = 1;
            }
            if (best == kNone) continue;
            next[j] = best + score(u.seq[j]);
            back[t * S + j] = from;
        }
        std::swap(cur, next);
    }
    const double total = cur[S - 1];
    if (total == kNone) return kNone;
    u.seg.assign(F, 0);
    size_t j = S - 1;
    for (size_t t = F - 1;; --t) {
        u.seg[t] = static_cast<u32>(j);
        if (t == 0) break;
        if (back[t * S + j] != 0) --j;
    }
    return total + leave[S - 1];
}

// New states from the segmentations: each frame of a state goes to the
// state's Gaussian that fits it best; a Gaussian's weight is its share of
// the frames. The staying probability comes from the frames per visit. A
// Gaussian that keeps fewer than kMinGaussFrames frames is dropped (a
// state keeps at least one).
constexpr double kMinGaussFrames = 8.0;

void reestimate(std::vector<State>& states, const std::vector<Utt>& utts, u32 nFirstTrained, const Vec& floorVar)
{
    std::vector<std::vector<Acc>> acc(states.size());
    for (size_t s = 0; s < states.size(); ++s) acc[s].resize(states[s].gauss.size());
    std::vector<double> visits(states.size(), 0), frames(states.size(), 0);
    for (const Utt& u : utts) {
        for (size_t t = 0; t < u.x.size(); ++t) {
            const u16 s = u.seq[u.seg[t]];
            size_t k = 0;
            if (states[s].gauss.size() > 1) {
                double best = -std::numeric_limits<double>::infinity();
                for (size_t j = 0; j < states[s].gauss.size(); ++j) {
                    const double ll = gaussLogLik(states[s].gauss[j], u.x[t]);
                    if (ll > best) {
                        best = ll;
                        k = j;
                    }
                }
            }
            acc[s][k].Add(u.x[t]);
            frames[s] += 1;
            if (t == 0 || u.seg[t] != u.seg[t - 1]) visits[s] += 1;
        }
    }
    for (u32 s = nFirstTrained; s < states.size(); ++s) {
        if (s == kBackground) continue;
        if (frames[s] < 1) continue;  // keeps its last estimate
        std::vector<Gauss> next;
        size_t nBest = 0;
        for (size_t k = 0; k < acc[s].size(); ++k) {
            if (acc[s][k].n > acc[s][nBest].n) nBest = k;
            if (acc[s].size() > 1 && acc[s][k].n < kMinGaussFrames) continue;
            Gauss g = fromAcc(acc[s][k], states[s].gauss[k], &floorVar);
            g.weight = acc[s][k].n / frames[s];
            next.push_back(g);
        }
        if (next.empty()) {
            next.push_back(fromAcc(acc[s][nBest], states[s].gauss[nBest], &floorVar));
            next.back().weight = 1.0;
        }
        double total = 0;
        for (const Gauss& g : next) total += g.weight;
        for (Gauss& g : next) g.weight /= total;
        states[s].gauss = std::move(next);
        const double stayP = 1.0 - visits[s] / frames[s];
        states[s].selfProb = std::clamp(stayP, 0.05, 0.95);
    }
}

// Splits the heaviest Gaussians of each trained state (the background
// keeps one) until it has nTarget: each becomes two of half its weight,
// their means a fifth of a standard deviation either side.
void splitGaussians(std::vector<State>& states, u32 nFirstTrained, u32 nTarget)
{
    for (u32 s = nFirstTrained; s < states.size(); ++s) {
        if (s == kBackground) continue;
        std::vector<Gauss>& gs = states[s].gauss;
        const size_t nSplit = std::min(gs.size(), static_cast<size_t>(nTarget) - std::min<size_t>(gs.size(), nTarget));
        std::vector<size_t> order(gs.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return gs[a].weight > gs[b].weight; });
        for (size_t i = 0; i < nSplit; ++i) {
            Gauss& g = gs[order[i]];
            g.weight *= 0.5;
            Gauss h = g;
            for (u32 d = 0; d < kDim; ++d) {
                const double delta = 0.2 * std::sqrt(g.var[d]);
                g.mean[d] -= delta;
                h.mean[d] += delta;
            }
            gs.push_back(h);
        }
    }
}

// ---- Quantisation.

u8 sigmaIndex(double sigma)
{
    const double k = 32.0 * std::log2(std::max(sigma, kMinSigma) / kMinSigma);
    return static_cast<u8>(std::clamp(std::lround(k), 0L, 255L));
}

i16 roundI16(double v) { return static_cast<i16>(std::clamp(std::lround(v), -32768L, 32767L)); }

// The search's precision distance, saturated as it saturates.
u64 precisionDistance(const std::array<u16, 256>& p, const Frame& x, const Frame& m, const std::array<u8, kDim>& idx)
{
    u64 d = 0;
    for (u32 i = 0; i < kDim; ++i) {
        const i64 r = (static_cast<i64>(p[idx[i]]) * (static_cast<i32>(x[i]) - m[i])) >> 16;
        d += static_cast<u64>(r * r);
    }
    return d;
}

u16 codewordScore(const Model& m, u32 c, const Frame& x)
{
    const u64 dP = precisionDistance(m.precision, x, m.cbMeans[c], m.cbIndex[c]);
    return static_cast<u16>(std::min<u64>(dP >> 8, 65535));
}

// Flat start, then Viterbi re-estimation of every state over utts (their
// segmentations are left as the last alignment made them): state 4 is the
// background, one Gaussian over every frame, and state 0 copies it.
std::vector<State> fitStates(std::vector<Utt>& utts, u32 nStates, const TrainOptions& o)
{
    Acc all;
    for (const Utt& u : utts)
        for (const Vec& x : u.x) all.Add(x);
    const Gauss global = fromAcc(all, Gauss{});
    Vec floorVar;
    for (u32 i = 0; i < kDim; ++i) floorVar[i] = o.varianceFloor * global.var[i];
    std::vector<State> states(nStates, State{});
    for (State& s : states) s.gauss.assign(1, global);
    states[kBackground].selfProb = 0.5;

    for (Utt& u : utts) uniformSegmentation(u);
    reestimate(states, utts, 1, floorVar);
    auto realign = [&] {
        for (Utt& u : utts) {
            Utt keep = u;
            if (align(states, u) == -std::numeric_limits<double>::infinity()) u = keep;
        }
        reestimate(states, utts, 1, floorVar);
    };
    for (u32 it = 0; it < o.iterations; ++it) realign();
    // More Gaussians per state, a split at a time, each followed by
    // re-estimation.
    for (u32 n = 2; n <= o.mixtures; n = std::min(2 * n, std::max(o.mixtures, n + 1))) {
        splitGaussians(states, 1, n);
        for (u32 it = 0; it < std::max<u32>(o.iterations, 1); ++it) realign();
        if (n == o.mixtures) break;
    }
    for (Utt& u : utts) (void)align(states, u);
    states[0] = states[kBackground];
    return states;
}

// The average Q13 score per frame of u's units above the background, as
// the search forms it: from the silence's exit to the last unit's exit,
// along u's segmentation; NaN when no frame lies there.
double averageScore(const std::vector<State>& states, const Utt& u)
{
    double sum = 0;
    u32 n = 0;
    for (size_t t = 0; t < u.x.size(); ++t) {
        const u32 j = u.seg[t];
        if (j < kSilStates || j >= u.seq.size() - kSilStates) continue;
        const State& s = states[u.seq[j]];
        sum += stateLogLik(s, u.x[t]) - stateLogLik(states[kBackground], u.x[t]);
        const bool bLast = t + 1 == u.x.size() || u.seg[t + 1] != j;
        sum += std::log(bLast ? 1.0 - s.selfProb : s.selfProb);
        ++n;
    }
    return n > 0 ? kQ13 * sum / n : std::numeric_limits<double>::quiet_NaN();
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t i = static_cast<size_t>(at);
    if (i + 1 >= v.size()) return v.back();
    return v[i] + (at - static_cast<double>(i)) * (v[i + 1] - v[i]);
}

} // namespace

bool ValidUnitName(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool Model::StatesOf(const std::vector<std::string>& unitSeq, std::vector<u16>* pStates) const
{
    pStates->clear();
    for (const std::string& name : unitSeq) {
        const auto it = std::lower_bound(units.begin(), units.end(), name);
        if (it == units.end() || *it != name) return false;
        const size_t u = static_cast<size_t>(it - units.begin());
        for (u32 k = 0; k < unitStates[u]; ++k) pStates->push_back(static_cast<u16>(unitFirst[u] + k));
    }
    return true;
}

u16 UnitState(const Model& m, const std::string& unit, u32 k)
{
    std::vector<u16> s;
    if (!m.StatesOf({unit}, &s) || k >= s.size()) return 0;
    return s[k];
}

double StateLogLik(const Model& m, u32 nState, const Frame& x) { return stateLogLik(m.states.at(nState), toVec(x)); }

double QuantisedLogLik(const Model& m, u32 nState, const Frame& x)
{
    double r = -std::numeric_limits<double>::infinity();
    for (const QGauss& g : m.qstates.at(nState).gauss) {
        double d = 0;
        for (u32 i = 0; i < kDim; ++i) {
            const double z = static_cast<double>(m.precision[g.index[i]]) * (x[i] - g.mean[i]) / 65536.0;
            d += z * z;
        }
        r = logAdd(r, (static_cast<double>(g.gconst) - d) / 32768.0);
    }
    return r;
}

bool ExactFor(const Model& m, u32 nState, u32 k, u32 c)
{
    const QGauss& g = m.qstates.at(nState).gauss.at(k);
    return ((g.mask[c >> 3] >> (c & 7)) & 1) != 0;
}

bool TrainModel(const std::vector<TrainItem>& items, const TrainOptions& o, Model* pModel, TrainReport* pReport,
                std::string* pError)
{
    Model& m = *pModel;
    m = Model{};
    *pReport = TrainReport{};
    m.nModelType = o.nModelType;
    m.maxActive = o.maxActive;
    m.tokenPool = o.tokenPool;
    m.groupPool = o.groupPool;
    // Units, sorted by name, and their states.
    for (const TrainItem& it : items)
        for (const std::string& u : it.units) {
            if (!ValidUnitName(u)) {
                *pError = it.name + ": bad unit name \"" + u + "\" (letters, digits and _ only)";
                return false;
            }
            m.units.push_back(u);
        }
    std::sort(m.units.begin(), m.units.end());
    m.units.erase(std::unique(m.units.begin(), m.units.end()), m.units.end());
    if (m.units.empty()) {
        *pError = "no units to train";
        return false;
    }
    for (const auto& [name, n] : o.unitStates)
        if (!std::binary_search(m.units.begin(), m.units.end(), name)) {
            *pError = "--states names the unit \"" + name + "\", which no training file has";
            return false;
        }
    u32 nNext = kFirstUnitState;
    for (const std::string& u : m.units) {
        const auto it = o.unitStates.find(u);
        const u32 n = it != o.unitStates.end() ? it->second : o.defaultStates;
        if (n < 1 || n > kMaxUnitStates) {
            *pError = "unit \"" + u + "\": " + std::to_string(n) + " states (1 to 16 allowed)";
            return false;
        }
        m.unitFirst.push_back(static_cast<u16>(nNext));
        m.unitStates.push_back(static_cast<u16>(n));
        nNext += n;
    }
    if (!(o.varianceFloor >= 0.0 && o.varianceFloor <= 1.0)) {
        *pError = "a variance floor of " + std::to_string(o.varianceFloor) + " (0 to 1 allowed)";
        return false;
    }
    if (o.mixtures < 1 || o.mixtures > kMaxMixtures) {
        *pError = std::to_string(o.mixtures) + " Gaussians per state (1 to 8 allowed)";
        return false;
    }
    // The state table numbers states and first Gaussians in 16 bits.
    if (static_cast<u64>(nNext) * o.mixtures > 0xFFFF) {
        *pError = std::to_string(nNext) + " states of up to " + std::to_string(o.mixtures) +
                  " Gaussians: more than the model file can number";
        return false;
    }
    const u32 nStates = nNext;

    // Front-end scaling: a first run with scales that keep every value in
    // range measures each dimension's spread; the final scales give every
    // dimension about the same spread in feature units.
    FrontSetup probe;
    probe.scales.fill(16384);
    probe.shifts = {24, 24, 24, 26, 26, 26};
    std::vector<Frame> feats;
    std::string why;
    {
        Acc all;
        for (const TrainItem& it : items) {
            if (!ExtractFeatures(probe, it.samples, &feats, nullptr, &why)) continue;
            for (const Frame& f : feats) all.Add(toVec(f));
        }
        if (all.n < 2) {
            *pError = "no training file holds speech the front end finds";
            return false;
        }
        std::array<double, kDim> f{};  // feature units per Q22 unit
        for (u32 i = 0; i < kDim; ++i) {
            const double mean = all.sum[i] / all.n;
            const double sd = std::sqrt(std::max(all.sq[i] / all.n - mean * mean, 1.0));
            const double q22 = sd * 2.0 * 65536.0;  // the probe scale halves, the probe shift divides by 2^16
            f[i] = kTargetStd / q22;
        }
        // Groups sharing one shift: cepstra, energy, their deltas.
        struct Group {
            u32 first, last, shift, base;
        };
        const Group groups[] = {{0, 6, 0, 8}, {7, 7, 3, 10}, {8, 14, 1, 8}, {15, 15, 4, 10}};
        for (const Group& g : groups) {
            double fMax = 0;
            for (u32 i = g.first; i <= g.last; ++i) fMax = std::max(fMax, f[i]);
            // scale = f * 2^(15 + shift - base) must stay below 32768.
            int extra = static_cast<int>(std::floor(std::log2(32767.0 / (fMax * 32768.0))));
            extra = std::clamp(extra, 0, 40);
            m.front.shifts[g.shift] = static_cast<u8>(g.base + extra);
            for (u32 i = g.first; i <= g.last; ++i) {
                const double s = f[i] * std::ldexp(1.0, 15 + extra);
                m.front.scales[i] = static_cast<i16>(std::clamp(std::lround(s), 1L, 32767L));
            }
        }
        m.front.shifts[2] = m.front.shifts[1];
        m.front.shifts[5] = m.front.shifts[4];
    }
    // The mean the front end starts from: the average of the training
    // utterances' own means (a first run from zero gives them).
    {
        std::array<i64, 8> sum{};
        i64 n = 0;
        std::array<i32, 8> mean{};
        for (const TrainItem& it : items) {
            if (!ExtractFeatures(m.front, it.samples, &feats, &mean, &why)) continue;
            for (u32 i = 0; i < 8; ++i) sum[i] += mean[i];
            ++n;
        }
        for (u32 i = 0; i < 8; ++i) m.front.cmnStart[i] = static_cast<i32>(sum[i] / std::max<i64>(n, 1));
    }

    // The utterances as the search will see them.
    std::vector<Utt> utts;
    for (const TrainItem& it : items) {
        Utt u;
        u.name = it.name;
        u.speaker = it.speaker;
        if (!ExtractFeatures(m.front, it.samples, &feats, nullptr, &why)) {
            pReport->skipped.push_back(it.name + ": " + why);
            continue;
        }
        for (u16 s = 1; s <= kSilStates; ++s) u.seq.push_back(s);
        std::vector<u16> inner;
        (void)m.StatesOf(it.units, &inner);
        u.seq.insert(u.seq.end(), inner.begin(), inner.end());
        for (u16 s = 1; s <= kSilStates; ++s) u.seq.push_back(s);
        if (feats.size() < u.seq.size()) {
            pReport->skipped.push_back(it.name + ": " + std::to_string(feats.size()) + " frames, fewer than its " +
                                       std::to_string(u.seq.size()) + " states");
            continue;
        }
        for (const Frame& f : feats) u.x.push_back(toVec(f));
        utts.push_back(std::move(u));
    }
    if (utts.empty()) {
        *pError = "no training file can be used";
        for (const std::string& s : pReport->skipped) *pError += "\n  " + s;
        return false;
    }

    m.states = fitStates(utts, nStates, o);
    pReport->nFiles = static_cast<u32>(utts.size());
    for (const Utt& u : utts) pReport->nFrames += static_cast<u32>(u.x.size());
    for (const Utt& u : utts)
        if (const double a = averageScore(m.states, u); !std::isnan(a)) pReport->averages.push_back(a);
    Acc allFrames;
    for (const Utt& u : utts)
        for (const Vec& x : u.x) allFrames.Add(x);
    const Gauss global = fromAcc(allFrames, Gauss{});

    // The scores the thresholds come from: with speakers named, those of
    // renditions that the scoring model never trained on (each fold of
    // speakers scored by a model trained on the others), else the training
    // renditions' own.
    {
        std::vector<std::string> speakers;
        for (const Utt& u : utts) speakers.push_back(u.speaker);
        std::sort(speakers.begin(), speakers.end());
        speakers.erase(std::unique(speakers.begin(), speakers.end()), speakers.end());
        speakers.erase(std::remove(speakers.begin(), speakers.end(), std::string()), speakers.end());
        const u32 nFolds = static_cast<u32>(std::min<size_t>(o.folds, speakers.size()));
        if (nFolds >= 2) {
            pReport->nFolds = nFolds;
            pReport->nSpeakers = static_cast<u32>(speakers.size());
            for (u32 k = 0; k < nFolds; ++k) {
                // Speaker i (sorted by name) is held out in fold i mod nFolds.
                auto heldOut = [&](const Utt& u) {
                    const auto at = std::lower_bound(speakers.begin(), speakers.end(), u.speaker);
                    return !u.speaker.empty() && static_cast<u32>((at - speakers.begin()) % nFolds) == k;
                };
                std::vector<Utt> rest;
                for (const Utt& u : utts)
                    if (!heldOut(u)) rest.push_back(u);
                if (rest.empty()) continue;
                const std::vector<State> foldStates = fitStates(rest, nStates, o);
                for (const Utt& u : utts) {
                    if (!heldOut(u)) continue;
                    Utt v = u;
                    uniformSegmentation(v);
                    if (align(foldStates, v) == -std::numeric_limits<double>::infinity()) continue;
                    if (const double a = averageScore(foldStates, v); !std::isnan(a)) pReport->heldOut.push_back(a);
                }
            }
        }
    }

    // ---- Quantisation.
    for (u32 k = 0; k < 256; ++k) {
        const double sigma = kMinSigma * std::exp2(k / 32.0);
        m.precision[k] = static_cast<u16>(std::min(65535L, std::lround(8388608.0 / sigma)));
    }
    for (u32 i = 0; i < kDim; ++i)
        m.weights[i] = static_cast<u16>(std::clamp(std::lround(8388608.0 / std::sqrt(global.var[i])), 1L, 65535L));

    // Codebook: k-means under the search's weighted distance over (a
    // sample of) all frames, started from frames spread over the set.
    std::vector<Frame> pool;
    {
        size_t total = 0;
        for (const Utt& u : utts) total += u.x.size();
        const size_t step = std::max<size_t>(1, (total + kCbMaxFrames - 1) / kCbMaxFrames);
        size_t k = 0;
        for (const Utt& u : utts)
            for (const Vec& x : u.x)
                if (k++ % step == 0) {
                    Frame f;
                    for (u32 i = 0; i < kDim; ++i) f[i] = roundI16(x[i]);
                    pool.push_back(f);
                }
    }
    for (u32 c = 0; c < kCodebook; ++c) m.cbMeans[c] = pool[c * pool.size() / kCodebook];
    std::vector<u32> owner(pool.size(), 0);
    for (u32 iter = 0; iter <= kCbIterations; ++iter) {
        for (size_t n = 0; n < pool.size(); ++n) owner[n] = NearestEntry(m, pool[n]);
        if (iter == kCbIterations) break;
        std::vector<Acc> acc(kCodebook);
        for (size_t n = 0; n < pool.size(); ++n) acc[owner[n]].Add(toVec(pool[n]));
        for (u32 c = 0; c < kCodebook; ++c)
            if (acc[c].n >= 1)
                for (u32 i = 0; i < kDim; ++i) m.cbMeans[c][i] = roundI16(acc[c].sum[i] / acc[c].n);
    }
    {
        std::vector<Acc> acc(kCodebook);
        for (size_t n = 0; n < pool.size(); ++n) acc[owner[n]].Add(toVec(pool[n]));
        for (u32 c = 0; c < kCodebook; ++c) {
            const Gauss g = fromAcc(acc[c], global);
            for (u32 i = 0; i < kDim; ++i) m.cbIndex[c][i] = sigmaIndex(std::sqrt(g.var[i]));
        }
    }

    // States and Gaussians as the file holds them.
    m.qstates.assign(nStates, QState{});
    for (u32 s = 0; s < nStates; ++s) {
        const State& st = m.states[s];
        QState& q = m.qstates[s];
        q.selfCost = static_cast<u16>(std::clamp(std::lround(-kQ13 * std::log(st.selfProb)), 0L, 65535L));
        q.exitCost = static_cast<u16>(std::clamp(std::lround(-kQ13 * std::log(1.0 - st.selfProb)), 0L, 65535L));
        for (const Gauss& g : st.gauss) {
            QGauss qg;
            double c = std::log(g.weight);
            for (u32 i = 0; i < kDim; ++i) {
                qg.mean[i] = roundI16(g.mean[i]);
                qg.index[i] = sigmaIndex(std::sqrt(g.var[i]));
                const double sigma = 8388608.0 / m.precision[qg.index[i]];
                c -= std::log(sigma) + 0.5 * kLog2Pi;
            }
            qg.gconst = static_cast<i32>(std::clamp(std::llround(32768.0 * c), -0x7FFFFFFFLL, 0x7FFFFFFFLL));
            qg.entry = static_cast<u16>(NearestEntry(m, qg.mean));
            q.gauss.push_back(qg);
        }
    }
    // Masks: a Gaussian is computed exactly when the frame's nearest
    // codeword lies near it (within kMaskNats of its peak), when it is its
    // own nearest codeword, and for every codeword that training frames of
    // its state had.
    for (u32 s = 0; s < nStates; ++s)
        for (QGauss& g : m.qstates[s].gauss) {
            g.mask.fill(0);
            for (u32 c = 0; c < kCodebook; ++c) {
                double z2 = 0;
                for (u32 i = 0; i < kDim; ++i) {
                    const double z = (m.cbMeans[c][i] - g.mean[i]) * m.precision[g.index[i]] / 8388608.0;
                    z2 += z * z;
                }
                if (0.5 * z2 <= kMaskNats || c == g.entry) g.mask[c >> 3] |= static_cast<u8>(1u << (c & 7));
            }
        }
    for (const Utt& u : utts)
        for (size_t t = 0; t < u.x.size(); ++t) {
            Frame f;
            for (u32 i = 0; i < kDim; ++i) f[i] = roundI16(u.x[t][i]);
            const u32 c = NearestEntry(m, f);
            for (u16 s : {u.seq[u.seg[t]], kBackground, u16{0}})
                for (QGauss& g : m.qstates[s].gauss) g.mask[c >> 3] |= static_cast<u8>(1u << (c & 7));
        }
    // The approximation of an unmarked Gaussian: its distance d fitted
    // as weight x (score of its codeword) + offset over a sample of frames.
    {
        const size_t step = std::max<size_t>(1, pool.size() / kFitMaxFrames);
        for (u32 s = 0; s < nStates; ++s)
            for (QGauss& g : m.qstates[s].gauss) {
                double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
                for (size_t k = 0; k < pool.size(); k += step) {
                    const double x = codewordScore(m, g.entry, pool[k]);
                    const double y = static_cast<double>(
                        std::min<u64>(precisionDistance(m.precision, pool[k], g.mean, g.index), 1ull << 40));
                    n += 1;
                    sx += x;
                    sy += y;
                    sxx += x * x;
                    sxy += x * y;
                }
                const double den = n * sxx - sx * sx;
                double w = den > 0 ? (n * sxy - sx * sy) / den : 256.0;
                w = std::clamp(w, 0.0, 32767.0);
                const double off = n > 0 ? (sy - w * sx) / n : 0.0;
                g.weight = static_cast<i16>(std::lround(w));
                g.offset = static_cast<u32>(std::clamp(off, 0.0, 4294967295.0));
            }
    }

    // Thresholds from the training renditions' own scores: T0 the best
    // file, T1 the median, T2 the worst; below the worst, T3 (the default
    // rejection) and T4 leave room for renditions a little worse than any
    // trained. From held-out scores: the 50th, 30th, 20th, 10th and 3rd
    // percentiles, so that sensitivity 4 (T3) lets through about nine in ten
    // renditions by speakers never heard, and sensitivity 3 (T2) eight in
    // ten (the levels chosen by leaving training voices out of the speech
    // tier's data: tools/speech_lovo.sh).
    double T[5];
    if (pReport->heldOut.empty()) {
        const std::vector<double>& a = pReport->averages;
        const double best = percentile(a, 1.0), median = percentile(a, 0.5), worst = percentile(a, 0.0);
        const double spread = std::max(median - worst, 0.25 * kQ13);
        const double own[5] = {best, median, worst, worst - 0.5 * spread, worst - 1.5 * spread};
        std::copy(own, own + 5, T);
    } else {
        const double q[5] = {0.5, 0.3, 0.2, 0.1, 0.03};
        for (u32 i = 0; i < 5; ++i) T[i] = percentile(pReport->heldOut, q[i]);
    }
    for (u32 i = 0; i < 5; ++i) {
        i64 v = std::llround(T[i]);
        if (i > 0) v = std::min<i64>(v, static_cast<i64>(m.thresholds[i - 1]) - 1);
        m.thresholds[i] = static_cast<i32>(std::clamp<i64>(v, -0x7FFFFFFF, 0x7FFFFFFF));
    }
    return true;
}

} // namespace esrtrain
