#pragma once
// ScriptedStates: a pronunciation source for the grammar engine that gives
// states by ASCII text from a table, and records every text it was asked
// for; a text missing from the table has no pronunciation.

#include "common/vqerrorcode.h"
#include "common/vqtypes.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

struct ScriptedStates {
    std::map<std::string, std::vector<u16>> states;
    std::vector<std::string> asked;
    // The source callback; pUser is the ScriptedStates.
    static u32 Source(void* pUser, const u16* pText, u32 nBytes, u32, u16* pStates, u16* pnStates, u32* pbMore)
    {
        auto* s = static_cast<ScriptedStates*>(pUser);
        std::string text;
        for (u32 i = 0; i < nBytes / 2; ++i) text.push_back(static_cast<char>(pText[i]));
        s->asked.push_back(text);
        *pbMore = 0;
        const auto it = s->states.find(text);
        const std::vector<u16> v = it == s->states.end() ? std::vector<u16>{} : it->second;
        if (v.size() > *pnStates) return vqErr_OutOfMemory;
        std::copy(v.begin(), v.end(), pStates);
        *pnStates = static_cast<u16>(v.size());
        return vqErr_Success;
    }
};
