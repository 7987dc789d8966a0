#pragma once
// What fwmerge tells its user when it stops: the error it throws and the
// texts of its three Chinese messages. Texts are kept readable (UTF-8) here
// and handed out in the system code page (GBK); file names from the
// settings go in as the bytes they are. main shows the text in a message
// box (one line on standard error) and exits with 1.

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
// cannot be opened. szPath is shown without its directory.
std::string FwMsgFirmwareNotRead(std::string_view szPath);
// "资源读取失败，请检查文件\"<name>\"是否存在?" (full-width comma): a listed
// resource cannot be opened. szPath is shown without its directory.
std::string FwMsgResourceNotRead(std::string_view szPath);

// "固件读取失败" and "资源读取失败", the same messages without the question
// whether the file exists: for a file that exists but cannot be read.
std::string FwMsgFirmwareUnreadable();
std::string FwMsgResourceUnreadable();

// The last name of a path: what follows its last "/" or "\" (settings
// written on the desktop use "\").
std::string_view FwNameWithoutDir(std::string_view szPath);
