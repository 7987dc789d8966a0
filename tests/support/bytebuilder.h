#pragma once
// ByteBuilder: builds test fixtures byte by byte (u8, u16 and u32 in either
// byte order, raw bytes, text, zeros) and patches fields afterwards. It is
// the tests' own simple writer: it never calls a production writer.

#include "common/vqtypes.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

class ByteBuilder {
public:
    ByteBuilder& U8(u8 v);
    ByteBuilder& U16Le(u16 v);
    ByteBuilder& U32Le(u32 v);
    ByteBuilder& U16Be(u16 v);
    ByteBuilder& U32Be(u32 v);
    ByteBuilder& Bytes(std::span<const u8> bytes);
    ByteBuilder& Text(std::string_view text);  // the characters, no terminator
    ByteBuilder& Zeros(size_t n);

    void PatchU8(size_t at, u8 v);
    void PatchU32Le(size_t at, u32 v);
    void PatchU32Be(size_t at, u32 v);

    size_t Size() const { return m_bytes.size(); }
    const std::vector<u8>& Data() const { return m_bytes; }

private:
    std::vector<u8> m_bytes;
};
