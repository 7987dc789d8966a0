/*
 * Trains one decision tree per letter that picks the letter's output, up to two phones, from its
 * context, and encodes each tree as bytes. TrainLts first has every word aligned letter by letter,
 * then walks each aligned word from left to right, turning its letters into samples whose features
 * include the outputs so far. GrowTree takes one letter's samples through growing, pruning to a
 * byte limit, setting leaf values and encoding, in that order. Growing, pruning and encoding work
 * on one vector of nodes linked by index, with the root at 0. Subtree sizes must be measured after
 * the last change to the tree and before it is emitted, since jump targets are computed from them.
 */
#include "tools/engen/ltstrain.h"

#include "vqttsfront/tts/engine/kt-pe/lts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>
#include <stdexcept>

namespace engen {

// One entry per attribute: each feature value must be below its entry, because it picks a row of
// the count table and a bit of a u64 subset. No entry may therefore exceed 64.
static const std::vector<u32> kLetterValueCounts = {27, 27, 27, 27, 27, 27, 27, 27, 49, 49, 49, 49};
static constexpr int kEmIterations = 5;

// The phones an output writes (a silent output writes none).
static u32 outputPhones(u16 nOutput, u8* a)
{
    u32 n = 0;
    // The low byte holds the first phone or kLtsSilent, the high byte a second phone or 0 for
    // none. The caller's array needs room for two.
    if ((nOutput & 0xFF) != kLtsSilent) a[n++] = static_cast<u8>(nOutput & 0xFF);
    if ((nOutput >> 8) != 0) a[n++] = static_cast<u8>(nOutput >> 8);
    return n;
}

// Finds the most probable outputs, one per letter, that together write exactly the word's phones,
// by dynamic programming over letters and phones. The result holds indexes into each letter's
// output table. It is empty when no sequence of outputs fits, which callers take as "not aligned".
// The text must be letters a-z, since each letter indexes the tables.
std::vector<u8> AlignWord(const LtsWord& w, const std::vector<std::vector<double>>& aProbs)
{
    const size_t n = w.text.size(), m = w.phones.size();
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    // score[at(i, j)] is the best log probability of the first i letters writing the first j
    // phones, and choice is the output letter i - 1 used to get there. With 2 letters and 3 phones
    // the grid is 3 by 4 and at(1, 2) is 6.
    std::vector<double> score((n + 1) * (m + 1), kNone);
    std::vector<u8> choice((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) { return i * (m + 1) + j; };
    score[at(0, 0)] = 0;
    for (size_t i = 0; i < n; i++) {
        const u32 letter = static_cast<u32>(w.text[i] - 'a');
        const LtsOutputTable& t = LtsOutputTables[letter];
        for (size_t j = 0; j <= m; j++) {
            if (score[at(i, j)] == kNone) continue;
            for (u32 k = 0; k < t.nCount; k++) {
                u8 ph[2];
                const u32 len = outputPhones(t.aOutputs[k], ph);
                if (j + len > m) continue;
                bool bOk = true;
                for (u32 q = 0; q < len && bOk; q++) bOk = w.phones[j + q] == ph[q];
                if (!bOk) continue;
                const double s = score[at(i, j)] + std::log(aProbs[letter][k]);
                // The strict comparison keeps the earlier table entry on ties, so the alignment is
                // the same from run to run.
                if (s > score[at(i + 1, j + len)]) {
                    score[at(i + 1, j + len)] = s;
                    choice[at(i + 1, j + len)] = static_cast<u8>(k);
                }
            }
        }
    }
    if (score[at(n, m)] == kNone) return {};
    std::vector<u8> out(n);
    size_t j = m;
    // Walks back from the full word: the choice stored for letter i at phone count j says how many
    // phones it wrote, and taking those off j gives the cell where the letter before it ended.
    for (size_t i = n; i-- > 0;) {
        const u32 letter = static_cast<u32>(w.text[i] - 'a');
        out[i] = choice[at(i + 1, j)];
        u8 ph[2];
        j -= outputPhones(LtsOutputTables[letter].aOutputs[out[i]], ph);
    }
    return out;
}

namespace {

// A node of a tree being grown. An internal node sends samples whose
// attribute value is in the subset to yes, the rest to no.
struct Node {
    int nAttr = -1;        // -1: a leaf
    u64 nSubset = 0;       // bit v: value v goes to yes
    // Indexes into the node vector. They stay set when pruning turns the node into a leaf, so test
    // nAttr before following them.
    int yes = -1, no = -1;
    u8 nClass = 0;         // the majority class
    // Filled in only after pruning. It must stay below 32, since the encoder puts it in the low
    // five bits of a byte.
    u8 nLeaf = 0;          // the class a leaf gives (the majority class, or a score)
    u32 nErrorsAsLeaf = 0; // samples not of the majority class
    u32 nSamples = 0;
    int parent = -1;
};

// Entropy in bits of a class distribution: counts 3 and 1 of 4 give about 0.81. Zero counts are
// skipped because their logarithm is minus infinity and would make the sum NaN.
double entropy(const u32* counts, u32 nClasses, u32 nTotal)
{
    if (nTotal == 0) return 0;
    double h = 0;
    for (u32 c = 0; c < nClasses; c++)
        if (counts[c] != 0) {
            const double p = static_cast<double>(counts[c]) / nTotal;
            h -= p * std::log2(p);
        }
    return h;
}

struct Grower {
    const std::vector<LtsSample>& samples;
    u32 nClasses;
    const std::vector<u32>& valueCounts;
    std::vector<Node> nodes;

    // Information gain of sending the values in subset to yes, given the
    // value-by-class counts of a node.
    double gain(const std::vector<u32>& cnt, const std::vector<u32>& total, u64 subset, u32 nValues, u32 n,
                double hParent) const
    {
        std::vector<u32> yes(nClasses, 0);
        u32 nYes = 0;
        for (u32 v = 0; v < nValues; v++)
            if (subset >> v & 1)
                for (u32 c = 0; c < nClasses; c++) yes[c] += cnt[v * nClasses + c], nYes += cnt[v * nClasses + c];
        // A subset that leaves one side empty splits nothing, and returning here also avoids
        // weighing an empty side.
        if (nYes == 0 || nYes == n) return 0;
        std::vector<u32> no(nClasses);
        for (u32 c = 0; c < nClasses; c++) no[c] = total[c] - yes[c];
        return hParent - (nYes * entropy(yes.data(), nClasses, nYes) + (n - nYes) * entropy(no.data(), nClasses, n - nYes)) / n;
    }

    // Grows the subtree for the samples idx[b, e) and returns its node index. It reorders that
    // range in place and gives each child one part of it. A node stays a leaf when its samples are
    // all of one class or no single attribute gives a gain.
    int grow(std::vector<u32>& idx, size_t b, size_t e, int parent)
    {
        const int id = static_cast<int>(nodes.size());
        nodes.push_back({});
        const u32 n = static_cast<u32>(e - b);
        std::vector<u32> total(nClasses, 0);
        for (size_t i = b; i < e; i++) total[samples[idx[i]].nClass]++;
        const u32 best = static_cast<u32>(std::max_element(total.begin(), total.end()) - total.begin());
        nodes[id].nClass = static_cast<u8>(best);
        nodes[id].nErrorsAsLeaf = n - total[best];
        nodes[id].nSamples = n;
        nodes[id].parent = parent;
        if (total[best] == n) return id;
        const double hParent = entropy(total.data(), nClasses, n);

        // The small threshold keeps rounding noise from counting as a gain and causing a useless
        // split.
        double bestGain = 1e-9;
        int bestAttr = -1;
        u64 bestSubset = 0;
        std::vector<u32> cnt;
        for (u32 a = 0; a < valueCounts.size(); a++) {
            const u32 nValues = valueCounts[a];
            cnt.assign(nValues * nClasses, 0);
            // One row of nClasses counters per attribute value.
            for (size_t i = b; i < e; i++) cnt[samples[idx[i]].features[a] * nClasses + samples[idx[i]].nClass]++;
            std::vector<u32> present;
            for (u32 v = 0; v < nValues; v++) {
                u32 s = 0;
                for (u32 c = 0; c < nClasses; c++) s += cnt[v * nClasses + c];
                if (s != 0) present.push_back(v);
            }
            if (present.size() < 2) continue;
            // Greedy subset: start from nothing, add the value that raises
            // the gain most, while it rises.
            u64 subset = 0;
            double g = 0;
            // Each pass adds one value, so the loop ends. Adding the last present value would drop
            // the gain to 0, so the chosen subset leaves samples on both sides.
            for (;;) {
                double gBest = g;
                u32 vBest = 0;
                bool bFound = false;
                for (u32 v : present) {
                    if (subset >> v & 1) continue;
                    const double gv = gain(cnt, total, subset | 1ull << v, nValues, n, hParent);
                    if (gv > gBest + 1e-12) gBest = gv, vBest = v, bFound = true;
                }
                if (!bFound) break;
                subset |= 1ull << vBest;
                g = gBest;
            }
            if (g > bestGain) bestGain = g, bestAttr = static_cast<int>(a), bestSubset = subset;
        }
        if (bestAttr < 0) return id;
        // The yes samples move to the front and m marks the border. Both parts are non-empty
        // because the gain was positive, so the recursion always works on smaller ranges.
        const auto mid = std::stable_partition(idx.begin() + b, idx.begin() + e, [&](u32 i) {
            return (bestSubset >> samples[i].features[bestAttr] & 1) != 0;
        });
        const size_t m = static_cast<size_t>(mid - idx.begin());
        nodes[id].nAttr = bestAttr;
        nodes[id].nSubset = bestSubset;
        // The recursive call appends to nodes and may move the vector, so node id is reached by
        // index again afterwards; a reference held across the call could dangle.
        const int y = grow(idx, b, m, id);
        nodes[id].yes = y;
        const int no = grow(idx, m, e, id);
        nodes[id].no = no;
        return id;
    }
};

u32 popcount(u64 v) { return static_cast<u32>(__builtin_popcountll(v)); }

// The byte-coded form of a grown tree.
struct Encoder {
    const std::vector<Node>& nodes;
    const std::vector<u32>& valueCounts;
    std::vector<u32> size;  // encoded bytes of each subtree

    bool leaf(int i) const { return nodes[i].nAttr < 0; }

    // The test of an internal node: the values in yes, as a value list
    // (1-3 values) or a subset bitmap. When the complement is the shorter
    // list the branches swap.
    struct Test {
        bool bList;
        u64 values;   // the values the encoded test holds for
        bool bSwap;   // the encoded test holds for the "no" branch
    };
    // Values that no sample of the node had are not in nSubset, so they count as no. With 27
    // values of which 25 go to yes, the test becomes a list of the other 2 with the branches
    // swapped. A count of 64 needs its own mask because shifting a u64 by 64 is undefined.
    Test test(int i) const
    {
        const u32 nValues = valueCounts[nodes[i].nAttr];
        const u64 all = (nValues == 64 ? ~0ull : (1ull << nValues) - 1);
        const u64 yes = nodes[i].nSubset, no = all & ~yes;
        if (popcount(yes) <= 3) return {true, yes, false};
        if (popcount(no) <= 3) return {true, no, true};
        return {false, yes, false};
    }
    // One bit per value, rounded up to whole bytes: 27 values take 4 bytes, 49 take 7.
    static u32 bitmapBytes(u32 nValues) { return ((nValues - 1) >> 3) + 1; }

    // The branch taken when the encoded test holds, and the other.
    void branches(int i, const Test& t, int* pHolds, int* pFails) const
    {
        *pHolds = t.bSwap ? nodes[i].no : nodes[i].yes;
        *pFails = t.bSwap ? nodes[i].yes : nodes[i].no;
    }

    // How node i is laid out: which branch goes by reference (a leaf byte
    // or a jump) and which follows inline.
    struct Layout {
        Test t;
        int ref;       // the branch by reference
        int inl;       // the branch that follows
        bool bOnFail;  // value list whose leaf reference is taken when the test fails (0xE0 byte)
        bool bJump;
    };
    // Prefers to put a leaf by reference, which takes one byte, and falls back to a two-byte jump
    // when both branches are internal. measure and emit both call this, so sizes and bytes agree
    // as long as the tree does not change between them.
    Layout layout(int i) const
    {
        Layout l{test(i), -1, -1, false, false};
        int holds, fails;
        branches(i, l.t, &holds, &fails);
        if (leaf(holds)) {
            l.ref = holds, l.inl = fails;
        } else if (leaf(fails)) {
            if (l.t.bList) {
                l.ref = fails, l.inl = holds, l.bOnFail = true;
            } else {
                // A subset can be complemented: test the other values.
                const u32 nValues = valueCounts[nodes[i].nAttr];
                const u64 all = (nValues == 64 ? ~0ull : (1ull << nValues) - 1);
                // The bitmap has a fixed length, so complementing it costs no bytes. A value list
                // could grow instead, which is why lists use bOnFail.
                l.t.values = all & ~l.t.values;
                l.t.bSwap = !l.t.bSwap;
                l.ref = fails, l.inl = holds;
            }
        } else {
            l.ref = holds, l.inl = fails, l.bJump = true;
        }
        return l;
    }

    // Records the encoded size of the subtree at i. A split on a list of 2 values with two leaves
    // takes 1 + 2 + 1 + 1 = 5 bytes: attribute byte, values, leaf reference, inline leaf.
    u32 measure(int i)
    {
        if (leaf(i)) return size[i] = 1;
        const Layout l = layout(i);
        const u32 nTest = l.t.bList ? popcount(l.t.values) : bitmapBytes(valueCounts[nodes[i].nAttr]);
        u32 s = 1 + nTest + (l.bJump ? 2 : 1) + measure(l.inl);
        if (l.bJump) s += measure(l.ref);
        return size[i] = s;
    }

    void emit(int i, std::vector<u8>* out) const
    {
        const Node& nd = nodes[i];
        if (leaf(i)) {
            out->push_back(static_cast<u8>(0xE0 | nd.nLeaf));
            return;
        }
        const Layout l = layout(i);
        const u32 a = static_cast<u32>(nd.nAttr);
        if (l.t.bList) {
            // The list length sits above the attribute in one byte: 2 values of attribute 8 give
            // 0x48. Attributes must be below 32 to leave those bits alone.
            out->push_back(static_cast<u8>(popcount(l.t.values) << 5 | a));
            for (u32 v = 0; v < 64; v++)
                if (l.t.values >> v & 1) out->push_back(static_cast<u8>(v));
        } else {
            out->push_back(static_cast<u8>(0x80 | a));
            const u32 nBytes = bitmapBytes(valueCounts[a]);
            for (u32 k = 0; k < nBytes; k++) out->push_back(static_cast<u8>(l.t.values >> (8 * k)));
        }
        if (l.bJump) {
            // The target is an offset from the start of the whole stream, header included, and
            // skips the two jump bytes and the inline branch. At offset 100 with 40 inline bytes
            // it is 142.
            const size_t target = out->size() + 2 + size[l.inl];
            // The high byte comes first and must stay below 0xC0, as bytes from 0xC0 up in this
            // place are leaf references.
            if (target >= 0xC000) throw std::runtime_error("tree jump past 0xC000");
            out->push_back(static_cast<u8>(target >> 8));
            out->push_back(static_cast<u8>(target));
            emit(l.inl, out);
            emit(l.ref, out);
        } else {
            out->push_back(static_cast<u8>((l.bOnFail ? 0xE0 : 0xC0) | nodes[l.ref].nLeaf));
            emit(l.inl, out);
        }
    }
};

// Classifies a sample with the in-memory tree.
u8 classify(const std::vector<Node>& nodes, const LtsSample& s)
{
    int i = 0;
    while (nodes[i].nAttr >= 0) i = (nodes[i].nSubset >> s.features[nodes[i].nAttr] & 1) ? nodes[i].yes : nodes[i].no;
    return nodes[i].nLeaf;
}


// Turns splits whose children are both leaves into leaves, those that cost
// the fewest training errors first, until the tree encodes in fewer than
// nLimit bytes. Splits that gain nothing on the training data go first.
void prune(std::vector<Node>& nodes, const std::vector<u32>& valueCounts, size_t nLimit, size_t nHeader)
{
    auto bothLeaves = [&](int i) { return nodes[i].nAttr >= 0 && nodes[nodes[i].yes].nAttr < 0 && nodes[nodes[i].no].nAttr < 0; };
    // The training errors added by collapsing node i: 3 errors as a leaf against 1 in each child
    // cost 1. It cannot go below zero, because each child's majority is at least as large as its
    // share of the parent's majority class.
    auto cost = [&](int i) { return nodes[i].nErrorsAsLeaf - nodes[nodes[i].yes].nErrorsAsLeaf - nodes[nodes[i].no].nErrorsAsLeaf; };
    using Item = std::pair<std::pair<u32, int>, int>;  // ((cost, -samples... ), node)
    // std::greater puts the cheapest split on top, and the lower node index on ties.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (int i = 0; i < static_cast<int>(nodes.size()); i++)
        if (bothLeaves(i)) q.push({{cost(i), i}, i});
    Encoder enc{nodes, valueCounts, std::vector<u32>(nodes.size())};
    size_t nSize = nHeader + enc.measure(0);
    size_t nCheck = 0;
    while (!q.empty()) {
        const auto [key, i] = q.top();
        // Splits that cost no errors are collapsed even when the tree already fits; costly ones go
        // only while it is too large. The size is measured again below whenever the next split has
        // a cost, so this test sees a current value.
        if (key.first > 0 && nSize < nLimit) break;
        q.pop();
        if (!bothLeaves(i)) continue;
        nodes[i].nAttr = -1;
        // Collapsing a node may leave its parent with two leaves, which makes the parent a
        // candidate in turn.
        const int p = nodes[i].parent;
        if (p >= 0 && bothLeaves(p)) q.push({{cost(p), p}, p});
        // Re-measure now and then; pruning only shrinks the tree.
        if (++nCheck % 64 == 0 || q.empty() || q.top().first.first > 0) nSize = nHeader + enc.measure(0);
    }
    nSize = nHeader + enc.measure(0);
    while (nSize >= nLimit) {  // never expected: prune whatever is left bottom-up
        bool bDone = false;
        for (int i = static_cast<int>(nodes.size()); i-- > 0 && !bDone;)
            if (bothLeaves(i)) nodes[i].nAttr = -1, bDone = true;
        if (!bDone) break;
        nSize = nHeader + enc.measure(0);
    }
}

}  // namespace

// Each round aligns all words with the current probabilities, then sets each output's probability
// to its share of the letter's uses. Words that fail to align add nothing. The alignments returned
// come from the last round's start, before its final update.
std::vector<std::vector<u8>> AlignWords(const std::vector<LtsWord>& words)
{
    // EM over the output probabilities, starting uniform.
    std::vector<std::vector<double>> probs(26);
    for (u32 l = 0; l < 26; l++) probs[l].assign(LtsOutputTables[l].nCount, 1.0 / LtsOutputTables[l].nCount);
    std::vector<std::vector<u8>> align(words.size());
    for (int it = 0; it < kEmIterations; it++) {
        std::vector<std::vector<double>> counts(26);
        // Without the 0.1 an output unused in one round would get probability 0 and could never be
        // chosen again. With two outputs used 9 and 0 times, the shares become 9.1 / 9.2 and 0.1 /
        // 9.2.
        for (u32 l = 0; l < 26; l++) counts[l].assign(LtsOutputTables[l].nCount, 0.1);  // smoothing
        for (size_t w = 0; w < words.size(); w++) {
            align[w] = AlignWord(words[w], probs);
            for (size_t i = 0; i < align[w].size(); i++) counts[words[w].text[i] - 'a'][align[w][i]] += 1;
        }
        for (u32 l = 0; l < 26; l++) {
            const double s = std::accumulate(counts[l].begin(), counts[l].end(), 0.0);
            for (auto& c : counts[l]) c /= s;
            probs[l] = counts[l];
        }
    }
    return align;
}

// Builds the tree from pTree->samples, which the caller must have filled, and replaces its bytes,
// predictions and node count. The encoded tree, header included, must be shorter than nLimit. With
// bScoreLeaves the classes are taken as 0 and 1, and a leaf gives the share of class 1 instead of
// a class.
void GrowTree(LtsTree* pTree, u32 nClasses, const std::vector<u32>& valueCounts, size_t nLimit, bool bScoreLeaves)
{
    LtsTree& tree = *pTree;
    Grower g{tree.samples, nClasses, valueCounts, {}};
    std::vector<u32> idx(tree.samples.size());
    std::iota(idx.begin(), idx.end(), 0u);
    if (idx.empty()) {
        // Without samples the tree is a single leaf giving class 0.
        g.nodes.push_back({});
    } else {
        (void)g.grow(idx, 0, idx.size(), -1);
    }
    // Two u32s and one per attribute: 56 bytes for 12 attributes.
    const size_t nHeader = 8 + 4 * valueCounts.size();
    prune(g.nodes, valueCounts, nLimit, nHeader);
    for (Node& n : g.nodes) {
        n.nLeaf = n.nClass;
        if (bScoreLeaves && n.nSamples != 0) {
            // Samples of class 1, whichever class is the majority. The next line scales them to
            // 0-31 with rounding: 3 of 4 give (93 + 2) / 4 = 23.
            const u32 nYes = n.nClass == 1 ? n.nSamples - n.nErrorsAsLeaf : n.nErrorsAsLeaf;
            n.nLeaf = static_cast<u8>((31u * nYes + n.nSamples / 2) / n.nSamples);
        }
    }
    Encoder enc{g.nodes, valueCounts, std::vector<u32>(g.nodes.size())};
    (void)enc.measure(0);
    std::vector<u8>& b = tree.bytes;
    b.clear();
    auto u32le = [&](u32 v) {
        for (int i = 0; i < 4; i++) b.push_back(static_cast<u8>(v >> (8 * i)));
    };
    u32le(0);  // leaves carry no second byte
    u32le(static_cast<u32>(valueCounts.size()));
    for (u32 v : valueCounts) u32le(v);
    enc.emit(0, &b);
    if (b.size() >= nLimit) throw std::runtime_error("tree too large");
    tree.predicted.clear();
    tree.predicted.reserve(tree.samples.size());
    // predicted runs parallel to samples, since growing reordered only the index list. The leaf
    // values must already be set.
    for (const LtsSample& s : tree.samples) tree.predicted.push_back(classify(g.nodes, s));
    // Pruned nodes remain in the vector, so only those reachable from the root are counted.
    size_t nLive = 0;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        nLive++;
        if (g.nodes[i].nAttr >= 0) stack.push_back(g.nodes[i].yes), stack.push_back(g.nodes[i].no);
    }
    tree.nNodes = nLive;
}

std::vector<LtsTree> TrainLts(const std::vector<LtsWord>& words, size_t* pnAligned)
{
    const std::vector<std::vector<u8>> align = AlignWords(words);
    // Samples, with the history taken from the aligned outputs.
    std::vector<LtsTree> trees(26);
    size_t nAligned = 0;
    for (size_t w = 0; w < words.size(); w++) {
        if (align[w].empty()) continue;
        nAligned++;
        const std::string& t = words[w].text;
        std::vector<u8> letters(t.size());
        for (size_t i = 0; i < t.size(); i++) letters[i] = static_cast<u8>(t[i] - 'a');
        std::vector<u8> out;
        for (size_t i = 0; i < t.size(); i++) {
            const LtsOutputTable& table = LtsOutputTables[letters[i]];
            if (table.nCount > 1) {
                LtsSample s;
                Lts_Features(letters.data(), static_cast<u32>(letters.size()), static_cast<u32>(i), out.data(),
                             static_cast<u32>(out.size()), s.features.data());
                // The class is the output's index in this letter's table, not a phone.
                s.nClass = align[w][i];
                trees[letters[i]].samples.push_back(s);
            }
            const u16 o = table.aOutputs[align[w][i]];
            // A silent output also enters the history, as kLtsSilent, so every letter adds one or
            // two entries. Letters with a single output get no sample but still add theirs.
            out.push_back(static_cast<u8>(o & 0xFF));
            if ((o >> 8) != 0) out.push_back(static_cast<u8>(o >> 8));
        }
    }
    if (pnAligned != nullptr) *pnAligned = nAligned;

    // A letter with only one output needs no decision, so its tree stays empty.
    for (u32 l = 0; l < 26; l++)
        if (LtsOutputTables[l].nCount > 1) GrowTree(&trees[l], LtsOutputTables[l].nCount, kLetterValueCounts, kMaxTreeBytes, false);
    return trees;
}

}  // namespace engen
