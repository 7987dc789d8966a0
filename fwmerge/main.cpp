// fwmerge: packs the resource files that ./Ulmora.ini lists into a copy of a
// firmware image. Takes no arguments (any argument prints the usage and exits
// 2; "--help" and "-h" print it and exit 0). Exits 0 when the image is written,
// printing nothing but warnings (standard error) on settings that are
// probably mistakes; otherwise shows why in a message box (one line on
// standard error) and exits 1, with no image written.

#include "fwmerge/fwmessages.h"
#include "fwmerge/fwpacker.h"
#include "fwmerge/fwsettings.h"
#include "platform/atomicfile.h"
#include "platform/messagebox.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: fwmerge\n"
    "Takes no arguments: reads ./Ulmora.ini in the current directory and writes the\n"
    "image it names (NewFileName in [Info]): the firmware (FirmwareName) at offset 0,\n"
    "then at ResStartAddr the table of the ResFileCount resources listed in [List]\n"
    "(001=, 002=, ...) and the resource files themselves.\n";

} // namespace

int main(int argc, char** argv)
{
    // The settings file directs everything; an argument would be ignored
    // while the image is overwritten, so any argument stops here.
    if (argc > 1) {
        const std::string szArg = argv[1];
        if (argc == 2 && (szArg == "--help" || szArg == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "fwmerge: unexpected argument \"%s\"\n%s", argv[1], kUsage);
        return 2;
    }
    // Ctrl-C or a kill while the image is written leaves no temporary image.
    platform::RemoveTemporariesOnSignals();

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
    } catch (const platform::FileError& e) {
        printWarnings();
        platform::MessageBox(FwFileErrorText(e));
    } catch (const std::exception& e) {
        printWarnings();
        platform::MessageBox(e.what());
    }
    return 1;
}
