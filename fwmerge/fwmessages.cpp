#include "fwmerge/fwmessages.h"

#include "platform/codepage.h"
#include "platform/fsname.h"

// Puts szName in place of the one "%s" of a UTF-8 format, after converting
// the format to GBK. "%" never occurs inside a GBK character, so the search
// cannot hit half of one.
static std::string formatName(std::string_view szFormatUtf8, std::string_view szName)
{
    std::string szText = platform::Utf8ToAnsi(szFormatUtf8);
    size_t nAt = szText.find("%s");
    if (nAt != std::string::npos) szText.replace(nAt, 2, szName);
    return szText;
}

std::string FwMsgImageNotCreated() { return platform::Utf8ToAnsi("新资源文件写入失败!"); }

// The last name of szPath in GBK, a character GBK lacks as one "?". The
// directory is cut off the name as the file system reads it (UTF-8, where
// "\\" is never part of a character), so a GBK name whose second byte is
// 0x5C keeps its last name whole.
static std::string shownBase(std::string_view szPath)
{
    const std::string szFsName = platform::FileSystemName(std::string(szPath));
    return platform::Utf16ToAnsi(platform::Utf8ToUtf16(FwNameWithoutDir(szFsName)));
}

std::string FwMsgFirmwareNotRead(std::string_view szPath)
{
    return formatName("固件读取失败,请检查文件\"%s\"是否存在?", shownBase(szPath));
}

std::string FwMsgResourceNotRead(std::string_view szPath)
{
    return formatName("资源读取失败，请检查文件\"%s\"是否存在?", shownBase(szPath));
}

std::string FwMsgFirmwareUnreadable() { return platform::Utf8ToAnsi("固件读取失败"); }

std::string FwMsgResourceUnreadable() { return platform::Utf8ToAnsi("资源读取失败"); }

std::string_view FwNameWithoutDir(std::string_view szPath)
{
    size_t nSep = szPath.find_last_of("/\\");
    return nSep == std::string_view::npos ? szPath : szPath.substr(nSep + 1);
}

std::string FwFileErrorText(const platform::FileError& e)
{
    std::string szText = e.what();
    const std::string& szPath = e.GetFilePath();
    if (szPath.empty()) return szText;
    const std::string szShown = platform::ConsoleName(szPath);
    if (szShown == szPath) return szText;
    for (size_t nAt = 0; (nAt = szText.find(szPath, nAt)) != std::string::npos; nAt += szShown.size())
        szText.replace(nAt, szPath.size(), szShown);
    return szText;
}
