/*
 * Serialises a TestModel into file payloads and has BuildDataFile put the header and checksum in
 * front. ModelFilePayload writes a 112-byte fixed part with zeros for the table offsets, then
 * appends each table and patches its offset from the size reached so far. The order of the writes
 * is therefore the layout, and an added field shifts everything after it.
 */
#include "support/esrmodelfile.h"

#include "support/bytebuilder.h"
#include "support/datafile.h"

namespace {

// Fixes the byte order once, so that the payload code is the same for both orders.
class Writer {
public:
    explicit Writer(bool bBig) : m_bBig(bBig) {}
    void U8(u8 v) { m_b.U8(v); }
    void U16(u16 v) { m_bBig ? m_b.U16Be(v) : m_b.U16Le(v); }
    void U32(u32 v) { m_bBig ? m_b.U32Be(v) : m_b.U32Le(v); }
    void Patch32(size_t at, u32 v) { m_bBig ? m_b.PatchU32Be(at, v) : m_b.PatchU32Le(at, v); }
    size_t Size() const { return m_b.Size(); }
    const std::vector<u8>& Data() const { return m_b.Data(); }

private:
    bool m_bBig;
    ByteBuilder m_b;
};

} // namespace

TestModel SimpleTestModel(u32 nStates)
{
    TestModel m;
    m.states.resize(nStates);
    for (TestState& s : m.states) s.gauss.resize(1);
    // The precision indices in this model are all 0, so this single entry serves every Gaussian.
    m.precision[0] = 256;
    return m;
}

std::vector<u8> ModelFilePayload(const TestModel& m)
{
    Writer w(m.bBigEndian);
    w.U32(8000);
    w.U32(m.nType);
    for (u32 t : m.thresholds) w.U32(t);
    for (int i = 0; i < 5; ++i) w.U32(0);  // offsets 28..40 and the highest id, patched below
    w.U16(m.background);
    w.U16(0);
    // Only this field follows codebookSize; the codebook tables below stay at 80 rows.
    w.U32(m.codebookSize);
    for (int i = 0; i < 3; ++i) w.U32(0);  // offsets 56..64
    w.U16(m.maxActive);
    w.U16(m.tokenPool);
    w.U16(m.groupPool);
    for (i16 s : m.scales) w.U16(static_cast<u16>(s));
    for (u8 s : m.shifts) w.U8(s);
    // 112: Gaussians.
    w.Patch32(28, static_cast<u32>(w.Size()));
    // A Gaussian comes to 72 bytes, so two states with one each put the state table at 112 + 144 =
    // 256.
    for (const TestState& s : m.states)
        for (const TestGauss& g : s.gauss) {
            w.U32(g.gconst);
            for (i16 v : g.mean) w.U16(static_cast<u16>(v));
            for (u8 v : g.index) w.U8(v);
            w.U16(g.entry);
            w.U16(static_cast<u16>(g.weight));
            w.U32(g.offset);
            for (u8 v : g.mask) w.U8(v);
            w.U16(0);
        }
    w.Patch32(32, static_cast<u32>(w.Size()));
    u32 nFirst = 0;
    for (const TestState& s : m.states) {
        w.U16(s.selfCost);
        w.U16(s.exitCost);
        w.U16(static_cast<u16>(s.gauss.size()));
        // Index of the state's first Gaussian: counts of 1, 3 and 2 give 0, 1 and 4.
        w.U16(static_cast<u16>(nFirst));
        nFirst += static_cast<u32>(s.gauss.size());
    }
    w.Patch32(36, static_cast<u32>(w.Size()));
    for (u16 p : m.precision) w.U16(p);
    w.Patch32(40, static_cast<u32>(w.Size()));
    for (u32 c : m.constants) w.U32(c);
    // Needs at least one state: with none the subtraction wraps to 0xFFFFFFFF.
    w.Patch32(44, static_cast<u32>(m.states.size()) - 1);
    w.Patch32(56, static_cast<u32>(w.Size()));
    for (u16 v : m.weights) w.U16(v);
    w.Patch32(60, static_cast<u32>(w.Size()));
    for (const auto& row : m.cbMeans)
        for (i16 v : row) w.U16(static_cast<u16>(v));
    w.Patch32(64, static_cast<u32>(w.Size()));
    for (const auto& row : m.cbIndex)
        for (u8 v : row) w.U8(v);
    while (w.Size() % 4 != 0) w.U8(0);
    return w.Data();
}

std::vector<u8> MHTabFilePayload(const TestModel& m)
{
    // Little-endian whatever m.bBigEndian says, which agrees with the default header that
    // MHTabFile asks for.
    Writer w(false);
    w.U32(8000);
    w.U32(m.nType);
    // States beyond the end of fallback get 0, and surplus entries are dropped.
    for (size_t i = 0; i < m.states.size(); ++i) w.U16(i < m.fallback.size() ? m.fallback[i] : 0);
    while (w.Size() % 4 != 0) w.U8(0);
    return w.Data();
}

std::vector<u8> ModelFile(const TestModel& m)
{
    DataFileSpec spec;
    spec.bBigEndian = m.bBigEndian;
    return BuildDataFile(ModelFilePayload(m), spec);
}

std::vector<u8> MHTabFile(const TestModel& m) { return BuildDataFile(MHTabFilePayload(m)); }

std::vector<u8> CmnParamFile(u32 nType)
{
    ByteBuilder b;
    b.U32Le(8000).U32Le(nType);
    for (int i = 0; i < 8; ++i) b.U32Le(0);
    return BuildDataFile(b.Data());
}
