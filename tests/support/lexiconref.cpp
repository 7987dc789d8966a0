/*
 * Sorts command words, builds their state tree and writes or reads it as bytes. RefSortWords has
 * to run before RefBuildLexicon, whose grouping relies on equal leading states lying next to each
 * other and on a shorter word coming before its extensions. Builder fills the node table, and the
 * flags are chosen afterwards because they depend on the counts of the whole tree.
 */
#include "support/lexiconref.h"

#include <algorithm>
#include <utility>

namespace {

int compare(const RefWord& a, const RefWord& b)
{
    // Unsigned 16-bit states, a leading part first.
    if (std::lexicographical_compare(a.states.begin(), a.states.end(), b.states.begin(), b.states.end())) return -1;
    if (std::lexicographical_compare(b.states.begin(), b.states.end(), a.states.begin(), a.states.end())) return 1;
    return 0;
}

// Sorts lo to hi, both included, and stops after a pass without a swap. Equal words are never
// swapped here.
void bubble(std::vector<RefWord>& w, long lo, long hi)
{
    bool bSwapped = true;
    for (long end = hi; bSwapped && end > lo; end--) {
        bSwapped = false;
        for (long i = lo; i < end; i++)
            if (compare(w[i], w[i + 1]) > 0) {
                std::swap(w[i], w[i + 1]);
                bSwapped = true;
            }
    }
}

void quick(std::vector<RefWord>& w, long lo, long hi)
{
    if (hi - lo + 1 < 10) {
        bubble(w, lo, hi);
        return;
    }
    // A copy, because the swaps below may move the element it came from.
    const RefWord pivot = w[lo + (hi - lo) / 2];
    long i = lo - 1, j = hi + 1;
    while (true) {
        // Both scans stop at words equal to the pivot, so equal words can change places. The scan
        // order thus shapes the result and must stay as it is.
        do j--; while (compare(w[j], pivot) > 0);
        do i++; while (compare(w[i], pivot) < 0);
        if (j <= i) break;
        std::swap(w[i], w[j]);
    }
    // A split at hi would hand the same range down again without end.
    const long split = j == hi ? j - 1 : j;
    quick(w, lo, split);
    quick(w, split + 1, hi);
}

struct Builder {
    const std::vector<RefWord>& w;
    std::vector<RefNode> nodes;
    bool bTooMany = false;

    // Adds the nodes for words lo up to but not including hi, which share their first k states and
    // must each have more than k. Siblings are stored together before any of their children: words
    // 5 6, 5 7 and 8 give nodes 5, 8, 6, 7.
    void build(size_t lo, size_t hi, unsigned k, unsigned nParent)
    {
        // The groups of this level: runs of one state at k; a word of length
        // k + 1 closes its group.
        std::vector<std::pair<size_t, size_t>> groups;
        for (size_t s = lo; s < hi;) {
            size_t e = s + 1;
            // A word that ends here stands alone, so 5 and 5 6 form two groups, and a repeated
            // word gets a leaf for each copy.
            if (w[s].states.size() != k + 1)
                while (e < hi && w[e].states[k] == w[s].states[k]) {
                    e++;
                    if (w[e - 1].states.size() == k + 1) break;
                }
            groups.push_back({s, e});
            s = e;
        }
        const size_t base = nodes.size();
        // Parents are stored as index + 1 in 16 bits, so 65535 nodes is the limit.
        if (base + groups.size() > 65535) {
            bTooMany = true;
            return;
        }
        nodes.resize(base + groups.size());
        for (size_t g = 0; g < groups.size() && !bTooMany; g++) {
            const auto [s, e] = groups[g];
            const bool bLeaf = e == s + 1 && w[s].states.size() == k + 1;
            // Written by index, since the recursion below resizes nodes.
            nodes[base + g] = {bLeaf ? w[s].nIndex + 1u : 0u, false, nParent, k, w[s].states[k]};
            if (!bLeaf) build(s, e, k + 1, static_cast<unsigned>(base + g + 1));
        }
    }
};

void put16(std::vector<uint8_t>* p, unsigned v)
{
    p->push_back(static_cast<uint8_t>(v));
    p->push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>* p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p, v >> 16);
}

} // namespace

void RefSortWords(std::vector<RefWord>* pWords)
{
    if (pWords->size() > 1) quick(*pWords, 0, static_cast<long>(pWords->size()) - 1);
}

std::vector<uint8_t> RefBuildLexicon(const std::vector<RefWord>& sorted)
{
    Builder b{sorted, {}};
    if (!sorted.empty()) b.build(0, sorted.size(), 0, 0);
    if (b.bTooMany) return {};
    const size_t n = b.nodes.size();
    unsigned nDepth = 1;
    for (unsigned d = 8; d >= 1; d--) {
        size_t nFlagged = 0;
        for (const RefNode& node : b.nodes) nFlagged += node.nLevel < d && node.nWord == 0;
        // Takes the deepest level limit that flags fewer than half of the nodes. The single word 1
        // 2 3 has three nodes, two of them inner: limits 8 to 2 flag both and fail, limit 1 flags
        // one and passes. If none passes, 1 stays.
        if (n > 2 * nFlagged) {
            nDepth = d;
            break;
        }
    }
    size_t nFlagged = 0;
    for (RefNode& node : b.nodes)
        if (node.nLevel < nDepth && node.nWord == 0) {
            node.bFlag = true;
            nFlagged++;
        }
    std::vector<uint8_t> out;
    put16(&out, static_cast<unsigned>(n));
    put16(&out, static_cast<unsigned>(nFlagged));
    put32(&out, 0x20080114);
    put32(&out, 0);
    put32(&out, 20);
    put32(&out, 0);
    for (const RefNode& node : b.nodes) {
        // Only nodes without a word are flagged, so bit 15 is set on an otherwise zero field.
        put16(&out, node.nWord | (node.bFlag ? 0x8000u : 0u));
        put16(&out, node.nParent);
        put16(&out, node.nLevel);
        put16(&out, node.nState);
    }
    return out;
}

std::vector<RefNode> RefReadNodes(const std::vector<uint8_t>& lex)
{
    auto rd = [&](size_t at) { return static_cast<unsigned>(lex[at] | (lex[at + 1] << 8)); };
    std::vector<RefNode> nodes;
    // Reads are not bounds-checked: lex must hold 20 bytes plus 8 for each node, so the empty
    // result for too many nodes can't be passed in.
    const unsigned n = rd(0);
    for (unsigned i = 0; i < n; i++) {
        const size_t at = 20 + 8 * i;
        nodes.push_back({rd(at) & 0x7FFF, (rd(at) & 0x8000) != 0, rd(at + 2), rd(at + 4), rd(at + 6)});
    }
    return nodes;
}
