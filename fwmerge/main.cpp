// fwmerge: packs the resource files that ./Ulmora.ini lists into a copy of a
// firmware image. Takes no arguments. Prints nothing and exits 0 when the
// image is written; otherwise shows why in a message box (one line on
// standard error) and exits 1, with no image written.

#include "fwmerge/fwmessages.h"
#include "fwmerge/fwpacker.h"
#include "fwmerge/fwsettings.h"
#include "platform/messagebox.h"

#include <exception>
#include <new>

int main()
{
    try {
        FwMerge(kFwIniName);
        return 0;
    } catch (const std::bad_alloc&) {
        platform::MessageBox("Error: out of memory");
    } catch (const std::exception& e) {
        platform::MessageBox(e.what());
    }
    return 1;
}
