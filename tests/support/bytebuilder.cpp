/*
 * Appends grow one byte vector and return the builder so calls can be chained, with wider values
 * split into halves until single bytes reach U8. Patches overwrite bytes already written and never
 * lengthen the data, so a field must be appended, for instance as zeros, before it can be patched.
 */
#include "support/bytebuilder.h"

#include <stdexcept>

ByteBuilder& ByteBuilder::U8(u8 v)
{
    m_bytes.push_back(v);
    return *this;
}

ByteBuilder& ByteBuilder::U16Le(u16 v)
{
    return U8(static_cast<u8>(v)).U8(static_cast<u8>(v >> 8));
}

ByteBuilder& ByteBuilder::U32Le(u32 v)
{
    return U16Le(static_cast<u16>(v)).U16Le(static_cast<u16>(v >> 16));
}

ByteBuilder& ByteBuilder::U16Be(u16 v)
{
    return U8(static_cast<u8>(v >> 8)).U8(static_cast<u8>(v));
}

ByteBuilder& ByteBuilder::U32Be(u32 v)
{
    return U16Be(static_cast<u16>(v >> 16)).U16Be(static_cast<u16>(v));
}

ByteBuilder& ByteBuilder::Bytes(std::span<const u8> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteBuilder& ByteBuilder::Text(std::string_view text)
{
    for (char c : text) U8(static_cast<u8>(c));
    return *this;
}

ByteBuilder& ByteBuilder::Zeros(size_t n)
{
    m_bytes.insert(m_bytes.end(), n, 0);
    return *this;
}

void ByteBuilder::PatchU8(size_t at, u8 v)
{
    if (at >= m_bytes.size()) throw std::out_of_range("ByteBuilder: patch past the end");
    m_bytes[at] = v;
}

// Each byte is checked by itself: with 6 bytes held, patching at 4 changes bytes 4 and 5, then
// throws.
void ByteBuilder::PatchU32Le(size_t at, u32 v)
{
    for (size_t i = 0; i < 4; i++) PatchU8(at + i, static_cast<u8>(v >> (8 * i)));
}

void ByteBuilder::PatchU32Be(size_t at, u32 v)
{
    for (size_t i = 0; i < 4; i++) PatchU8(at + i, static_cast<u8>(v >> (24 - 8 * i)));
}
