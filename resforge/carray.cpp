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
    if (v >= 16) *pText += kHex[v >> 4];
    *pText += kHex[v & 15];
    *pText += ", ";
}

void WriteCArrayText(platform::File& in, platform::File& out)
{
    const uint64_t nLength = in.GetLength();
    char line[64];
    int n = snprintf(line, sizeof line, "const int g_pGrmResBufLen = %d;\r\n", static_cast<int>(nLength));
    std::string text(line, static_cast<size_t>(n));
    text += "const char g_pGrmResBuf[] = {\r\n";
    std::vector<u8> chunk(kChunkBytes);
    in.Seek(0);
    uint64_t nDone = 0;
    while (nDone < nLength) {
        const size_t nRead = in.Read(chunk.data(), chunk.size());
        if (nRead == 0) break;
        for (size_t i = 0; i < nRead; i++) {
            appendByte(&text, chunk[i]);
            if (++nDone % kCArrayBytesPerLine == 0) text += "\r\n";
        }
        out.Write(text.data(), text.size());
        text.clear();
    }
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
        platform::AtomicFile out(szOut);
        WriteCArrayText(in, out.GetFile());
        out.Commit();
    } catch (const platform::FileError&) {
        ConPrintf("Error:new file %s failed.\r\n", szOut);
        return 0;
    }
    return -1;
}
