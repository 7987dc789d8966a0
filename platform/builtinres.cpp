/*
 * Keeps one process-wide list of resource tables and answers both lookups with the same linear
 * scan, differing only in the match test.
 */
#include "platform/builtinres.h"

#include <vector>

namespace platform {
namespace {

struct Table {
    const BuiltinResource* pTable;
    size_t nCount;
};

std::vector<Table>& tables()
{
    // Built on first use, so a table registered during static initialisation still finds a
    // constructed list.
    static std::vector<Table> s_tables;
    return s_tables;
}

template <typename Match>
const BuiltinResource* find(Match match)
{
    const std::vector<Table>& all = tables();
    // Within one table the lowest index wins.
    for (auto t = all.rbegin(); t != all.rend(); ++t)
        for (size_t i = 0; i < t->nCount; i++)
            if (match(t->pTable[i])) return &t->pTable[i];
    return nullptr;
}

} // namespace

void RegisterBuiltinResources(const BuiltinResource* pTable, size_t nCount)
{
    tables().push_back({pTable, nCount});
}

void ClearBuiltinResources() { tables().clear(); }

const BuiltinResource* FindBuiltinResource(std::string_view type, uint32_t nId)
{
    // The null test comes first because comparing with a null szType is undefined.
    return find([&](const BuiltinResource& r) { return r.szType && type == r.szType && r.nId == nId; });
}

const BuiltinResource* FindBuiltinFile(std::string_view fileName)
{
    return find([&](const BuiltinResource& r) { return r.szFileName && fileName == r.szFileName; });
}

} // namespace platform
