#pragma once
// File names as the file system takes them. The tools keep names in the
// system code page (GBK), as their inputs give them; Linux names files in
// UTF-8. Every call of the platform layer that hands a name to the system
// goes through FileSystemName, so a GBK name from a configuration file or
// the command line opens the file the user sees under its Chinese name.

#include <string>

namespace platform {

// The UTF-8 name of szName for the system:
// - plain ASCII, and bytes that are no GBK text, go unchanged;
// - GBK text that is not valid UTF-8 is converted to UTF-8;
// - bytes that read as both (a name typed in UTF-8 nearly always does;
//   a short GBK name such as "模" C4 A3 may): the name that exists, as
//   given or converted, checked for the path and then for its directory;
//   when neither exists, the name as given.
// Names that already came through here go unchanged, so a name built from
// a converted one (a temporary file beside it) is not converted twice.
std::string FileSystemName(const std::string& szName);

// szName as the console shows it, in the system code page (GBK): a name in
// UTF-8 (as a Linux shell or a UTF-8 text passes it) is converted, with "?"
// for a character GBK lacks; a name already in GBK, and bytes that are
// neither, go unchanged. A name that reads both ways is taken the way
// FileSystemName takes it.
std::string ConsoleName(const std::string& szName);

} // namespace platform
