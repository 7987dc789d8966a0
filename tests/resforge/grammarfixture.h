#pragma once
// Grammar blocks for the tests of the stages after the grammar stage:
// lexicon blocks built from hand-made nodes (or from a lexicon's bytes) with
// CmdDesc records behind them, as the grammar stage assembles them, and a
// set of LexiconDesc records that owns its blocks. Written with the tests'
// own byte builder.

#include "resforge/builddriver.h"
#include "support/bytebuilder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

struct FixtureNode {
    u16 nWord;    // first field: flag bit and word index + 1
    u16 nParent;  // parent index + 1
    u16 nLevel;
    u16 nState;
};

// The 8 bytes of CmdDesc i of a fixture: ID 0x0100 + i, fThresh 0x0200 + i,
// type 0, prior score 0x0300 + i, so a record shows where it came from.
inline std::vector<u8> FixtureCmdDesc(u32 i)
{
    return ByteBuilder().U16Le(static_cast<u16>(0x0100 + i)).U16Le(static_cast<u16>(0x0200 + i)).U16Le(0)
        .U16Le(static_cast<u16>(0x0300 + i)).Data();
}

// A GrmM0Lexicon of the nodes with nWords words, then 4 bytes of alignment
// room, then nWords CmdDesc records; the header's word count and CmdDesc
// offset set as the builder and the grammar stage set them.
inline std::vector<u8> LexiconBlock(const std::vector<FixtureNode>& nodes, u16 nFlagged, u32 nWords)
{
    ByteBuilder b;
    b.U16Le(static_cast<u16>(nodes.size())).U16Le(nFlagged).U32Le(0x20080114).U32Le(nWords).U32Le(20);
    b.U32Le(20 + 8 * static_cast<u32>(nodes.size()) + 4);
    for (const FixtureNode& n : nodes) b.U16Le(n.nWord).U16Le(n.nParent).U16Le(n.nLevel).U16Le(n.nState);
    b.Zeros(4);
    for (u32 i = 0; i < nWords; i++) b.Bytes(FixtureCmdDesc(i));
    return b.Data();
}

// The same around a lexicon written by the lexicon builder.
inline std::vector<u8> LexiconBlock(std::vector<u8> lexicon, u32 nWords)
{
    ByteBuilder b;
    b.Bytes(lexicon).Zeros(4);
    for (u32 i = 0; i < nWords; i++) b.Bytes(FixtureCmdDesc(i));
    std::vector<u8> block = b.Data();
    for (int k = 0; k < 4; k++) {
        block[8 + k] = static_cast<u8>(nWords >> (8 * k));
        block[16 + k] = static_cast<u8>((lexicon.size() + 4) >> (8 * k));
    }
    return block;
}

// LexiconDesc records that own malloc'd copies of their blocks.
class GrammarSet {
public:
    GrammarSet() = default;
    ~GrammarSet() { FreeLexiconDesc(static_cast<u32>(m_n), m_p); }
    GrammarSet(const GrammarSet&) = delete;
    GrammarSet& operator=(const GrammarSet&) = delete;

    void Add(u32 nID, const std::vector<u8>& block, u16 nCmdNum, u32 nMin = 200, u32 nMax = 4000)
    {
        auto* p = static_cast<LexiconDesc*>(calloc(m_n + 1, sizeof(LexiconDesc)));
        if (m_n) memcpy(p, m_p, m_n * sizeof(LexiconDesc));
        free(m_p);
        m_p = p;
        LexiconDesc& d = m_p[m_n++];
        d.nID = nID;
        d.nDataSize = static_cast<u32>(block.size());
        d.pData = static_cast<u8*>(malloc(block.size()));
        memcpy(d.pData, block.data(), block.size());
        d.nCmdNum = nCmdNum;
        d.nMinSpeechLenMS = nMin;
        d.nMaxSpeechLenMS = nMax;
    }
    LexiconDesc* Get() { return m_p; }
    LexiconDesc& operator[](size_t i) { return m_p[i]; }
    u32 Size() const { return static_cast<u32>(m_n); }
    std::vector<u8> Block(size_t i) const { return std::vector<u8>(m_p[i].pData, m_p[i].pData + m_p[i].nDataSize); }

private:
    LexiconDesc* m_p = nullptr;
    size_t m_n = 0;
};
