#pragma once
// The program's built-in data, in place of FindResourceW, LoadResource and
// LockResource: byte arrays linked into the program (generated at build
// time), found by resource type and id, or by the file name under which the
// engine asks for them ("grm.vrf"). The data library registers its table
// once at start-up; lookups never copy.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct BuiltinResource {
    const char* szType;      // resource type, e.g. "RES_TEXT"; null for a named file
    uint32_t nId;            // resource id within its type
    const char* szFileName;  // file name the engine opens it by, or null
    const uint8_t* pData;    // the bytes, valid for the life of the program
    size_t nSize;            // their count
};

// Adds a table of resources (In, kept by reference: it must outlive every
// lookup). Tables registered later are searched first.
void RegisterBuiltinResources(const BuiltinResource* pTable, size_t nCount);
// Forgets every registered table (tests).
void ClearBuiltinResources();

// The resource of that type and id, or null.
const BuiltinResource* FindBuiltinResource(std::string_view type, uint32_t nId);
// The resource served under that file name (compared exactly), or null.
const BuiltinResource* FindBuiltinFile(std::string_view fileName);

} // namespace platform
