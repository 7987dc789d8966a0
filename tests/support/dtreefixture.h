#pragma once
// DTreeFixture: builds a small vqDTree image by hand (header, nodes,
// question bitmaps, phone maps) for tests of the tree walk. It writes the
// layout with its own code and never calls the model stage's writer.

#include <cstdint>
#include <initializer_list>
#include <vector>

class DTreeFixture {
public:
    // Model phone nPhone's trees start at node nRoot, one per state.
    DTreeFixture& Phone(unsigned nPhone, unsigned nRoot, unsigned nStates);
    // A leaf holding nState.
    DTreeFixture& Leaf(int nState);
    // A question node: nQues is the question index, bLeft asks about the left
    // neighbour; a child >= 0 is a state, -n continues at node n.
    DTreeFixture& Ask(unsigned nQues, bool bLeft, int nNo, int nYes);
    // A node with a raw question field (for broken trees).
    DTreeFixture& RawNode(uint16_t nQuesField, int nNo, int nYes);
    // A question that the listed model phones answer yes.
    DTreeFixture& Question(std::initializer_list<unsigned> phones);
    DTreeFixture& Map1(unsigned nFrontId, unsigned nPhone);
    DTreeFixture& Map2(unsigned nPhone, unsigned nUnit);

    std::vector<uint8_t> Bytes() const;

private:
    struct Node {
        uint16_t nQues;
        int16_t nNo, nYes;
    };
    std::vector<Node> m_nodes;
    std::vector<std::vector<uint8_t>> m_questions;
    uint16_t m_root[180] = {};
    uint16_t m_states[180] = {};
    uint8_t m_map1[129] = {};
    uint8_t m_map2[180] = {};
};
