#pragma once
// A command line for resforge's entry points in tests: "resforge" followed
// by the given arguments, run with the key wait after the usage switched off.

#include "platform/systime.h"
#include "resforge/builddriver.h"
#include "resforge/buildrecord.h"

#include <string>
#include <vector>

class Argv {
public:
    explicit Argv(std::vector<std::string> args) : m_args(std::move(args))
    {
        m_args.insert(m_args.begin(), "resforge");
        for (std::string& a : m_args) m_ptrs.push_back(a.data());
    }
    int argc() const { return static_cast<int>(m_ptrs.size()); }
    char** argv() { return m_ptrs.data(); }

    // Switches the key wait after the usage text of *pBuild (In/Out) off.
    static void NoKeyWait(BuildRecord* pBuild) { pBuild->lpfnWaitKey = [] { return 0; }; }

    // Runs the whole build on this command line in a new record, without the
    // key wait and with the clock lpfnClock. Returns the exit status.
    int Build(void (*lpfnClock)(platform::SystemTime*) = platform::GetSystemTime)
    {
        BuildRecord build;
        NoKeyWait(&build);
        build.lpfnGetSystemTime = lpfnClock;
        return ResforgeBuild(argc(), argv(), &build);
    }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_ptrs;
};
