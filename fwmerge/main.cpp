// fwmerge: packs the resource files that ./Ulmora.ini lists into a copy of a
// firmware image. Takes no arguments. Exits 0 when the image is written,
// printing nothing but warnings (standard error) on settings that are
// probably mistakes; otherwise shows why in a message box (one line on
// standard error) and exits 1, with no image written.

#include "fwmerge/fwmessages.h"
#include "fwmerge/fwpacker.h"
#include "fwmerge/fwsettings.h"
#include "platform/messagebox.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

int main()
{
    // Warnings go to standard error, one line each, before any failure's
    // message; they do not change the exit code.
    std::vector<std::string> warnings;
    auto printWarnings = [&] {
        for (const std::string& szLine : warnings) std::fprintf(stderr, "%s\n", szLine.c_str());
        warnings.clear();
    };
    try {
        FwMerge(kFwIniName, &warnings);
        printWarnings();
        return 0;
    } catch (const std::bad_alloc&) {
        printWarnings();
        platform::MessageBox("Error: out of memory");
    } catch (const std::exception& e) {
        printWarnings();
        platform::MessageBox(e.what());
    }
    return 1;
}
