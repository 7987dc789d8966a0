/*
 * Turns a binary file into C source text and computes the CRC that can label it. WriteBinToCArray
 * opens both files and turns file errors into a console message and a return code; WriteCArrayText
 * does the conversion in 64 KiB pieces, calling PosixCksum first when a source name is given. Both
 * readers move the input's position, so each seeks to the start itself.
 */
#include "resforge/carray.h"

#include "platform/atomicfile.h"
#include "resforge/console.h"

#include <cstdio>
#include <string>
#include <vector>

static constexpr size_t kChunkBytes = 64 * 1024;

// Appends v as printf's "0x%x, " does: lower-case digits, no leading zero.
static void appendByte(std::string* pText, u8 v)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *pText += "0x";
    // The high digit is left out below 16: 10 gives "0xa, ", 31 gives "0x1f, ".
    if (v >= 16) *pText += kHex[v >> 4];
    *pText += kHex[v & 15];
    *pText += ", ";
}

// CRC-32 with the polynomial 0x04C11DB7, most significant bit first, as
// the POSIX cksum command computes it.
static u32 cksumStep(u32 nCrc, u8 v)
{
    nCrc ^= static_cast<u32>(v) << 24;
    for (int k = 0; k < 8; k++) nCrc = (nCrc & 0x80000000u) ? (nCrc << 1) ^ 0x04C11DB7u : nCrc << 1;
    return nCrc;
}

u32 PosixCksum(platform::File& in)
{
    std::vector<u8> chunk(kChunkBytes);
    in.Seek(0);
    u32 nCrc = 0;
    uint64_t nLength = 0;
    for (size_t nRead; (nRead = in.Read(chunk.data(), chunk.size())) > 0; nLength += nRead)
        for (size_t i = 0; i < nRead; i++) nCrc = cksumStep(nCrc, chunk[i]);
    // The length follows, least significant byte first, without its leading zero bytes.
    for (uint64_t n = nLength; n != 0; n >>= 8) nCrc = cksumStep(nCrc, static_cast<u8>(n & 0xFF));
    // The complement is part of the cksum definition; an empty file therefore gives 4294967295,
    // not 0.
    return ~nCrc;
}

void WriteCArrayText(platform::File& in, platform::File& out, const char* szSourceName)
{
    const uint64_t nLength = in.GetLength();
    std::string text;
    if (szSourceName != nullptr) {
        const u32 nCrc = PosixCksum(in);
        text = std::string("/* ") + szSourceName + ": cksum " + std::to_string(nCrc) + " " + std::to_string(nLength) +
               " (the POSIX CRC and the length of its bytes) */\r\n";
    }
    char line[64];
    int n = snprintf(line, sizeof line, "const int g_pGrmResBufLen = %d;\r\n", static_cast<int>(nLength));
    text.append(line, static_cast<size_t>(n));
    text += "const char g_pGrmResBuf[] = {\r\n";
    std::vector<u8> chunk(kChunkBytes);
    in.Seek(0);
    uint64_t nDone = 0;
    while (nDone < nLength) {
        const size_t nRead = in.Read(chunk.data(), chunk.size());
        if (nRead == 0) break;
        for (size_t i = 0; i < nRead; i++) {
            appendByte(&text, chunk[i]);
            // Counts over the whole file, not the chunk, so line breaks don't depend on how the
            // reads are split.
            if (++nDone % kCArrayBytesPerLine == 0) text += "\r\n";
        }
        out.Write(text.data(), text.size());
        text.clear();
    }
    // The length is already written at the top, so an array of another size must not pass as
    // complete.
    if (nDone != nLength)
        throw platform::FileError("\"" + in.GetFilePath() + "\" ended early", in.GetFilePath(), 0);
    text += "};\r\n";
    out.Write(text.data(), text.size());
}

i32 WriteBinToCArray(const char* szIn, const char* szOut)
{
    platform::File in;
    try {
        in.Open(szIn, platform::File::Mode::Read);
    } catch (const platform::FileError&) {
        ConPrintf("Error:open file %s failed.\r\n", szIn);
        return 0;
    }
    try {
        // An exception before Commit skips it, which leaves szOut as it was.
        platform::AtomicFile out(szOut);
        WriteCArrayText(in, out.GetFile());
        out.Commit();
    } catch (const platform::FileError&) {
        ConPrintf("Error:new file %s failed.\r\n", szOut);
        return 0;
    }
    return -1;
}
