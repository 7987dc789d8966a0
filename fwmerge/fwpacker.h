#pragma once
// The packer: writes the firmware image that the settings describe (layout
// in fwimage.h). The image is written under a temporary name and renamed
// into place only when the firmware, every resource and the table are in
// it, so a failure leaves no image behind and an older image untouched.

#include "fwmerge/fwsettings.h"

#include <string>

// Writes the image. Order of work: refuse an image that is the firmware
// itself; create the image; copy the firmware to offset 0; copy each listed
// resource from nResStartAddr + 4 + 12 n on, back to back; write the table
// at nResStartAddr; rename the image into place.
// Throws FwError with the user's message when the image cannot be created,
// the firmware or a resource cannot be opened, the image is the firmware, or
// a resource would reach past 4 GiB; platform::FileError for an input or
// output error after the files were opened. Nothing is written then.
void FwPack(const FwSettings& settings);

// Reads the settings from szIniName and writes the image: the whole program.
// Throws as FwReadSettings and FwPack.
void FwMerge(const std::string& szIniName);
