#include "resforge/modelprocess/lbgcluster.h"

#include "platform/fsname.h"
#include "resforge/console.h"
#include "resforge/modelprocess/blocklines.h"
#include "resforge/textio.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

i32 LbgRand(u32* pnState)
{
    *pnState = *pnState * 214013u + 2531011u;
    return static_cast<i32>((*pnState >> 16) & 0x7FFF);
}

namespace {

// One run of the procedure over the result's tables.
class Lbg {
public:
    explicit Lbg(StateClusterResult* pRes) : m_r(*pRes), m_nN(static_cast<size_t>(pRes->nItem)) {}
    bool Run(i32 nK);

private:
    double dist(i32 nItem, i32 nCentre) const
    {
        return m_r.dist[static_cast<size_t>(nItem) * m_nN + static_cast<size_t>(nCentre)];
    }
    std::vector<i32>& members(i32 c) { return m_r.members[static_cast<size_t>(c)]; }
    i32& centre(i32 c) { return m_r.centres[static_cast<size_t>(c)]; }
    i32 count(i32 c) const { return static_cast<i32>(m_r.members[static_cast<size_t>(c)].size()); }
    i32 nearest(i32 nItem, i32 lo, i32 hi) const;
    bool split(i32 c);
    void assign(i32 lo, i32 hi);
    void update(i32 lo, i32 hi);
    void refine(i32 lo, i32 hi);
    void sort();
    void prune();

    StateClusterResult& m_r;
    size_t m_nN;
    std::vector<i32> m_items;   // work list of assign and prune
    u32 m_nRandState = kLbgRandStart; // every run draws as a fresh process would
};

// The cluster of lo..hi whose centre is nearest to the item; a later cluster
// wins only when strictly nearer, so ties go to the lowest index.
i32 Lbg::nearest(i32 nItem, i32 lo, i32 hi) const
{
    i32 best = lo;
    double dBest = dist(nItem, m_r.centres[static_cast<size_t>(lo)]);
    for (i32 c = lo + 1; c <= hi; c++) {
        double d = dist(nItem, m_r.centres[static_cast<size_t>(c)]);
        if (d < dBest) {
            dBest = d;
            best = c;
        }
    }
    return best;
}

// A random member becomes c's centre; the member farthest from it (the first
// of equally far ones) becomes the centre of a new, empty cluster.
bool Lbg::split(i32 c)
{
    const std::vector<i32>& list = members(c);
    // A cluster of one item has no second member to split off; while fewer
    // clusters than items exist the largest one always has two.
    if (list.size() < 2) {
        ConPrintf("Error:cluster %d has %d member(s) and cannot be split.\r\n", c, count(c));
        return false;
    }
    const size_t r = static_cast<size_t>(LbgRand(&m_nRandState)) % list.size();
    centre(c) = list[r];
    i32 nFar = -1;
    double dFar = 0;
    for (size_t p = 0; p < list.size(); p++) {
        if (p == r) continue;
        double d = dist(list[p], list[r]);
        if (nFar < 0 || d > dFar) {
            nFar = list[p];
            dFar = d;
        }
    }
    centre(m_r.nCluster) = nFar;
    members(m_r.nCluster).clear();
    m_r.nCluster++;
    return true;
}

void Lbg::assign(i32 lo, i32 hi)
{
    m_items.clear();
    for (i32 c = lo; c <= hi; c++) {
        m_items.insert(m_items.end(), members(c).begin(), members(c).end());
        members(c).clear();
    }
    for (i32 nItem : m_items) members(nearest(nItem, lo, hi)).push_back(nItem);
}

// The new centre of a cluster of two or more is the member with the smallest
// sum of distances from all members (the first of equal ones).
void Lbg::update(i32 lo, i32 hi)
{
    for (i32 c = lo; c <= hi; c++) {
        const std::vector<i32>& list = members(c);
        if (list.size() < 2) continue;
        i32 nBest = -1;
        double dBest = 0;
        for (i32 m : list) {
            double dSum = 0;
            for (i32 j : list) dSum += dist(j, m);
            if (nBest < 0 || dSum < dBest) {
                nBest = m;
                dBest = dSum;
            }
        }
        centre(c) = nBest;
    }
}

void Lbg::refine(i32 lo, i32 hi)
{
    for (i32 i = 0; i < m_r.nInterationTimes; i++) {
        assign(lo, hi);
        update(lo, hi);
    }
}

// Ascending by member count, by exchanges of every pair i < j in order.
void Lbg::sort()
{
    for (i32 i = 0; i < m_r.nCluster; i++)
        for (i32 j = i + 1; j < m_r.nCluster; j++)
            if (count(j) < count(i)) {
                std::swap(centre(i), centre(j));
                std::swap(members(i), members(j));
            }
}

// Dissolves the clusters below the minimum size; their items join the
// nearest remaining cluster.
void Lbg::prune()
{
    m_items.clear();
    i32 c = 0;
    while (c < m_r.nCluster) {
        if (count(c) >= m_r.nMinNumPerCluster) {
            c++;
            continue;
        }
        m_items.insert(m_items.end(), members(c).begin(), members(c).end());
        for (i32 k = c; k + 1 < m_r.nCluster; k++) {
            centre(k) = centre(k + 1);
            std::swap(members(k), members(k + 1));
        }
        m_r.nCluster--;
        centre(m_r.nCluster) = 0;
        members(m_r.nCluster).clear();
    }
    // Nothing left to join: the main loop reports the failure.
    if (m_r.nCluster < 1) return;
    for (i32 nItem : m_items) members(nearest(nItem, 0, m_r.nCluster - 1)).push_back(nItem);
}

bool Lbg::Run(i32 nK)
{
    m_r.centres.assign(static_cast<size_t>(nK), 0);
    m_r.members.assign(static_cast<size_t>(nK), {});
    for (i32 i = 0; i < m_r.nItem; i++) members(0).push_back(i);
    m_r.nCluster = 1;

    if (!split(0)) return false;
    refine(0, m_r.nCluster - 1);
    sort();

    i32 nMost = m_r.nCluster;   // the most clusters reached so far
    i32 nStalled = 0;           // splits since that number last grew
    while (m_r.nCluster < nK) {
        ConPrintf("\rCluster %d/%d", m_r.nCluster, nK);
        if (m_r.nCluster < 1) {
            ConPrintf("Error:可能因为您设定的类最少成员数问题，聚类失败!\r\n");
            return false;
        }
        if (!split(m_r.nCluster - 1)) return false;
        refine(m_r.nCluster - 2, m_r.nCluster - 1);
        sort();
        prune();
        refine(0, m_r.nCluster - 1);
        sort();
        prune();
        // A split whose new cluster is dissolved again changes nothing but
        // the random state; states too alike to be told apart would repeat
        // that forever.
        if (m_r.nCluster > nMost) {
            nMost = m_r.nCluster;
            nStalled = 0;
        } else if (++nStalled >= kLbgMaxStalledSplits) {
            ConPrintf("\r\nError:the clustering cannot reach %d clusters: %d splits in a row made no cluster that kept "
                      "its members (it stays at %d; the states left are nearer to other centres than to a new one). "
                      "Set TAG_UBM_MODEL_CLUSTERS_NUMBERS lower.\r\n",
                      nK, kLbgMaxStalledSplits, m_r.nCluster);
            return false;
        }
    }
    ConPrintf("\r\n");
    return true;
}

// Reads the integer behind a header keyword, as atoi would (0 without digits).
i32 headerValue(const std::string& line, const char* szKey)
{
    const char* p = line.c_str() + line.find(szKey) + std::char_traits<char>::length(szKey);
    long v = strtol(p, nullptr, 10);
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<i32>(v);
}

// Parses the value at the start of text (blanks skipped); false when there
// is no finite number there.
bool parseValue(std::string_view text, double* pValue)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    if (i < text.size() && text[i] == '+') i++;
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), *pValue);
    return ec == std::errc() && p != text.data() + i && std::isfinite(*pValue);
}

// Reads one matrix line: the first value at its start, each further one
// after the next comma; a trailing comma may end the line. False when the
// line does not hold exactly nN values.
bool parseRow(std::string_view line, size_t nN, std::vector<double>* pMatrix)
{
    for (size_t k = 0; k < nN; k++) {
        if (k > 0) {
            size_t comma = line.find(',');
            if (comma == std::string_view::npos) return false;
            line.remove_prefix(comma + 1);
        }
        double v;
        if (!parseValue(line, &v)) return false;
        pMatrix->push_back(v);
    }
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) return true;
    line.remove_prefix(comma + 1);
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

i32 LbgCluster(std::vector<double> matrix, i32 nK, i32 nN, i32 nMinNum, i32 nIterations, StateClusterResult* pOut)
{
    *pOut = StateClusterResult{};
    // The first split always makes two clusters, and a cluster of one item
    // cannot be split: only 2..N clusters can be made.
    if (nN < 2 || nK < 2 || nK > nN) {
        ConPrintf("Error:%d clusters cannot be made of %d states; the clustering needs at least 2 states and 2 to %d "
                  "clusters.\r\n",
                  nK, nN, nN < 2 ? 2 : nN);
        return 0;
    }
    if (matrix.size() != static_cast<size_t>(nN) * static_cast<size_t>(nN)) {
        ConPrintf("Error:the distance matrix holds %zu values instead of %d x %d.\r\n", matrix.size(), nN, nN);
        return 0;
    }
    pOut->nItem = nN;
    pOut->nMinNumPerCluster = nMinNum;
    pOut->nInterationTimes = nIterations;
    pOut->dist = std::move(matrix);
    Lbg lbg(pOut);
    if (!lbg.Run(nK)) {
        *pOut = StateClusterResult{};
        return 0;
    }
    return 1;
}

i32 LbgRecluster(StateClusterResult* pResult)
{
    StateClusterResult old = std::move(*pResult);
    return LbgCluster(std::move(old.dist), static_cast<i32>(old.centres.size()), old.nItem, old.nMinNumPerCluster,
                      old.nInterationTimes, pResult);
}

i32 LbgClusterFile(const char* szPath, StateClusterResult* pOut)
{
    const std::string szShown = platform::ConsoleName(szPath); // as the console shows it
    *pOut = StateClusterResult{};
    BlockLineReader lines;
    if (!lines.Open(szPath)) {
        ConPrintf("Open file [%s] failed!\r\n", szShown.c_str());
        return 0;
    }
    // Lines of any length up to the reader's limit are read whole; a longer
    // one is refused rather than cut, which would shift the matrix.
    auto readFailed = [&]() {
        if (lines.TooLong())
            ConPrintf("Error:%s line %u is longer than %zu bytes.\r\n", szShown.c_str(), lines.LineNo(),
                      BlockLineReader::kMaxLineBytes);
        else if (lines.Failed())
            ConPrintf("Error:%s: read error.\r\n", szShown.c_str());
        return lines.Failed();
    };
    std::string line;
    auto nextLine = [&]() {
        std::string_view view;
        while (lines.Next(&view)) {
            line.assign(view);
            TrimLine(line.data());
            line.resize(std::char_traits<char>::length(line.c_str()));
            if (!line.empty()) return true;
        }
        return false;
    };

    i32 nK = 0, nMinNum = 0, nIterations = 0, nN = -1;
    while (nN < 0) {
        if (!nextLine()) {
            if (!readFailed()) ConPrintf("Error:%s has no \"<InputMatrix> \" line.\r\n", szShown.c_str());
            return 0;
        }
        if (line.find("<Cluster> ") != std::string::npos)
            nK = headerValue(line, "<Cluster> ");
        else if (line.find("<MinNumPerCluster> ") != std::string::npos)
            nMinNum = headerValue(line, "<MinNumPerCluster> ");
        else if (line.find("<InterationTimes> ") != std::string::npos)
            nIterations = headerValue(line, "<InterationTimes> ");
        else if (line.find("<InputMatrix> ") != std::string::npos)
            nN = headerValue(line, "<InputMatrix> ");
        else {
            ConPrintf("File format error.\r\n");
            return 0;
        }
    }
    if (nN < 2 || nK < 2 || nK > nN) {
        // LbgCluster gives the message.
        return LbgCluster({}, nK, nN, nMinNum, nIterations, pOut);
    }

    // The matrix grows row by row, so a header that promises more rows than
    // the file holds fails at the file's end, not at an allocation.
    std::vector<double> matrix;
    const size_t n = static_cast<size_t>(nN);
    for (i32 i = 0; i < nN; i++) {
        ConPrintf("\rRead Dist file %d/%d....", i + 1, nN);
        if (!nextLine()) {
            if (!readFailed())
                ConPrintf("\r\nError:%s ends after %d of the %d matrix lines.\r\n", szShown.c_str(), i, nN);
            return 0;
        }
        if (!parseRow(line, n, &matrix)) {
            ConPrintf("\r\nError:%s line %u: %d distances separated by commas are expected.\r\n", szShown.c_str(),
                      lines.LineNo(), nN);
            return 0;
        }
    }
    ConPrintf("\r\n");
    return LbgCluster(std::move(matrix), nK, nN, nMinNum, nIterations, pOut);
}
