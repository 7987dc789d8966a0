#pragma once
// A command line for resforge's entry points in tests: "resforge" followed
// by the given arguments, with the key wait after the usage switched off.

#include "resforge/cmdline.h"

#include <string>
#include <vector>

class Argv {
public:
    explicit Argv(std::vector<std::string> args) : m_args(std::move(args))
    {
        m_args.insert(m_args.begin(), "resforge");
        for (std::string& a : m_args) m_ptrs.push_back(a.data());
        g_pfnWaitKey = [] { return 0; };
    }
    int argc() const { return static_cast<int>(m_ptrs.size()); }
    char** argv() { return m_ptrs.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_ptrs;
};
