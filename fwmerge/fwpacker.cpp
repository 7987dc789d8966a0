#include "fwmerge/fwpacker.h"

#include "fwmerge/fwimage.h"
#include "fwmerge/fwmessages.h"
#include "platform/atomicfile.h"
#include "platform/file.h"
#include "platform/fsname.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr uint32_t kTableChunkEntries = 4096; // entries encoded per write of the table

// Whether two paths name one file (also through a link or another spelling).
bool sameFile(const std::string& szA, const std::string& szB)
{
    struct stat a{}, b{};
    if (::stat(platform::FileSystemName(szA).c_str(), &a) != 0 || ::stat(platform::FileSystemName(szB).c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a resource names the image: the same file when the image exists,
// else the same path once "." and ".." and links of its directories are
// resolved.
bool isTheImage(const std::string& szImage, const std::string& szResource)
{
    if (sameFile(szImage, szResource)) return true;
    auto resolved = [](const std::string& szPath, std::error_code* pEc) {
        const auto absolute = std::filesystem::absolute(platform::FileSystemName(szPath), *pEc);
        return *pEc ? absolute : std::filesystem::weakly_canonical(absolute, *pEc);
    };
    std::error_code ec1, ec2;
    const auto image = resolved(szImage, &ec1);
    const auto resource = resolved(szResource, &ec2);
    return !ec1 && !ec2 && image == resource;
}

// Writes the count and the nCount entries at the image's position. present
// holds the entries of the keys with a file, in key order; every other key
// gets {i, 0, 0}. The table goes out in chunks, so its memory does not grow
// with a large count.
void writeTable(platform::File& image, uint32_t nCount, const std::vector<FwResEntry>& present)
{
    std::vector<uint8_t> buf(static_cast<size_t>(FwResTableBytes(kTableChunkEntries)));
    FwEncodeResCount(nCount, buf.data());
    size_t nUsed = kFwResTableEntriesAt;
    size_t nNext = 0; // next entry of present
    for (uint64_t i = 1; i <= nCount; i++) {
        FwResEntry entry{static_cast<uint32_t>(i), 0, 0};
        if (nNext < present.size() && present[nNext].nIndex == i) entry = present[nNext++];
        FwEncodeResEntry(entry, buf.data() + nUsed);
        nUsed += kFwResEntryBytes;
        if (nUsed + kFwResEntryBytes > buf.size()) {
            image.Write(buf.data(), nUsed);
            nUsed = 0;
        }
    }
    image.Write(buf.data(), nUsed);
}

// A firmware or resource that cannot be opened: the message that asks
// whether the file exists when it does not, the same text without that
// question when it does (no permission, a directory); then the system's
// reason, which names the whole path.
[[noreturn]] void refuseUnreadable(const platform::FileError& e, const std::string& szAbsent,
                                   const std::string& szPresent)
{
    const bool bAbsent = e.GetErrno() == ENOENT || e.GetErrno() == ENOTDIR;
    throw FwError((bAbsent ? szAbsent : szPresent) + "\n" + FwFileErrorText(e));
}

[[noreturn]] void refuseBeyondLimit(const std::string& szName, uint64_t nLength, uint64_t nPos)
{
    throw FwError("Error: resource file \"" + platform::ConsoleName(szName) + "\" (" + std::to_string(nLength) +
                  " bytes at image offset " + std::to_string(nPos) +
                  ") would reach beyond 4 GiB, where image offsets no longer fit in 32 bits");
}

// Refuses, before anything is written, a table whose listed files cannot
// all end below 4 GiB, going by their sizes now. A file that cannot be
// looked at is left to the copy, which reports it by name.
void checkDataEnd(const FwSettings& settings)
{
    uint64_t nPos = settings.nResStartAddr + FwResTableBytes(settings.nResFileCount);
    for (const FwResFile& res : settings.resFiles) {
        struct stat st{};
        if (::stat(platform::FileSystemName(res.szName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const uint64_t nLength = static_cast<uint64_t>(st.st_size);
        if (nPos >= kFwImageLimit || nLength > kFwImageLimit - nPos) refuseBeyondLimit(res.szName, nLength, nPos);
        nPos += nLength;
    }
}

} // namespace

void FwPack(const FwSettings& settings, std::vector<std::string>* pWarnings)
{
    const uint32_t nCount = settings.nResFileCount;
    const uint64_t nTableAt = settings.nResStartAddr;

    // Replacing the firmware by the image would lose the firmware.
    if (sameFile(settings.szNewFileName, settings.szFirmwareName)) {
        throw FwError("Error: NewFileName \"" + platform::ConsoleName(settings.szNewFileName) +
                      "\" is the firmware file \"" + platform::ConsoleName(settings.szFirmwareName) +
                      "\" itself; name another file for the image");
    }

    // A resource that is the image would be read from the old image while
    // the new one is written: what lands in the table is not what the
    // settings meant.
    for (const FwResFile& res : settings.resFiles)
        if (isTheImage(settings.szNewFileName, res.szName))
            throw FwError("Error: resource " + FwListKey(res.nIndex) + " \"" + platform::ConsoleName(res.szName) +
                          "\" is the image \"" + platform::ConsoleName(settings.szNewFileName) +
                          "\" itself; an image cannot hold itself");

    checkDataEnd(settings);

    std::optional<platform::AtomicFile> image;
    try {
        image.emplace(settings.szNewFileName);
    } catch (const platform::FileError& e) {
        throw FwError(FwMsgImageNotCreated() + "\n" + FwFileErrorText(e));
    }
    platform::File& out = image->GetFile();

    platform::File firmware;
    try {
        firmware.Open(settings.szFirmwareName, platform::File::Mode::Read);
    } catch (const platform::FileError& e) {
        refuseUnreadable(e, FwMsgFirmwareNotRead(settings.szFirmwareName), FwMsgFirmwareUnreadable());
    }
    const uint64_t nFirmwareBytes = firmware.GetLength();
    out.CopyFrom(firmware, nFirmwareBytes);
    firmware.Close();

    uint64_t nPos = nTableAt + FwResTableBytes(nCount); // where the next resource goes
    out.Seek(nPos);
    std::vector<FwResEntry> present;
    present.reserve(settings.resFiles.size());
    for (const FwResFile& res : settings.resFiles) {
        platform::File file;
        try {
            file.Open(res.szName, platform::File::Mode::Read);
        } catch (const platform::FileError& e) {
            refuseUnreadable(e, FwMsgResourceNotRead(res.szName), FwMsgResourceUnreadable());
        }
        uint64_t nLength = file.GetLength();
        // Checked again: a file may have grown since checkDataEnd.
        if (nPos >= kFwImageLimit || nLength > kFwImageLimit - nPos) refuseBeyondLimit(res.szName, nLength, nPos);
        out.CopyFrom(file, nLength);
        file.Close();
        present.push_back({res.nIndex, static_cast<uint32_t>(nPos), static_cast<uint32_t>(nLength)});
        nPos += nLength;
    }

    out.Seek(nTableAt);
    writeTable(out, nCount, present);
    image->Commit();

    // The layout is kept as asked (images and loaders may rely on it), but
    // firmware bytes that the table and resources replace are worth a word.
    if (pWarnings && nTableAt < nFirmwareBytes) {
        const uint64_t nLost = std::min(nFirmwareBytes, nPos) - nTableAt;
        pWarnings->push_back("Warning: the resource table and resources (image offsets " + std::to_string(nTableAt) +
                             " to " + std::to_string(nPos) + ") overwrite " + std::to_string(nLost) +
                             " bytes of the firmware \"" + platform::ConsoleName(settings.szFirmwareName) + "\" (" +
                             std::to_string(nFirmwareBytes) + " bytes)");
    }
}

void FwMerge(const std::string& szIniName, std::vector<std::string>* pWarnings)
{
    FwSettings settings = FwReadSettings(szIniName);
    if (pWarnings) pWarnings->insert(pWarnings->end(), settings.warnings.begin(), settings.warnings.end());
    FwPack(settings, pWarnings);
}
