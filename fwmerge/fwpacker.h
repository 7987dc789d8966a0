#pragma once
// The packer: writes the firmware image that the settings describe (layout
// in fwimage.h). The image is written under a temporary name and renamed
// into place only when the firmware, every resource and the table are in
// it, so a failure leaves no image behind and an older image untouched.

#include "fwmerge/fwsettings.h"

#include <string>
#include <vector>

// Writes the image. Order of work: refuse an image that is the firmware
// itself; create the image; copy the firmware to offset 0; copy each listed
// resource from nResStartAddr + 4 + 12 n on, back to back; write the table
// at nResStartAddr; rename the image into place.
// Throws FwError with the user's message when the image cannot be created,
// the firmware or a resource cannot be opened, the image is the firmware, or
// a resource would reach past 4 GiB; platform::FileError for an input or
// output error after the files were opened. Nothing is written then.
// A layout that is written as asked but probably not meant (the table and
// resources over the firmware's bytes) adds a line to *pWarnings (Out,
// optional).
void FwPack(const FwSettings& settings, std::vector<std::string>* pWarnings = nullptr);

// Reads the settings from szIniName and writes the image: the whole program.
// The warnings of the settings and of the layout go to *pWarnings (Out,
// optional), also those found before a failure. Throws as FwReadSettings
// and FwPack.
void FwMerge(const std::string& szIniName, std::vector<std::string>* pWarnings = nullptr);
