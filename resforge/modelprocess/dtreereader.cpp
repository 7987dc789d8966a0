/*
 * Turns a decision-tree text into flat tables: a question list with phone bitmaps, one node array
 * that starts with the tree roots, and the first root and tree count of each phone.
 * ReadDecisionTree drives it: ParseTreeFile collects questions and raw trees line by line and lays
 * them out at the end, then the name logs are written and BuildRootTables groups the roots by
 * phone. The phone and state names in ModelNames must be filled beforehand, because the text
 * refers to both by name. A question must stand before the trees that use it. The i32 steps return
 * -1 for success and 0 for failure.
 */
#include "resforge/modelprocess/dtreereader.h"

#include "platform/dirs.h"
#include "platform/fsname.h"
#include "resforge/console.h"
#include "resforge/modelprocess/blocklines.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/widelog.h"

#include <charconv>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

static constexpr std::string_view kLeftPrefixes[] = {"CEL_", "CNL_", "ENL_", "L_"};
static constexpr std::string_view kRightPrefixes[] = {"CER_", "CNR_", "ENR_", "R_"};

static bool contains(std::string_view s, std::string_view key) { return s.find(key) != std::string_view::npos; }

// Returns a view into the same bytes as s, so it lives no longer than the line buffer behind s.
static std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// 1 for a left-context question name, 0 for a right-context one, -1 neither.
static int questionSide(std::string_view name)
{
    for (std::string_view p : kLeftPrefixes)
        if (name.starts_with(p)) return 1;
    for (std::string_view p : kRightPrefixes)
        if (name.starts_with(p)) return 0;
    return -1;
}

// The text between the first two occurrences of quote in s.
static bool quoted(std::string_view s, char quote, std::string_view* pText)
{
    size_t a = s.find(quote);
    if (a == std::string_view::npos) return false;
    // Starting at a + 1 keeps the opening quote from matching itself. Two adjacent quotes succeed
    // with an empty text, which is why question() tests for an empty name as well.
    size_t b = s.find(quote, a + 1);
    if (b == std::string_view::npos) return false;
    *pText = s.substr(a + 1, b - a - 1);
    return true;
}

// Splits a root name "phone[k]..." into the phone and k.
static bool splitRootName(std::string_view root, std::string_view* pPhone, int* pState)
{
    size_t open = root.find('[');
    if (open == std::string_view::npos || open == 0) return false;
    *pPhone = root.substr(0, open);
    const char* p = root.data() + open + 1;
    const char* end = root.data() + root.size();
    // from_chars needs no zero terminator, which matters because root is a view into a longer
    // buffer. "a[2]" gives 2 with q on the bracket; "a[]" and "a[2" fail. Text after the bracket
    // is not looked at.
    auto [q, ec] = std::from_chars(p, end, *pState);
    return ec == std::errc() && q < end && *q == ']';
}

namespace {

// A child as written in the file: a state index (>= 0) or a node of the same
// tree, -k for node -k.
struct RawNode {
    // Question index plus 1, with kQuesLeftBit added for a left-context question; 0 in a tree that
    // is a single leaf.
    u16 nQues;
    i32 nNo;
    i32 nYes;
};

// One tree before layout. Its child references are still local to it, since the final indexes
// depend on the number of trees in the whole file.
struct RawTree {
    std::string szRoot;
    std::vector<RawNode> nodes;   // node 0 (the root), -1, -2, ... at [0], [1], [2], ...
};

// State of one parse. Run() does not empty the maps or m_trees, so an object serves for one run;
// ParseTreeFile makes a new one each time.
class TreeParser {
public:
    TreeParser(const char* szPath, DTInfo* pInfo, ModelNames* pNames)
        : m_szPath(szPath), m_szShown(platform::ConsoleName(szPath)), m_pInfo(pInfo), m_pNames(pNames)
    {
    }
    bool Run();

private:
    // The format attribute counts the hidden this pointer as argument 1, hence 2 and 3.
    bool fail(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    bool question(std::string_view line);
    bool tree(std::string_view line);
    bool nodeLine(std::string_view line, RawTree* pTree);
    bool child(std::string_view token, i32* pChild);
    bool stateIndex(std::string_view name, i32* pIndex);
    bool checkShape(const RawTree& tree);
    bool layOut();

    const char* m_szPath;
    std::string m_szShown; // m_szPath as the console shows it
    DTInfo* m_pInfo;
    ModelNames* m_pNames;   // phone and state names In, root and question names Out
    BlockLineReader m_lines;
    // The keys of m_phones and m_states are views into the name tables of *m_pNames, which must
    // stay in place while the parser works. m_questions owns its keys instead, because they come
    // from the line buffer that the next read may overwrite.
    std::unordered_map<std::string_view, u32> m_phones;     // phone name -> index
    std::unordered_map<std::string_view, i32> m_states;     // state name -> index (leaf-nameable states)
    std::unordered_map<std::string, u32> m_questions;       // question name -> index
    std::vector<u8> m_questionLeft;                         // 1 for a left-context question
    std::vector<RawTree> m_trees;
};

// Prints the message with the number of the line last read and returns false, so a caller can end
// with it. A fault in the shape of a tree is therefore reported at the line of its closing brace.
bool TreeParser::fail(const char* szFormat, ...)
{
    va_list ap;
    va_start(ap, szFormat);
    m_lines.ReportV(m_szShown.c_str(), szFormat, ap);
    va_end(ap);
    return false;
}

// Makes a single pass over the file. It sees just the first line of a tree, as tree() reads the
// following lines from m_lines itself. The output tables are laid out after the last line, when
// the number of roots is known.
bool TreeParser::Run()
{
    *m_pInfo = DTInfo{};
    if (!m_lines.Open(m_szPath)) {
        ConPrintf("ERROR: Can not Open [%s]!\n", m_szShown.c_str());
        return false;
    }
    const ModelNames& names = *m_pNames;
    // emplace keeps the first entry, so a name that occurs twice stands for its lowest index.
    for (u32 i = 0; i < names.nMonoHMMNum; i++) m_phones.emplace(names.ppMonoHMMName[i], i);
    for (u32 i = 0; i < names.nStateNameNum; i++) m_states.emplace(names.ppStateName[i], static_cast<i32>(i));

    std::string_view line;
    while (m_lines.Next(&line)) {
        std::string_view t = trimBlanks(line);
        // The QS test comes first, so a question line that happens to contain "[" is not taken for
        // a tree. A line that is neither kind is skipped without a message.
        bool bOk = true;
        if (t.starts_with("QS ") || t.starts_with("QS\t"))
            bOk = question(t);
        else if (contains(t, "["))
            bOk = tree(t);
        if (!bOk) return false;
    }
    // A line refused for its length sets both flags in the reader, so this test must precede
    // Failed(), or the report would be a plain read error.
    if (m_lines.TooLong()) return fail("a line is longer than %zu bytes", BlockLineReader::kMaxLineBytes);
    if (m_lines.Failed()) {
        ConPrintf("Error:%s: read error.\r\n", m_szShown.c_str());
        return false;
    }
    if (m_trees.empty()) {
        ConPrintf("Error:%s holds no decision tree.\r\n", m_szShown.c_str());
        return false;
    }
    return layOut();
}

// Adds one question: its name, its side and a bitmap with a bit set for each listed phone that the
// model has. The index is the question's position in the file.
bool TreeParser::question(std::string_view line)
{
    std::string_view name;
    if (!quoted(line, '\'', &name) || name.empty()) return fail("a question name in single quotes is expected");
    if (name.size() >= kQuesNameBytes) return fail("the question name \"%.*s\" is longer than 49 characters",
                                                   static_cast<int>(name.size()), name.data());
    const std::string szName(name);
    const int nSide = questionSide(name);
    if (nSide < 0)
        return fail("the question \"%s\" asks about neither the left (L_, CEL_, CNL_, ENL_) nor the right (R_, CER_, "
                    "CNR_, ENR_) neighbour",
                    szName.c_str());
    if (m_questions.count(szName)) return fail("the question \"%s\" is defined twice", szName.c_str());
    // Nodes store the index plus 1 in 16 bits beside the left flag. With at most 32766 questions
    // the largest stored number is 32766, which fits in 15 bits.
    if (m_questions.size() >= 0x7FFF - 1) return fail("more than %d questions", 0x7FFF - 1);
    size_t open = line.find('{');
    size_t close = line.find('}', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos)
        return fail("the question \"%s\" needs its patterns between { and }", szName.c_str());

    // q indexes m_questionLeft, quesNames and the bitmap rows alike, so all three must grow by one
    // entry here, after the checks above have passed.
    const u32 q = static_cast<u32>(m_questions.size());
    m_questions.emplace(szName, q);
    m_questionLeft.push_back(static_cast<u8>(nSide));
    auto& names = m_pInfo->quesNames.emplace_back();
    names.fill(0);
    memcpy(names.data(), name.data(), name.size());
    m_pInfo->quesBitmap.resize(m_pInfo->quesBitmap.size() + kQuesBitmapBytes, 0);
    // Taken after the resize, which may move the bitmap storage.
    u8* pBits = m_pInfo->quesBitmap.data() + static_cast<size_t>(q) * kQuesBitmapBytes;

    std::string_view rest = line.substr(open + 1, close - open - 1);
    std::string_view pattern;
    while (quoted(rest, '"', &pattern)) {
        // Skips up to and including the closing quote. For "a-*","b-*" the pattern starts at
        // offset 1 and has 3 characters, so 1 + 3 + 1 = 5 characters go and the comma is next.
        rest.remove_prefix(static_cast<size_t>(pattern.data() - rest.data()) + pattern.size() + 1);
        std::string_view phone;
        // The side fixes the accepted form: "a-*" on the left and "*+a" on the right both give
        // phone a. The size test refuses a bare "-*" or "*+", which would name no phone.
        if (nSide == 1 && pattern.size() > 2 && pattern.ends_with("-*"))
            phone = pattern.substr(0, pattern.size() - 2);
        else if (nSide == 0 && pattern.size() > 2 && pattern.starts_with("*+"))
            phone = pattern.substr(2);
        else
            return fail("the pattern \"%.*s\" of question \"%s\" is not of the form %s", static_cast<int>(pattern.size()),
                        pattern.data(), szName.c_str(), nSide == 1 ? "phone-*" : "*+phone");
        // The file's "sil" is looked up under the name kSilName.
        if (phone == "sil") phone = kSilName;
        // A phone the model does not have is ignored: the tree was grown
        // over a larger phone set.
        auto it = m_phones.find(phone);
        // One bit per phone, lowest bit first: phone 13 sets bit 5 of byte 1. The phone limit
        // tested in ReadDecisionTree keeps the byte inside this question's row.
        if (it != m_phones.end()) pBits[it->second / 8] |= static_cast<u8>(1u << (it->second % 8));
    }
    return true;
}

// Finds the index of a state named in a tree. A name containing "garbage" is looked up with "~" in
// front, and an unknown name ends the parse.
bool TreeParser::stateIndex(std::string_view name, i32* pIndex)
{
    // Built by appending: inserting at the front makes g++ 12 warn of an
    // overlapping copy that cannot happen.
    std::string szName = contains(name, "garbage") ? std::string("~").append(name) : std::string(name);
    auto it = m_states.find(szName);
    if (it == m_states.end()) return fail("unknown state \"%s\"", szName.c_str());
    *pIndex = it->second;
    return true;
}

// Reads one whole tree, from its name line to the closing brace or the single leaf line. The nodes
// are stored with local references, and checkShape then proves that they form a tree.
bool TreeParser::tree(std::string_view line)
{
    std::string_view phone;
    int nState = 0;
    if (!splitRootName(line, &phone, &nState))
        return fail("the tree name \"%.*s\" is not of the form phone[state]", static_cast<int>(line.size()), line.data());
    if (line.size() >= kRootNameBytes) return fail("the tree name is longer than %u characters", kRootNameBytes - 1);
    if (!m_phones.count(phone))
        return fail("the tree \"%.*s\" is for the unknown phone \"%.*s\"", static_cast<int>(line.size()), line.data(),
                    static_cast<int>(phone.size()), phone.data());
    RawTree& tree = m_trees.emplace_back();
    // The name is copied before the next read: line and phone are views into the reader's block,
    // which Next() may overwrite or replace.
    tree.szRoot.assign(line);

    std::string_view next;
    if (!m_lines.Next(&next)) return fail("the tree \"%s\" ends with the file", tree.szRoot.c_str());
    // A single leaf: the line holds only the quoted state name.
    std::string_view leaf = trimBlanks(next);
    // Holds for exactly two quotes, at both ends. The size test keeps a lone quote from counting
    // as first and last at once.
    if (leaf.size() >= 2 && leaf.front() == '"' && leaf.back() == '"' &&
        leaf.find('"', 1) == leaf.size() - 1) {
        i32 nIndex = 0;
        if (!stateIndex(leaf.substr(1, leaf.size() - 2), &nIndex)) return false;
        // Question 0 with the same state on both branches: either answer leads to that state, so a
        // leaf can be stored like any other root.
        tree.nodes.push_back(RawNode{0, nIndex, nIndex});
        return true;
    }
    if (leaf != "{")
        return fail("\"{\" or a quoted state name is expected after the tree name \"%s\"", tree.szRoot.c_str());
    for (;;) {
        if (!m_lines.Next(&next)) return fail("the tree \"%s\" has no closing }", tree.szRoot.c_str());
        std::string_view t = trimBlanks(next);
        if (t.empty()) continue;
        // A brace anywhere in the line closes the tree, and the rest of that line is ignored.
        if (contains(t, "}")) break;
        if (!nodeLine(t, &tree)) return false;
    }
    if (tree.nodes.empty()) return fail("the tree \"%s\" has no node", tree.szRoot.c_str());
    return checkShape(tree);
}

// A child token: a quoted state name or -k for node -k of the same tree.
bool TreeParser::child(std::string_view token, i32* pChild)
{
    // States come out as 0 or more and nodes as negative numbers, so the sign alone tells them
    // apart.
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
        return stateIndex(token.substr(1, token.size() - 2), pChild);
    int k = 0;
    auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), k);
    // The whole token must be a number, so "-3x" is refused. 0 is refused too: it would read as
    // state 0, and the root is nobody's child. Whether node k exists is left to checkShape, since
    // a child may stand further down in the file.
    if (ec != std::errc() || p != token.data() + token.size() || k >= 0 || k < -static_cast<int>(kMaxTreeNodes))
        return fail("the child \"%.*s\" is neither a quoted state name nor a node -1, -2, ...",
                    static_cast<int>(token.size()), token.data());
    *pChild = k;
    return true;
}

// Parses one node: its number, its question, the child for no and the child for yes. It is added
// to the tree only when all four are valid.
bool TreeParser::nodeLine(std::string_view line, RawTree* pTree)
{
    std::string_view tokens[5];
    u32 n = 0;
    while (!line.empty()) {
        size_t end = line.find_first_of(" \t");
        std::string_view token = line.substr(0, end);
        // Tested before the store, so a sixth token cannot land behind the array. A fifth still
        // fits and is refused by the count test after the loop.
        if (n == 5) return fail("a node line is \"number 'question' no yes\"");
        if (token.size() >= kQuesNameBytes)
            return fail("\"%.*s...\" is longer than 49 characters", 20, token.data());
        tokens[n++] = token;
        line = end == std::string_view::npos ? std::string_view() : trimBlanks(line.substr(end));
    }
    if (n != 4) return fail("a node line is \"number 'question' no yes\"");

    // Nodes must be numbered 0, -1, -2, ... without gaps. After three nodes the next must be -3,
    // which puts node -k at nodes[k], the place checkShape and layOut look for it.
    const int nWanted = -static_cast<int>(pTree->nodes.size());
    int nNumber = 1;
    auto [p, ec] = std::from_chars(tokens[0].data(), tokens[0].data() + tokens[0].size(), nNumber);
    if (ec != std::errc() || p != tokens[0].data() + tokens[0].size() || nNumber != nWanted)
        return fail("node %d of tree \"%s\" is expected, \"%.*s\" found", nWanted, pTree->szRoot.c_str(),
                    static_cast<int>(tokens[0].size()), tokens[0].data());
    if (tokens[1].size() < 2 || tokens[1].front() != '\'' || tokens[1].back() != '\'')
        return fail("a question name in single quotes is expected");
    const std::string szQues(tokens[1].substr(1, tokens[1].size() - 2));
    auto it = m_questions.find(szQues);
    if (it == m_questions.end()) return fail("unknown question \"%s\"", szQues.c_str());
    RawNode node{};
    // The shift by 1 keeps 0 free for single leaves: question index 4 is stored as 5.
    node.nQues = static_cast<u16>(it->second + 1);
    if (m_questionLeft[it->second]) node.nQues |= kQuesLeftBit;
    if (!child(tokens[2], &node.nNo) || !child(tokens[3], &node.nYes)) return false;
    pTree->nodes.push_back(node);
    return true;
}

// Every node but the root must be reached exactly once from the root, so a
// walk through the tree always ends at a state.
bool TreeParser::checkShape(const RawTree& tree)
{
    const i32 n = static_cast<i32>(tree.nodes.size());
    std::vector<u8> reached(static_cast<size_t>(n), 0);
    std::vector<i32> todo{0};
    reached[0] = 1;
    while (!todo.empty()) {
        const RawNode& node = tree.nodes[static_cast<size_t>(todo.back())];
        todo.pop_back();
        for (i32 c : {node.nNo, node.nYes}) {
            if (c >= 0) continue;
            // The range test must precede the access to reached: in a tree of 3 nodes the last
            // valid child is -2.
            if (-c >= n) return fail("the tree \"%s\" refers to node %d, which it does not have", tree.szRoot.c_str(), c);
            if (reached[static_cast<size_t>(-c)])
                return fail("node %d of tree \"%s\" is reached twice; the nodes do not form a tree", c, tree.szRoot.c_str());
            reached[static_cast<size_t>(-c)] = 1;
            todo.push_back(-c);
        }
    }
    // The walk cannot see nodes cut off from the root, for example -1 and -2 that refer just to
    // each other, so they are looked for here.
    for (i32 k = 1; k < n; k++)
        if (!reached[static_cast<size_t>(k)])
            return fail("node %d of tree \"%s\" is not reached from its root", -k, tree.szRoot.c_str());
    return true;
}

// Roots take indexes 0..R-1 in file order, the other nodes follow from R on.
bool TreeParser::layOut()
{
    // Flattens the trees into one node array and copies the root and question names to ModelNames.
    // These names are replaced here, after the whole file has been accepted.
    const u32 nRoots = static_cast<u32>(m_trees.size());
    size_t nTotal = nRoots;
    // No tree is empty at this point, as tree() refuses one without nodes, so the subtraction
    // cannot wrap.
    for (const RawTree& t : m_trees) nTotal += t.nodes.size() - 1;
    if (nTotal > kMaxTreeNodes) {
        ConPrintf("Error:%s holds %zu tree nodes; at most %u are supported.\r\n", m_szShown.c_str(), nTotal,
                  kMaxTreeNodes);
        return false;
    }
    DTInfo& info = *m_pInfo;
    info.nodes.assign(nTotal, DTreeNode{});
    u32 nNext = nRoots;
    for (u32 t = 0; t < nRoots; t++) {
        const RawTree& tree = m_trees[t];
        // With 3 roots, the first tree has nFirst 3. Its child -1 becomes -(3 - 1 + 1) = -3 and
        // its child -2 becomes -4, matching array places 3 and 4. If it has 3 nodes, the next tree
        // starts at 5. State indexes pass through unchanged.
        const u32 nFirst = nNext;   // index of node -1 of this tree
        auto place = [&](i32 c) { return static_cast<i16>(c >= 0 ? c : -static_cast<i32>(nFirst - 1 + static_cast<u32>(-c))); };
        for (size_t k = 0; k < tree.nodes.size(); k++) {
            const RawNode& raw = tree.nodes[k];
            DTreeNode& node = info.nodes[k == 0 ? t : nFirst + k - 1];
            node.nQues = raw.nQues;
            node.nNo = place(raw.nNo);
            node.nYes = place(raw.nYes);
        }
        nNext += static_cast<u32>(tree.nodes.size() - 1);
    }
    info.nNodeNum = static_cast<u32>(nTotal);
    info.nQuesNum = static_cast<u32>(info.quesNames.size());

    ModelNames& names = *m_pNames;
    names.rgRootName = NameStoreReset(&names.rootNames, nRoots, kRootNameBytes);
    // tree() keeps the name shorter than kRootNameBytes, so the copy stays within its row. No
    // terminator is copied, although the rows are later read as C strings, so the rest of the row
    // must already be zero.
    for (u32 t = 0; t < nRoots; t++) memcpy(names.rgRootName[t], m_trees[t].szRoot.data(), m_trees[t].szRoot.size());
    names.nRootNum = nRoots;
    names.ppQuesName = NameStoreReset(&names.quesNames, info.quesNames.size(), kQuesNameBytes);
    for (size_t q = 0; q < info.quesNames.size(); q++) memcpy(names.ppQuesName[q], info.quesNames[q].data(), kQuesNameBytes);
    return true;
}

} // namespace

// Resets *pInfo first, so after a failure it may hold the questions read so far but no laid-out
// nodes.
i32 ParseTreeFile(const char* szPath, DTInfo* pInfo, ModelNames* pNames)
{
    TreeParser parser(szPath, pInfo, pNames);
    return parser.Run() ? -1 : 0;
}

// Gives each phone the index of its first root and the number of its trees; both arrays need
// nMonoHMMNum entries. Roots a[2], a[3], a[4], b[2] give a start 0 and count 3, b start 3 and
// count 1. The bracketed number serves just the order test and is not stored.
i32 BuildRootTables(const ModelNames& names, u16* pRootStart, u16* pStateCount)
{
    std::unordered_map<std::string_view, u32> phones;
    for (u32 i = 0; i < names.nMonoHMMNum; i++) phones.emplace(names.ppMonoHMMName[i], i);
    std::vector<i32> lastRoot(names.nMonoHMMNum, -1);
    std::vector<int> lastState(names.nMonoHMMNum, 0);
    // A phone without trees keeps start 0, which is also a valid root index, so its count of 0 is
    // what tells it apart.
    for (u32 i = 0; i < names.nMonoHMMNum; i++) pRootStart[i] = pStateCount[i] = 0;
    for (u32 r = 0; r < names.nRootNum; r++) {
        std::string_view phone;
        int nState = 0;
        // A name that cannot be split leaves the iterator at the end and shares the error for an
        // unknown phone.
        auto it = phones.end();
        if (splitRootName(names.rgRootName[r], &phone, &nState)) it = phones.find(phone);
        if (it == phones.end()) {
            ConPrintf("Error:the tree \"%s\" names no phone of the model.\r\n", names.rgRootName[r]);
            return 0;
        }
        const u32 p = it->second;
        // State s of phone p is the tree at root start + s: the trees of a
        // phone must follow each other in state order.
        if (lastRoot[p] >= 0 && (lastRoot[p] != static_cast<i32>(r) - 1 || nState <= lastState[p])) {
            ConPrintf("Error:the trees of phone \"%s\" must follow each other in state order; \"%s\" does not.\r\n",
                      names.ppMonoHMMName[p], names.rgRootName[r]);
            return 0;
        }
        if (lastRoot[p] < 0) pRootStart[p] = static_cast<u16>(r);
        pStateCount[p]++;
        lastRoot[p] = static_cast<i32>(r);
        lastState[p] = nState;
    }
    return -1;
}

// One name a line as in a C initialiser, the last without its comma.
static void writeNames(WideLog* pLog, char** ppNames, u32 nCount)
{
    for (u32 i = 0; i < nCount; i++) pLog->Printf(i + 1 < nCount ? "    \"%s\",\r\n" : "    \"%s\"\r\n", ppNames[i]);
}

i32 WriteRootNameLog(const char* szLogDir, const char* szName, char** ppRootName, u32 nCount)
{
    platform::DirGuard dir(ModelLogDir(szLogDir));
    WideLog log;
    if (!dir.ok() || !log.Open(szName)) {
        ConPrintf("Error: Can not Build [%s]\n", szName);
        return 0;
    }
    LogStamp t = LogGetStamp();
    log.Printf("\r\n/* 该文件由DecisionTree生成 %d-%d-%d %d:%d */\r\n", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute);
    log.Printf("#define ROOT_NUM  %d\r\n", static_cast<int>(nCount));
    // The 16 is literal text and does not follow kRootNameBytes, unlike the sizes printed by
    // WriteQuesNameLog.
    log.Printf("char g_rgRootName[ROOT_NUM][16] = { \r\n");
    writeNames(&log, ppRootName, nCount);
    log.Printf("};\r\n");
    // The log counts as written once Close() succeeds; a failure here makes ReadDecisionTree fail
    // as well.
    if (!log.Close()) {
        ConPrintf("Error: Can not Build [%s]\n", szName);
        return 0;
    }
    return -1;
}

// A failure to write this log is printed but does not stop the build, since ReadDecisionTree drops
// the result.
i32 WriteQuesNameLog(const char* szLogDir, const char* szName, const DTInfo* pInfo, char** ppQuesName)
{
    // Trees without questions (whole-word models) have no names to write:
    // that is no failure and the build says nothing about it.
    if (pInfo->nQuesNum == 0) return -1;
    platform::DirGuard dir(ModelLogDir(szLogDir));
    WideLog log;
    if (!dir.ok() || !log.Open(szName)) {
        ConPrintf("Error: Can not build [%s]!\n", szName);
        return 0;
    }
    log.Printf("char g_ppQuesName[%d][%d] = {\r\n", static_cast<int>(pInfo->nQuesNum), static_cast<int>(kQuesNameBytes));
    writeNames(&log, ppQuesName, pInfo->nQuesNum);
    log.Printf("};\r\n");
    if (!log.Close()) {
        ConPrintf("Error: Can not build [%s]!\n", szName);
        return 0;
    }
    return -1;
}

// The order matters: the phone limit must hold before parsing sets bitmap bits, and parsing
// supplies the root names that the log and the root tables use.
i32 ReadDecisionTree(const char* szPath, DTInfo* pInfo, const char* szLogDir, ModelNames* pNames)
{
    const u32 nPhones = pNames->nMonoHMMNum;
    // Question bitmaps hold 184 phones and the vqDTree tables 180.
    if (nPhones > kDTreeMaxPhones) {
        ConPrintf("Error:the model has %u phones; the decision tree holds at most %u.\r\n", nPhones, kDTreeMaxPhones);
        return 0;
    }
    if (!ParseTreeFile(szPath, pInfo, pNames)) return 0;
    if (!WriteRootNameLog(szLogDir, "RootName.log", pNames->rgRootName, pNames->nRootNum)) return 0;
    (void)WriteQuesNameLog(szLogDir, "QuesName.log", pInfo, pNames->ppQuesName);   // a file without questions still builds
    // Both tables get their full size first, as BuildRootTables writes through bare pointers and
    // cannot grow them.
    pInfo->rootStart.assign(nPhones, 0);
    pInfo->stateCount.assign(nPhones, 0);
    return BuildRootTables(*pNames, pInfo->rootStart.data(), pInfo->stateCount.data());
}

// Linear search that returns the first match. Here 0 is a valid result and -1 means not found, the
// reverse of the status values above.
i16 FindStringIndex(const char* szName, char** ppTable, i16 nCount)
{
    for (i16 i = 0; i < nCount; i++)
        if (strcmp(szName, ppTable[i]) == 0) return i;
    return -1;
}
