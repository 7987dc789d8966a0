#pragma once
// ReportCapture: while alive, collects the tool-side runtime's debug
// reports (resforge/vqcommon/vqcdebug.h) instead of printing them, so a
// test can check that a misuse was reported. Header-only: it needs
// vqcommon, which only the suites that test it link.

#include "resforge/vqcommon/vqcdebug.h"

#include <string>
#include <vector>

class ReportCapture {
public:
    ReportCapture()
    {
        Reports().clear();
        m_lpfnOld = vqcSetDebugHook(&ReportCapture::hook);
    }
    ~ReportCapture() { vqcSetDebugHook(m_lpfnOld); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // The texts reported so far; Take() also forgets them.
    static std::vector<std::string>& Reports()
    {
        static std::vector<std::string> reports;
        return reports;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(Reports());
        return taken;
    }

private:
    static void hook(const char*, u32, const char* szWhat) { Reports().emplace_back(szWhat); }
    vqcDebugHook m_lpfnOld = nullptr;
};
