#pragma once
// What fwmerge tells its user when it stops: the error it throws and the
// texts of its three Chinese messages. Texts are kept readable (UTF-8) here
// and handed out in the system code page (GBK), the console's; so are the
// file names in them, whether the settings give them in UTF-8 or in GBK
// (platform::ConsoleName). main shows the text in a message box (one line
// on standard error) and exits with 1.

#include "platform/file.h"

#include <stdexcept>
#include <string>
#include <string_view>

// A failure that stops the packer; what() is the whole message, in the
// system code page.
class FwError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "新资源文件写入失败!": the image file cannot be created.
std::string FwMsgImageNotCreated();
// "固件读取失败,请检查文件\"<name>\"是否存在?" (ASCII comma): the firmware
// cannot be opened. szPath is shown without its directory, in GBK.
std::string FwMsgFirmwareNotRead(std::string_view szPath);
// "资源读取失败，请检查文件\"<name>\"是否存在?" (full-width comma): a listed
// resource cannot be opened. szPath is shown without its directory, in GBK.
std::string FwMsgResourceNotRead(std::string_view szPath);

// "固件读取失败" and "资源读取失败", the same messages without the question
// whether the file exists: for a file that exists but cannot be read.
std::string FwMsgFirmwareUnreadable();
std::string FwMsgResourceUnreadable();

// The last name of a path: what follows its last "/" or "\" (settings
// written on the desktop use "\").
std::string_view FwNameWithoutDir(std::string_view szPath);

// The text of a file error (what()) with the file's name in GBK, as the
// console shows it.
std::string FwFileErrorText(const platform::FileError& e);
