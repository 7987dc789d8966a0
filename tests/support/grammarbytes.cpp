/*
 * Lays out a grammar in one pass, with lexicon offsets worked out before the nodes that refer to
 * them are written.
 */
#include "support/grammarbytes.h"

#include "support/bytebuilder.h"

std::vector<u8> GrammarBytes(const std::vector<TestGrmNode>& nodes, const std::vector<std::vector<u8>>& lexicons,
                             u32 nType)
{
    const u32 N = static_cast<u32>(nodes.size());
    ByteBuilder b;
    b.U32Le(1).U32Le(24 + 4 * N).U32Le(N).U32Le(8000).U32Le(nType).U32Le(0).Zeros(4 * N);
    std::vector<u32> lexAt;
    // The first lexicon follows the header, slots and nodes: with two nodes at 24 + 152 * 2 = 328.
    u32 at = 24 + (4 + 148) * N;
    for (const std::vector<u8>& lex : lexicons) {
        lexAt.push_back(at);
        at += static_cast<u32>(lex.size());
    }
    for (u32 i = 0; i < N; ++i) {
        const TestGrmNode& n = nodes[i];
        b.U8(static_cast<u8>(i)).U8(n.next).U8(n.alt).U8(n.kind).U8(n.end).U8(n.join).Zeros(2).U32Le(n.syntax);
        // Names are cut at 20 units; shorter ones are zero-filled.
        for (size_t c = 0; c < 20; ++c) b.U16Le(c < n.name.size() ? static_cast<u8>(n.name[c]) : 0);
        b.U32Le(n.embedded >= 0 ? lexAt[static_cast<size_t>(n.embedded)] : 0);
        b.Zeros(92);
    }
    for (const std::vector<u8>& lex : lexicons) b.Bytes(lex);
    return b.Data();
}
