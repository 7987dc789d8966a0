/*
 * Turns a word list into lexicon bytes and prints such bytes as text. Building runs in a fixed
 * order: sort, trie, emit, balance, then serialisation, because the file offsets depend on the
 * final sizes of the word lists and the node table. The word lists are gathered apart from the
 * nodes, since they go into the lexicon when it is unnamed and into the separate record when it is
 * named. DumpLexicon reads back the same layout.
 */
#include "support/grmlexref.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// One state of the uncompressed trie.
struct Trie {
    u16 state = 0;
    // Part of the child's identity together with state: an ending and a continuing child may carry
    // the same state side by side.
    bool bEnd = false;            // a word's last state; a leaf
    std::vector<size_t> words;    // the words ending here, in sorted order
    std::vector<std::unique_ptr<Trie>> kids;  // in sorted order of the words that made them
};

// A node owns chain consecutive entries of the state array, starting at first. When words is 0,
// link is the index of the first child; otherwise it is the byte offset of the word list. Node 0
// is the root, which is no one's child or sibling, so 0 can mean none in link and sib.
struct Node {
    u32 chain = 0, words = 0, link = 0, sib = 0, first = 0;
};

// Output gathered while the trie is walked. pWords points at the caller's sorted words, and
// nListBase is where lists will start in its final buffer, so links are final when written.
struct Out {
    const std::vector<RefLexWord>* pWords;
    u32 nListBase;
    std::vector<Node> nodes;
    std::vector<u16> states;
    std::vector<u8> lists;
};

void putU16(std::vector<u8>& v, u16 x)
{
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}

void putU32(std::vector<u8>& v, u32 x)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
}

void pad4(std::vector<u8>& v)
{
    while (v.size() % 4 != 0) v.push_back(0);
}

u32 getU32(const std::vector<u8>& v, size_t at)
{
    // at() throws on a damaged offset. The top byte is widened first so that the shift can't reach
    // an int's sign bit.
    return v.at(at) | (v.at(at + 1) << 8) | (v.at(at + 2) << 16) | (static_cast<u32>(v.at(at + 3)) << 24);
}

u16 getU16(const std::vector<u8>& v, size_t at) { return static_cast<u16>(v.at(at) | (v.at(at + 1) << 8)); }

// The sort compares these bytes, not the characters, so the low byte counts first: U+0100 (00 01)
// comes before U+0001 (01 00).
std::vector<u8> textBytes(const std::u16string& s)
{
    std::vector<u8> b;
    for (char16_t c : s) putU16(b, static_cast<u16>(c));
    return b;
}

// Appends one word end's list: all the ids, then the zero-terminated texts in the same order, then
// padding. Only neighbours with the same id and text are merged: for one text, ids 7, 7, 9 give
// two entries, but 7, 9, 7 give three.
void writeList(Out& o, size_t node, const std::vector<size_t>& ending)
{
    std::vector<size_t> kept;
    for (size_t i = 0; i < ending.size(); ++i) {
        const RefLexWord& w = (*o.pWords)[ending[i]];
        if (i > 0) {
            const RefLexWord& prev = (*o.pWords)[ending[i - 1]];
            if (prev.nId == w.nId && prev.text == w.text) continue;
        }
        kept.push_back(ending[i]);
    }
    // The link has to be taken before anything is appended, as it marks the start of this list.
    o.nodes[node].link = o.nListBase + static_cast<u32>(o.lists.size());
    o.nodes[node].words = static_cast<u32>(kept.size());
    for (size_t k : kept) putU32(o.lists, (*o.pWords)[k].nId);
    for (size_t k : kept) {
        for (u8 b : textBytes((*o.pWords)[k].text)) o.lists.push_back(b);
        putU16(o.lists, 0);
    }
    pad4(o.lists);
}

// Numbers the children of trie node t (whose states end engine node tNode)
// in preorder; an only child joins tNode's chain while it has room.
void emit(Out& o, const Trie& t, size_t tNode, bool bRoot)
{
    size_t prev = 0;
    for (const auto& kid : t.kids) {
        size_t idx;
        // A single path of eight states fills node 1 with six and opens node 2 for the other two.
        // Nodes are reached by index because push_back may move them.
        if (!bRoot && t.kids.size() == 1 && o.nodes[tNode].chain < 6) {
            idx = tNode;
        } else {
            idx = o.nodes.size();
            Node n;
            // The states of a chain are pushed one after another before any other node's, so first
            // and chain are enough to find them.
            n.first = static_cast<u32>(o.states.size());
            o.nodes.push_back(n);
            // The first child hangs on the parent's link, each later one on the sibling before it.
            if (prev != 0) o.nodes[prev].sib = static_cast<u32>(idx);
            else o.nodes[tNode].link = static_cast<u32>(idx);
            prev = idx;
        }
        o.nodes[idx].chain++;
        o.states.push_back(kid->state);
        if (kid->bEnd) writeList(o, idx, kid->words);
        else emit(o, *kid, idx, false);
    }
}

void balance(std::vector<Node>& nodes)
{
    for (size_t i = 1; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        // A word end's link is a list offset and must not be used as a node index.
        if (n.words != 0 || n.link == 0) continue;
        Node& c = nodes[n.link];
        if (c.sib != 0) continue;
        const int g = static_cast<int>(n.chain) - static_cast<int>(c.chain);
        if (g < 2) continue;
        // Moves half of the surplus to the child. Chains of 6 and 2 become 4 and 4, and the
        // child's first goes from 6 to 4. No state has to move, because an only child's states
        // directly follow its parent's.
        const u32 h = static_cast<u32>(g / 2);
        n.chain -= h;
        c.chain += h;
        c.first -= h;
    }
}

} // namespace

RefLexicon BuildRefLexicon(std::vector<RefLexWord> words, const std::u16string& name, u32 nCrc, u32 nModelType,
                           u32 nModelStamp)
{
    std::stable_sort(words.begin(), words.end(), [](const RefLexWord& a, const RefLexWord& b) {
        if (a.states != b.states) return a.states < b.states;
        return textBytes(a.text) < textBytes(b.text);
    });
    Trie root;
    for (size_t w = 0; w < words.size(); ++w) {
        Trie* t = &root;
        for (size_t i = 0; i < words[w].states.size(); ++i) {
            const bool bEnd = i + 1 == words[w].states.size();
            const u16 s = words[w].states[i];
            Trie* next = nullptr;
            for (auto& k : t->kids)
                if (k->state == s && k->bEnd == bEnd) next = k.get();
            if (next == nullptr) {
                t->kids.push_back(std::make_unique<Trie>());
                next = t->kids.back().get();
                next->state = s;
                next->bEnd = bEnd;
            }
            t = next;
        }
        t->words.push_back(w);
    }

    const bool bNamed = !name.empty();
    Out o;
    o.pWords = &words;
    // Lists start after the record's three leading words, or after the 68-byte lexicon header.
    o.nListBase = bNamed ? 12 : 68;
    // Without words there are no nodes at all, not even a root.
    if (!words.empty()) {
        o.nodes.push_back(Node{});
        emit(o, root, 0, true);
        balance(o.nodes);
    }

    RefLexicon r;
    std::vector<u8>& lex = r.lexicon;
    // The parts follow each other as header, lists when unnamed, nodes and states.
    const u32 nNodesAt = 68 + (bNamed ? 0 : static_cast<u32>(o.lists.size()));
    const u32 nStatesAt = nNodesAt + 16 * static_cast<u32>(o.nodes.size());
    putU32(lex, 0);
    for (size_t i = 0; i < 18; ++i) putU16(lex, i < name.size() ? static_cast<u16>(name[i]) : 0);
    putU32(lex, bNamed ? nModelStamp : 0);
    putU32(lex, static_cast<u32>(o.nodes.size()));
    putU32(lex, nStatesAt);
    putU32(lex, nNodesAt);
    putU32(lex, nCrc);
    putU32(lex, 8000);
    putU32(lex, nModelType);
    if (!bNamed) lex.insert(lex.end(), o.lists.begin(), o.lists.end());
    for (const Node& n : o.nodes) {
        lex.push_back(static_cast<u8>(n.chain));
        lex.push_back(static_cast<u8>(n.words));
        putU16(lex, 0);
        putU32(lex, n.link);
        putU32(lex, n.sib);
        putU32(lex, n.first);
    }
    for (u16 s : o.states) putU16(lex, s);
    pad4(lex);
    if (bNamed) {
        putU32(r.record, 8000);
        putU32(r.record, nModelType);
        putU32(r.record, nCrc);
        r.record.insert(r.record.end(), o.lists.begin(), o.lists.end());
    }
    return r;
}

std::vector<std::string> DumpLexicon(const std::vector<u8>& lexicon, const std::vector<u8>* pRecord)
{
    std::vector<std::string> lines;
    const u32 nNodes = getU32(lexicon, 44);
    const u32 nStatesAt = getU32(lexicon, 48);
    const u32 nNodesAt = getU32(lexicon, 52);
    // Links count from the start of whichever buffer holds the lists, so they index it directly.
    const std::vector<u8>& lists = pRecord != nullptr ? *pRecord : lexicon;
    for (u32 i = 0; i < nNodes; ++i) {
        const size_t at = nNodesAt + 16 * i;
        const u32 chain = lexicon.at(at), words = lexicon.at(at + 1);
        const u32 link = getU32(lexicon, at + 4), sib = getU32(lexicon, at + 8), first = getU32(lexicon, at + 12);
        std::string line = "node " + std::to_string(i) + ": chain " + std::to_string(chain) + " words " +
                           std::to_string(words) + " link " + std::to_string(link) + " sib " + std::to_string(sib) +
                           " states";
        for (u32 k = 0; k < chain; ++k) {
            line += ' ';
            line += std::to_string(getU16(lexicon, nStatesAt + 2 * (first + k)));
        }
        if (words != 0) {
            line += " [";
            // Texts begin after the ids: two words at link 68 put them at 76.
            size_t textAt = link + 4 * words;
            for (u32 w = 0; w < words; ++w) {
                if (w != 0) line += ", ";
                line += std::to_string(getU32(lists, link + 4 * w)) + " '";
                for (u16 c = getU16(lists, textAt); c != 0; c = getU16(lists, textAt)) {
                    line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
                    textAt += 2;
                }
                textAt += 2;
                line += "'";
            }
            line += "]";
        }
        lines.push_back(line);
    }
    return lines;
}
