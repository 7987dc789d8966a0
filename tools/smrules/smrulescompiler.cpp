/*
 * Compiles rule source text into a compact binary program. Compiler::Run splits each line into
 * words; a rule line opens a rule, any other line becomes a Node that addNode hangs into the
 * rule's tree by its indentation, and parseActions encodes what follows "=>". Only when the whole
 * source is read does Run check the rule set, give nodes and texts their offsets and write the
 * bytes, because nodes refer forward to children and texts. The first error ends the run as a
 * CompileError. FormatMap then lists the finished rules as text.
 */
#include "tools/smrules/smrulescompiler.h"

#include "platform/codepage.h"
#include "platform/file.h"
#include "vqttsfront/tts/textparser/kospclmarktts_matchrule.h"

#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace smrules {
namespace {

constexpr u16 kVersion = 2;
constexpr u32 kHeaderBytes = 5;
constexpr u32 kMaxTokenIndex = 14;   // the high nibble holds index + 1
constexpr u32 kMaxActionBytes = 30;  // the normaliser's action buffer
constexpr u32 kMaxCount = 255;       // u8 rule and child counts
constexpr u32 kMaxProgramBytes = 65536;  // offsets are u16

struct Named {
    std::string_view name;
    u8 value;
};

// The values go into the low nibble of a node's first byte, so none may pass 15.
constexpr std::array<Named, 15> kTests = {{
    {"any", 0}, {"digits", 1}, {"symbol", 2}, {"letters", 3}, {"chinese", 4}, {"numeric", 5},
    {"never", 6}, {"unit", 7}, {"text", 8}, {"prefix", 9}, {"upper", 10}, {"head", 11},
    {"tail", 12}, {"length", 13}, {"value", 14},
}};
// Modes go into the high nibble of a node's second byte and so stay within 15 too. Both mode
// tables feed that one field, where 8 is the negated comparison for texts and numbers alike.
constexpr std::array<Named, 6> kTextModes = {{
    {"in", 1}, {"has", 2}, {"is", 3}, {"any-of", 7}, {"isnt", 8}, {"none-of", 15},
}};
constexpr std::array<Named, 4> kNumberModes = {{{"<", 4}, {">", 5}, {"=", 6}, {"!=", 8}}};

// These repeat values of kTests and must change with them. parseNode also relies on the tests with
// a text operand being the unbroken range 8 to 12.
constexpr u8 kTestAny = 0, kTestUnit = 7, kTestText = 8, kTestHead = 11, kTestTail = 12, kTestLength = 13,
             kTestValue = 14;
constexpr u8 kModeAnyOf = 7, kModeNoneOf = 15;

template <size_t N>
std::optional<u8> lookUp(const std::array<Named, N>& table, std::string_view name)
{
    for (const Named& n : table)
        if (n.name == name) return n.value;
    return std::nullopt;
}

struct Word {
    std::string text;
    // Tells data from syntax: a quoted "=>", "," or ":" is plain text and does not divide the
    // line.
    bool bQuoted = false;
};

struct Node {
    int nLine = 0;
    u8 nToken = 0;
    u8 nTest = 0;
    u8 nMode = 0;
    bool bOperand = false;
    std::vector<u8> operandText;  // text operand (tests 8 to 12), with its length byte
    // Stored in the node itself, where a text operand has the offset of its bytes. Run tells the
    // two apart by operandText, which is empty only without a text operand.
    u16 nOperandValue = 0;        // number operand (tests 13, 14)
    bool bResult = false;
    u8 nScore = 0;
    std::vector<u8> actions;      // with its length byte
    // Not owned: m_nodes keeps the nodes alive.
    std::vector<Node*> children;
    u32 nOffset = 0;

    // Must agree byte for byte with what Run writes, or the offsets after this node are wrong: 3
    // fixed bytes, 3 for child count and offset, 2 for the operand, 3 for score and action offset.
    // A leaf with operand and result takes 3 + 2 + 3 = 8.
    u32 Size() const { return 3 + (children.empty() ? 0 : 3) + (bOperand ? 2 : 0) + (bResult ? 3 : 0); }
};

struct Rule {
    std::string name;
    std::string example;
    std::vector<Node*> roots;
};

class Compiler {
public:
    Compiler(const std::string& fileName) : m_fileName(fileName) {}

    Program Run(std::string_view source);

private:
    [[noreturn]] void fail(const std::string& message) const
    {
        // Names the line being read, so it suits errors found during the line loop; checks on the
        // whole rule set throw CompileError themselves, without a line.
        throw CompileError(m_fileName + ":" + std::to_string(m_nLine) + ": " + message);
    }

    std::vector<Word> split(std::string_view line);
    std::string toGbk(const std::string& utf8);
    u32 parseNumber(const std::string& text, u32 nMax, const char* what);
    u8 parseToken(const Word& w);
    void parseRule(const std::vector<Word>& words);
    Node* parseNode(const std::vector<Word>& words);
    void parseActions(Node* pNode, const std::vector<Word>& words, size_t i, u32 nDeepest, bool bUnitOnPath);
    void addNode(int nIndent, Node* pNode);

    std::string m_fileName;
    int m_nLine = 0;
    // Owns every node. When the vector grows only the unique_ptrs move, so the plain pointers in
    // rules, children and the path stay valid.
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<Rule> m_rules;
    // The open path of the current rule: indentation and node, root first.
    std::vector<std::pair<int, Node*>> m_path;
    // Indentation of the current rule's first node, or -1 before there is one.
    int m_nRootIndent = -1;
};

// Cuts a line into quoted texts, single "," and ":" characters, and runs of anything else; an
// unquoted # ends the line. So t1 unit => 5: unit # x gives t1, unit, =>, 5, : and unit, with no
// space needed before the colon.
std::vector<Word> Compiler::split(std::string_view line)
{
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ') {
            i++;
        } else if (c == '\t') {
            fail("tab character: indent and separate with spaces");
        } else if (c == '#') {
            break;
        } else if (c == ',' || c == ':') {
            words.push_back({std::string(1, c), false});
            i++;
        } else if (c == '"') {
            std::string text;
            i++;
            while (true) {
                if (i >= line.size()) fail("unterminated text");
                if (line[i] == '"') break;
                if (line[i] == '\\' && i + 1 < line.size()) i++;
                text += line[i++];
            }
            i++;
            words.push_back({text, true});
        } else {
            // The branches above took every character that stops this scan, so the word has at
            // least one character and the outer loop moves on.
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',' && line[j] != ':' &&
                   line[j] != '"' && line[j] != '#')
                j++;
            words.push_back({std::string(line.substr(i, j - i)), false});
            i = j;
        }
    }
    return words;
}

// Converts UTF-8 text to GBK one character at a time, so that a character
// GBK cannot hold is reported instead of turning into "?".
std::string Compiler::toGbk(const std::string& utf8)
{
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        u8 lead = static_cast<u8>(utf8[i]);
        // The lead byte gives the length: 0xE4 >> 4 is 14, so three bytes. A continuation byte,
        // 0x80 to 0xBF, matches no case, gives 0 and is refused.
        size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > utf8.size()) fail("text is not valid UTF-8");
        for (size_t j = 1; j < n; j++)
            if ((static_cast<u8>(utf8[i + j]) & 0xC0) != 0x80) fail("text is not valid UTF-8");
        std::string one = utf8.substr(i, n);
        // The euro sign is the single byte 0x80 in code page 936, but the
        // front end's text parser delivers it as the symbol A2E3, and rules
        // compare tokens as the parser delivers them.
        std::string gbk = one == "\xE2\x82\xAC" ? std::string("\xA2\xE3") : platform::Utf8ToAnsi(one);
        // GBK trail bytes are 0x40 and above, so a "?" can only be the
        // converter's stand-in for a character it cannot write.
        if (gbk.empty() || (one != "?" && gbk.find('?') != std::string::npos)) fail("\"" + one + "\" cannot be written in GBK");
        out += gbk;
        i += n;
    }
    return out;
}

u32 Compiler::parseNumber(const std::string& text, u32 nMax, const char* what)
{
    u32 v = 0;
    // from_chars takes digits only: an empty text, a sign or a value past 32 bits sets ec, and
    // "12x" stops at the x, short of the end.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) fail(std::string("expected ") + what + ", found \"" + text + "\"");
    if (v > nMax) fail(std::string(what) + " " + text + " is above " + std::to_string(nMax));
    return v;
}

u8 Compiler::parseToken(const Word& w)
{
    if (w.bQuoted || w.text.size() < 2 || w.text[0] != 't') fail("expected a token such as t0, found \"" + w.text + "\"");
    u32 k = parseNumber(w.text.substr(1), 0xFFFF, "token index");
    if (k > kMaxTokenIndex) fail("token index " + std::to_string(k) + " is above 14");
    return static_cast<u8>(k);
}

void Compiler::parseRule(const std::vector<Word>& words)
{
    if (words.size() != 3 || words[1].bQuoted || !words[2].bQuoted)
        fail("a rule line is: rule <name> \"<text that fires it>\"");
    for (const Rule& r : m_rules)
        if (r.name == words[1].text) fail("rule " + words[1].text + " is defined twice");
    // The example is kept in GBK, the encoding of the texts in the program. The name is one
    // unquoted word and so holds no space, which the space-separated lines of FormatMap need.
    m_rules.push_back({words[1].text, toGbk(words[2].text), {}});
    // Closes the previous rule's tree, so that the next node cannot become a child in it and sets
    // a root indentation afresh.
    m_path.clear();
    m_nRootIndent = -1;
}

// Reads token, test and operand up to "=>" or the end of the line. The test decides the operand: a
// mode and a quoted text for 8 to 12, a mode and a number for 13 and 14, nothing for the others.
Node* Compiler::parseNode(const std::vector<Word>& words)
{
    auto node = std::make_unique<Node>();
    Node* p = node.get();
    m_nodes.push_back(std::move(node));
    p->nLine = m_nLine;
    p->nToken = parseToken(words[0]);
    if (words.size() < 2 || words[1].bQuoted) fail("expected a test after " + words[0].text);
    std::optional<u8> test = lookUp(kTests, words[1].text);
    if (!test) fail("unknown test \"" + words[1].text + "\"");
    p->nTest = *test;
    size_t i = 2;
    // Gives null past the last word, so each step below can tell a missing word from a wrong one.
    auto at = [&](size_t j) -> const Word* { return j < words.size() ? &words[j] : nullptr; };
    auto isArrow = [&](size_t j) { return at(j) != nullptr && !at(j)->bQuoted && at(j)->text == "=>"; };

    if (p->nTest >= kTestText && p->nTest <= kTestTail) {
        std::optional<u32> nHead;
        // A byte count may stand before the mode. A leading digit is enough to recognise it, as no
        // text mode starts with one.
        if ((p->nTest == kTestHead || p->nTest == kTestTail) && at(i) && !at(i)->bQuoted && !at(i)->text.empty() &&
            at(i)->text[0] >= '0' && at(i)->text[0] <= '9') {
            nHead = parseNumber(at(i)->text, 255, "byte count");
            i++;
        }
        if (!at(i) || at(i)->bQuoted) fail("test " + words[1].text + " needs a mode");
        std::optional<u8> mode = lookUp(kTextModes, at(i)->text);
        if (!mode) fail("unknown text mode \"" + at(i)->text + "\"");
        p->nMode = *mode;
        i++;
        if (!at(i) || !at(i)->bQuoted) fail("test " + words[1].text + " needs a text in double quotes");
        std::string text = toGbk(at(i)->text);
        i++;
        // Every item between backticks needs at least one byte. For "a``b" the second search
        // starts at 2 and finds a backtick at 2, an empty item; a backtick at the end or an empty
        // text fails the same way.
        if (p->nMode == kModeAnyOf || p->nMode == kModeNoneOf) {
            size_t start = 0;
            while (true) {
                size_t end = text.find('`', start);
                if ((end == std::string::npos ? text.size() : end) == start) fail("empty item in a list separated by `");
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        std::vector<u8> operand;
        // Head and tail operands begin with the byte count, by default the length of the text in
        // GBK. With its length byte, head is "ab" is stored as 03 02 61 62.
        if (p->nTest == kTestHead || p->nTest == kTestTail)
            operand.push_back(static_cast<u8>(nHead ? *nHead : std::min<size_t>(text.size(), 255)));
        operand.insert(operand.end(), text.begin(), text.end());
        // The length must fit the single byte stored in front, and a head or tail count is part of
        // it.
        if (operand.size() > 255) fail("operand is " + std::to_string(operand.size()) + " bytes, above 255");
        p->operandText.push_back(static_cast<u8>(operand.size()));
        p->operandText.insert(p->operandText.end(), operand.begin(), operand.end());
        p->bOperand = true;
    } else if (p->nTest == kTestLength || p->nTest == kTestValue) {
        if (!at(i) || at(i)->bQuoted) fail("test " + words[1].text + " needs a mode");
        std::optional<u8> mode = lookUp(kNumberModes, at(i)->text);
        if (!mode) fail("unknown number mode \"" + at(i)->text + "\"");
        p->nMode = *mode;
        i++;
        if (!at(i) || at(i)->bQuoted) fail("test " + words[1].text + " needs a number");
        p->nOperandValue = static_cast<u16>(parseNumber(at(i)->text, 65535, "number"));
        p->bOperand = true;
        i++;
    }
    // Also refuses operands after a test that takes none, such as t0 any "x".
    if (at(i) && !isArrow(i)) fail("unexpected \"" + at(i)->text + "\"");
    return p;
}

// Encodes the score and the comma-separated actions of a node. An action starts with a byte
// holding its code in the high nibble and a token or count in the low one; some add bytes after
// it. With nothing after the colon the list is empty and is stored as a single length byte of 0.
void Compiler::parseActions(Node* pNode, const std::vector<Word>& words, size_t i, u32 nDeepest, bool bUnitOnPath)
{
    // i is just past "=>": "<score> : action, action ..."
    if (i >= words.size()) fail("expected a score after =>");
    pNode->nScore = static_cast<u8>(parseNumber(words[i].text, 255, "score"));
    pNode->bResult = true;
    i++;
    if (i >= words.size() || words[i].text != ":" || words[i].bQuoted) fail("expected \":\" after the score");
    i++;
    std::vector<u8> list;
    // Refuses a token beyond nDeepest, the highest index tested between the rule's top node and
    // this one.
    auto token = [&](const Word& w) {
        u8 k = parseToken(w);
        if (k > nDeepest)
            fail("action names t" + std::to_string(k) + ", past the deepest token tested on its path (t" +
                 std::to_string(nDeepest) + ")");
        return k;
    };
    while (i < words.size()) {
        size_t end = i;
        while (end < words.size() && !(words[end].text == "," && !words[end].bQuoted)) end++;
        // The words up to the next unquoted comma, so a[0] is the action's name and the rest are
        // its arguments.
        std::vector<Word> a(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(end));
        i = end + 1;
        if (a.empty() || a[0].bQuoted) fail("expected an action");
        const std::string& name = a[0].text;
        auto tokenAction = [&](u8 code) {
            if (a.size() != 2) fail("action " + name + " takes one token");
            // Code and token share a byte: digits t2 gives 4 << 4 | 2 = 0x42.
            list.push_back(static_cast<u8>(code << 4 | token(a[1])));
        };
        auto textArg = [&]() {
            if (a.size() != 2 || !a[1].bQuoted) fail("action " + name + " takes one text in double quotes");
            return toGbk(a[1].text);
        };
        if (name == "chinese") tokenAction(0);
        else if (name == "english") tokenAction(2);
        else if (name == "digits") tokenAction(4);
        else if (name == "number") tokenAction(5);
        else if (name == "amount") tokenAction(6);
        else if (name == "cnumber") tokenAction(12);
        else if (name == "say") {
            std::string text = textArg();
            // Steps by two and wants a lead byte of 0x81 or more with a second byte behind it, so
            // a single-byte character anywhere in the text is refused.
            for (size_t j = 0; j < text.size(); j += 2)
                if (static_cast<u8>(text[j]) < 0x81 || j + 1 >= text.size())
                    fail("say takes whole two-byte characters only");
            if (text.empty() || text.size() / 2 > 15) fail("say takes 1 to 15 characters");
            // The low nibble counts characters, not bytes, hence the limit of 15: two characters
            // give 0x12 and four bytes of text. In words it counts bytes.
            list.push_back(static_cast<u8>(0x10 | text.size() / 2));
            list.insert(list.end(), text.begin(), text.end());
        } else if (name == "words") {
            std::string text = textArg();
            if (text.empty() || text.size() > 15) fail("words takes 1 to 15 bytes");
            list.push_back(static_cast<u8>(0x30 | text.size()));
            list.insert(list.end(), text.begin(), text.end());
        } else if (name == "join") {
            // a includes the name, so 16 words are 15 tokens. join t0 t1 becomes 72 00 01.
            if (a.size() < 2 || a.size() > 16) fail("join takes 1 to 15 tokens");
            list.push_back(static_cast<u8>(0x70 | (a.size() - 1)));
            for (size_t j = 1; j < a.size(); j++) list.push_back(token(a[j]));
        } else if (name == "symbol") {
            if (a.size() == 2 && a[1].bQuoted) {
                std::string text = toGbk(a[1].text);
                if (text.size() != 2 || static_cast<u8>(text[0]) < 0x81) fail("symbol takes one two-byte character");
                // A literal needs a code of its own, 9, because the low nibble of code 8 is a
                // token index: symbol t1 is 0x81.
                list.push_back(0x91);
                list.insert(list.end(), text.begin(), text.end());
            } else {
                tokenAction(8);
            }
        } else if (name == "unit") {
            if (a.size() != 1) fail("action unit takes nothing");
            if (!bUnitOnPath) fail("action unit needs a unit test on its path");
            list.push_back(0xA0);
        } else if (name == "tail") {
            if (a.size() != 4 || a[2].text != "from") fail("tail is: tail t<k> from <byte>");
            // tail t1 from 3 becomes B1 03.
            list.push_back(static_cast<u8>(0xB0 | token(a[1])));
            list.push_back(static_cast<u8>(parseNumber(a[3].text, 255, "byte")));
        } else {
            fail("unknown action \"" + name + "\"");
        }
    }
    // The limit leaves out the length byte added below: a full list takes 31 bytes in the program.
    if (list.size() > kMaxActionBytes)
        fail("action list is " + std::to_string(list.size()) + " bytes, above 30");
    pNode->actions.push_back(static_cast<u8>(list.size()));
    pNode->actions.insert(pNode->actions.end(), list.begin(), list.end());
}

// Finds a node's parent from its indentation. After lines at 2 and 4, another at 4 pops its
// sibling and goes under the node at 2. A line at 3 would pop the 4 as well, but is refused
// because 4 is not 3.
void Compiler::addNode(int nIndent, Node* pNode)
{
    if (m_rules.empty()) fail("a node outside a rule");
    if (m_nRootIndent < 0) {
        if (nIndent == 0) fail("a node must be indented under its rule");
        m_nRootIndent = nIndent;
    }
    // Going back out must land on the indentation of a line above.
    int nPopped = -1;
    // Works outwards, so nPopped ends as the shallowest indentation closed, the level the new line
    // must share.
    while (!m_path.empty() && m_path.back().first >= nIndent) {
        nPopped = m_path.back().first;
        m_path.pop_back();
    }
    if (nPopped >= 0 && nPopped != nIndent) fail("indentation matches no line above");
    // The front end's load check refuses a program nested deeper than
    // kRuleMaxDepth (a rule's top node is level 1), and with it every
    // front-end instance; such a rule is refused here, at its line.
    if (m_path.size() >= kRuleMaxDepth)
        fail("node nested " + std::to_string(m_path.size() + 1) + " levels deep, past the " +
             std::to_string(kRuleMaxDepth) + " levels the front end accepts");
    if (m_path.empty()) {
        if (nIndent != m_nRootIndent) fail("indentation matches no line above");
        m_rules.back().roots.push_back(pNode);
    } else {
        Node* pParent = m_path.back().second;
        // The program stores the number of children in one byte.
        if (pParent->children.size() >= kMaxCount) fail("more than 255 children");
        pParent->children.push_back(pNode);
    }
    // The node is now the innermost open one: a deeper next line becomes its child, and Run
    // collects the tokens tested from this path.
    m_path.push_back({nIndent, pNode});
}

// Reads all lines, checks the rules as a whole, assigns offsets, then writes. Assigning and
// writing walk the same groups in the same order, and the recorded offsets are right only as long
// as they do.
Program Compiler::Run(std::string_view source)
{
    size_t pos = 0;
    std::vector<Node*> roots;
    // With <= a last line without a newline is read like the others; end + 1 then lies past the
    // size and ends the loop.
    while (pos <= source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        m_nLine++;
        if (m_nLine == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        int nIndent = 0;
        while (static_cast<size_t>(nIndent) < line.size() && line[static_cast<size_t>(nIndent)] == ' ') nIndent++;
        std::vector<Word> words = split(line);
        if (words.empty()) continue;
        if (!words[0].bQuoted && words[0].text == "rule") {
            if (nIndent != 0) fail("a rule line starts at the first column");
            parseRule(words);
            continue;
        }
        Node* pNode = parseNode(words);
        addNode(nIndent, pNode);
        size_t arrow = 0;
        while (arrow < words.size() && !(words[arrow].text == "=>" && !words[arrow].bQuoted)) arrow++;
        if (arrow < words.size()) {
            u32 nDeepest = 0;
            bool bUnit = false;
            // Needs addNode to have run, so that the path ends in this node and its own test
            // counts. A path testing t0, t2 and t1 gives 2.
            for (auto& [indent, p] : m_path) {
                nDeepest = std::max<u32>(nDeepest, p->nToken);
                bUnit = bUnit || p->nTest == kTestUnit;
            }
            parseActions(pNode, words, arrow + 1, nDeepest, bUnit);
        }
    }
    for (const Rule& r : m_rules) {
        m_nLine = 0;
        if (r.roots.empty()) throw CompileError(m_fileName + ": rule " + r.name + " has no node");
        // The top nodes of all rules form one group in source order; the program itself does not
        // mark where a rule begins.
        roots.insert(roots.end(), r.roots.begin(), r.roots.end());
    }
    // Counts top nodes, since that is the number the header stores in one byte: a rule with three
    // of them uses three of the 255.
    if (roots.size() > kMaxCount) throw CompileError(m_fileName + ": more than 255 rules");
    bool bCatchAll = false;
    // Only top nodes are looked at: t0 any nested under another node does not count as the
    // catch-all.
    for (const Node* p : roots)
        bCatchAll = bCatchAll || (p->nTest == kTestAny && p->nToken == 0 && p->bResult && p->nScore > 0);
    if (!bCatchAll)
        throw CompileError(m_fileName + ": no catch-all rule (t0 any with a positive score): a token no rule "
                                        "matches would be dropped unread");

    // Sibling groups back to back, breadth first; then the shared texts.
    u32 nPos = kHeaderBytes;
    std::vector<std::vector<Node*>> groups{roots};
    // Loops by index because groups grows inside the body. Growth moves the inner vectors but
    // leaves their elements in place, so the loop over groups[g] that appends can carry on.
    for (size_t g = 0; g < groups.size(); g++) {
        for (Node* p : groups[g]) {
            p->nOffset = nPos;
            // Siblings end up without gaps, so a parent needs only its first child's offset and
            // their number.
            nPos += p->Size();
        }
        for (Node* p : groups[g])
            if (!p->children.empty()) groups.push_back(p->children);
    }
    // Blobs are shared by content; the map only finds a repeat (the order of
    // the program is blobOrder), so any strict order does, and this one keeps
    // g++ 12 from a false warning on the standard byte comparison.
    struct BlobLess {
        bool operator()(const std::vector<u8>& a, const std::vector<u8>& b) const
        {
            if (a.size() != b.size()) return a.size() < b.size();
            return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
        }
    };
    std::map<std::vector<u8>, u32, BlobLess> blobs;
    std::vector<const std::vector<u8>*> blobOrder;
    auto place = [&](const std::vector<u8>& b) {
        // For bytes seen before, emplace returns the existing entry with its earlier offset and
        // nPos stays put, so equal operands and action lists are stored once.
        auto [it, bNew] = blobs.emplace(b, nPos);
        if (bNew) {
            nPos += static_cast<u32>(b.size());
            // Addresses of map keys do not change as the map grows, so these pointers hold until
            // the bytes are written.
            blobOrder.push_back(&it->first);
        }
        return it->second;
    };
    // An offset of 0 means there is none; no text can lie there, as the header does.
    std::map<const Node*, std::pair<u32, u32>> textAt;  // operand, action list
    for (const auto& g : groups)
        for (const Node* p : g)
            textAt[p] = {p->operandText.empty() ? 0 : place(p->operandText), p->bResult ? place(p->actions) : 0};
    // Must come before the offsets are cut to 16 bits: at 65536 bytes the last byte is at 65535,
    // the highest a u16 can name.
    if (nPos > kMaxProgramBytes)
        throw CompileError(m_fileName + ": program is " + std::to_string(nPos) + " bytes, above 64 KiB");

    Program out;
    std::vector<u8>& b = out.bytes;
    b.reserve(nPos);
    // Low byte first: 0x1234 is written as 34 12.
    auto u16le = [&](u32 v) {
        b.push_back(static_cast<u8>(v));
        b.push_back(static_cast<u8>(v >> 8));
    };
    // The header is 2 bytes of version, 2 zero bytes and the number of top nodes, the 5 of
    // kHeaderBytes.
    u16le(kVersion);
    u16le(0);
    b.push_back(static_cast<u8>(roots.size()));
    for (const auto& g : groups) {
        for (const Node* p : g) {
            // The flags say which optional fields follow the three fixed bytes: 8 for children, 4
            // for an operand, 2 for a result. The fields come in that order too.
            u8 nFlags = static_cast<u8>((p->children.empty() ? 0 : 8) | (p->bOperand ? 4 : 0) | (p->bResult ? 2 : 0));
            // The token is stored one higher, so the nibble runs from 1 to 15: t2 unit gives 3 <<
            // 4 | 7 = 0x37.
            b.push_back(static_cast<u8>((p->nToken + 1) << 4 | p->nTest));
            b.push_back(static_cast<u8>(p->nMode << 4 | nFlags));
            b.push_back(0);
            if (!p->children.empty()) {
                b.push_back(static_cast<u8>(p->children.size()));
                u16le(p->children.front()->nOffset);
            }
            if (p->bOperand) u16le(p->operandText.empty() ? p->nOperandValue : textAt[p].first);
            if (p->bResult) {
                b.push_back(p->nScore);
                u16le(textAt[p].second);
            }
        }
    }
    // Must follow the order in which place gave out offsets; the map's own order is by size and
    // content and would not match.
    for (const std::vector<u8>* blob : blobOrder) b.insert(b.end(), blob->begin(), blob->end());

    for (const Rule& r : m_rules) {
        RuleInfo info{r.name, r.example, {}};
        // Visits the rule's tree with a stack instead of recursion. The last node pushed is taken
        // first, so results come from the last branch to the first, and an action list shared by
        // two nodes is listed twice.
        std::vector<const Node*> stack(r.roots.begin(), r.roots.end());
        while (!stack.empty()) {
            const Node* p = stack.back();
            stack.pop_back();
            if (p->bResult) info.results.push_back(static_cast<u16>(textAt[p].second));
            stack.insert(stack.end(), p->children.begin(), p->children.end());
        }
        out.rules.push_back(std::move(info));
    }
    return out;
}

} // namespace

// Turns a read error into a CompileError, so a caller handles an unreadable source like a bad one.
std::string ReadSource(const std::string& path)
{
    try {
        return platform::ReadFileAtMost(path, kMaxSourceBytes, "a rule source");
    } catch (const platform::FileError& e) {
        throw CompileError(path + ": " + e.GetReason());
    }
}

// Makes a new Compiler for each call, since Run does not reset its rules, path or line number.
// fileName appears only in messages.
Program Compile(std::string_view source, const std::string& fileName)
{
    return Compiler(fileName).Run(source);
}

// Gives each rule a line with its name, the example's GBK bytes in hex and the offsets of its
// action lists. A rule r with example AB and lists at 40 and 52 gives r 4142 40,52.
std::string FormatMap(const Program& program)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const RuleInfo& r : program.rules) {
        out += r.name + " ";
        for (char c : r.example) {
            // The cast comes first because char may be signed, and a GBK byte above 0x7F would
            // then give a negative index.
            out += kHex[static_cast<u8>(c) >> 4];
            out += kHex[static_cast<u8>(c) & 15];
        }
        out += " ";
        for (size_t i = 0; i < r.results.size(); i++) {
            if (i > 0) out += ',';
            out += std::to_string(r.results[i]);
        }
        out += "\n";
    }
    return out;
}

} // namespace smrules
