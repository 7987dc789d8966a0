/*
 * Chained calls collect nodes, questions and per-phone tables, which Bytes then lays out as one
 * little-endian image. A node's index is its place in the order of the Leaf, Ask and RawNode
 * calls, and a question's index its place among the Question calls, so the root and child numbers
 * passed in must match that order.
 */
#include "support/dtreefixture.h"

#include "support/bytebuilder.h"

DTreeFixture& DTreeFixture::Phone(unsigned nPhone, unsigned nRoot, unsigned nStates)
{
    m_root[nPhone] = static_cast<uint16_t>(nRoot);
    m_states[nPhone] = static_cast<uint16_t>(nStates);
    return *this;
}

DTreeFixture& DTreeFixture::Leaf(int nState)
{
    // Question field 0 marks a leaf, whose state goes into both child slots.
    m_nodes.push_back({0, static_cast<int16_t>(nState), static_cast<int16_t>(nState)});
    return *this;
}

DTreeFixture& DTreeFixture::Ask(unsigned nQues, bool bLeft, int nNo, int nYes)
{
    // The index is stored plus one to keep 0 free for leaves, so question 2 about the left
    // neighbour becomes 0x8003.
    return RawNode(static_cast<uint16_t>((nQues + 1) | (bLeft ? 0x8000 : 0)), nNo, nYes);
}

DTreeFixture& DTreeFixture::RawNode(uint16_t nQuesField, int nNo, int nYes)
{
    m_nodes.push_back({nQuesField, static_cast<int16_t>(nNo), static_cast<int16_t>(nYes)});
    return *this;
}

DTreeFixture& DTreeFixture::Question(std::initializer_list<unsigned> phones)
{
    std::vector<uint8_t> bitmap(23, 0);
    // Phone 10 sets bit 2 of byte 1; 23 bytes have room for 180 phones.
    for (unsigned p : phones) bitmap[p / 8] |= static_cast<uint8_t>(1u << (p % 8));
    m_questions.push_back(bitmap);
    return *this;
}

DTreeFixture& DTreeFixture::Map1(unsigned nFrontId, unsigned nPhone)
{
    m_map1[nFrontId] = static_cast<uint8_t>(nPhone);
    return *this;
}

DTreeFixture& DTreeFixture::Map2(unsigned nPhone, unsigned nUnit)
{
    m_map2[nPhone] = static_cast<uint8_t>(nUnit);
    return *this;
}

std::vector<uint8_t> DTreeFixture::Bytes() const
{
    const uint32_t nNodes = static_cast<uint32_t>(m_nodes.size());
    ByteBuilder b;
    b.Zeros(8);                      // 0 not used
    b.U32Le(1056);                   // 8 nodes
    // Nodes take 6 bytes, so two of them put the bitmaps at 1068.
    b.U32Le(1056 + 6 * nNodes);      // 12 bitmaps
    b.U32Le(nNodes);                 // 16 node count
    b.U32Le(static_cast<uint32_t>(m_questions.size())); // 20 question count
    for (uint16_t r : m_root) b.U16Le(r);     // 24 root starts
    for (uint16_t s : m_states) b.U16Le(s);   // 384 state counts
    for (uint8_t m : m_map1) b.U8(m);         // 744 map 1
    for (uint8_t m : m_map2) b.U8(m);         // 873 map 2
    b.Zeros(3);                               // 1053 padding
    for (const Node& n : m_nodes)
        b.U16Le(n.nQues).U16Le(static_cast<uint16_t>(n.nNo)).U16Le(static_cast<uint16_t>(n.nYes));
    for (const std::vector<uint8_t>& q : m_questions) b.Bytes(q);
    return b.Data();
}
