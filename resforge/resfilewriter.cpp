#include "resforge/resfilewriter.h"

#include "common/vqbyteorder.h"
#include "platform/atomicfile.h"
#include "resforge/carray.h"
#include "resforge/checksum16.h"
#include "resforge/cmdtext.h"
#include "resforge/console.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/stages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr u8 kZeroPad[kMdlBlockAlign] = {};

u32 padBytes(u32 nSize) { return (kMdlBlockAlign - nSize % kMdlBlockAlign) % kMdlBlockAlign; }

i32 fail()
{
    return 0;
}

std::string outputPath(const BuildRecord& build, const char* szName)
{
    if (build.szOutputDir[0] == 0) return szName;
    return std::string(build.szOutputDir) + "/" + szName;
}

void outputStep(const BuildRecord& build, const char* szStep)
{
    if (build.fnOutputStep) build.fnOutputStep(szStep);
}

// Puts the written outputs in place: vqResource.vrf (out), the C copy (pCOut,
// null for none) and the voice-tag model that the model stage left in the
// record (null for none). Each is renamed into place alone, so a process
// killed between two renames must not leave a new file beside an old one
// of another: the older C copy and tag model are removed first, then the
// resource goes in, then the tag model and the C copy. Killed anywhere, the
// directory holds the older set, or the older resource alone, or the new
// resource with none, some or all of its partners; never a partner that
// belongs to another resource. False after a message.
bool commitOutputs(const BuildRecord& build, platform::AtomicFile& out, platform::AtomicFile* pCOut)
{
    platform::AtomicFile* pTagOut = build.pTagModelOut.get();
    outputStep(build, "written");
    try {
        if (pCOut) {
            pCOut->RemoveTarget();
            outputStep(build, "removed g_pGrmResBuf.c");
        }
        if (pTagOut) {
            pTagOut->RemoveTarget();
            outputStep(build, "removed vqTagModel.vrf");
        }
    } catch (const platform::FileError& e) {
        ConPrintf("Error:%s\r\n", e.what());
        return false;
    }
    try {
        out.Commit();
    } catch (const platform::FileError& e) {
        ConPrintf("Error:write %s failed: %s\r\n", build.szResFileName, e.what());
        return false;
    }
    outputStep(build, "committed vqResource.vrf");
    if (pTagOut) {
        // As when it cannot be created: the build goes on without it.
        try {
            pTagOut->Commit();
            outputStep(build, "committed vqTagModel.vrf");
        } catch (const platform::FileError& e) {
            ConPrintf("Can't build \"vqTagModel.vrf\"!\n");
            ConPrintf("Error:%s\r\n", e.what());
        }
    }
    if (pCOut) {
        try {
            pCOut->Commit();
        } catch (const platform::FileError& e) {
            ConPrintf("Error:new file %s failed.\r\n", kCArrayFileName);
            ConPrintf("Error:%s\r\n", e.what());
            return false;
        }
        outputStep(build, "committed g_pGrmResBuf.c");
    }
    return true;
}

} // namespace

i32 WriteResourceFileToBin(const BuildRecord& build, LexiconDesc* pLexiconDesc, u32 nFileNum, u8* pNewModel,
                           u32 nNewModelSize, FileDesc* pFileDesc)
{
    if (!pLexiconDesc || nFileNum == 0 || !pNewModel) return fail();
    if (!build.pKernelParams) {
        ConPrintf("Error:no kernel parameters for %s!\r\n", build.szResFileName);
        return fail();
    }
    // Blocks of odd size would leave their last byte out of the checksum.
    for (u32 i = 0; i < nFileNum; i++)
        if (!pLexiconDesc[i].pData || pLexiconDesc[i].nDataSize % 2 != 0) {
            ConPrintf("Error:grammar %d has no valid network block!\r\n", static_cast<int>(pLexiconDesc[i].nID));
            return fail();
        }
    const u32 nModelWords = nNewModelSize >= kFixHdrBytes ? vqRdU32Le(pNewModel + kFixHdrCountAt) : 0;
    if (nNewModelSize < kFixHdrBytes || nNewModelSize % 2 != 0 ||
        kFixHdrCheckedAt + u64{2} * nModelWords > nNewModelSize) {
        ConPrintf("Error:the model image is damaged!\r\n");
        return fail();
    }

    const u32 nHdrSize = GrmMdlHdrBytes(nFileNum);
    std::vector<u8> hdr;
    try {
        hdr.assign(nHdrSize, 0);
    } catch (const std::bad_alloc&) {
        ConPrintf("Error:malloc pGrmMdlHdr failed!\r\n");
        return fail();
    }

    // The grammar table, and the running checksum over each block and its padding.
    u32 nSum = 0, nCount = 0;
    u64 nPos = nHdrSize;
    for (u32 i = 0; i < nFileNum; i++) {
        const LexiconDesc& d = pLexiconDesc[i];
        u8* e = hdr.data() + kMdlHdrEntriesAt + kMdlEntryBytes * i;
        vqWrU32Le(e + kMdlEntryIdAt, d.nID);
        vqWrU32Le(e + kMdlEntryMaxAt, d.nMaxSpeechLenMS / 10);
        vqWrU32Le(e + kMdlEntryMinAt, d.nMinSpeechLenMS / 10 + 40);
        vqWrU32Le(e + kMdlEntryOffsetAt, static_cast<u32>(nPos / 2));
        vqWrU32Le(e + kMdlEntrySizeAt, d.nDataSize / 2);
        CalcCheckSum16(d.pData, d.nDataSize, &nSum, &nCount);
        CalcCheckSum16(kZeroPad, padBytes(d.nDataSize), &nSum, &nCount);
        nPos += d.nDataSize + padBytes(d.nDataSize);
    }
    if (nPos / 2 > UINT32_MAX) {
        ConPrintf("Error:the grammars are too large for %s!\r\n", build.szResFileName);
        return fail();
    }
    const u32 nModelAt = static_cast<u32>(nPos / 2);

    // The model's stored form differs from the image only in its header: the
    // block offsets count 16-bit words and its own checksum follows from that.
    u8 modelHdr[kFixHdrBytes];
    memcpy(modelHdr, pNewModel, kFixHdrBytes);
    for (u32 nAt : {kFixHdrPoolAt, kFixHdrSilAt, kFixHdrFillerAt, kFixHdrTagAt})
        vqWrU32Le(modelHdr + nAt, vqRdU32Le(modelHdr + nAt) / 2);
    {
        u32 nModelSum = 0, nModelCount = 0;
        const u32 nChecked = 2 * nModelWords;
        const u32 nInHdr = nChecked < kFixHdrBytes - kFixHdrCheckedAt ? nChecked : kFixHdrBytes - kFixHdrCheckedAt;
        CalcCheckSum16(modelHdr + kFixHdrCheckedAt, nInHdr, &nModelSum, &nModelCount);
        CalcCheckSum16(pNewModel + kFixHdrBytes, nChecked - nInHdr, &nModelSum, &nModelCount);
        vqWrU32Le(modelHdr + kFixHdrSumAt, nModelSum);
    }
    CalcCheckSum16(modelHdr, kFixHdrBytes, &nSum, &nCount);
    CalcCheckSum16(pNewModel + kFixHdrBytes, nNewModelSize - kFixHdrBytes, &nSum, &nCount);
    CalcCheckSum16(kZeroPad, padBytes(nNewModelSize), &nSum, &nCount);

    u8* h = hdr.data();
    vqWrU32Le(h + kMdlHdrSizeAt, nHdrSize);
    vqWrU32Le(h + kMdlHdrVersionAt, kGrmMdlVersion);
    vqWrU32Le(h + kMdlHdrSumAt, nSum);
    vqWrU32Le(h + kMdlHdrCountAt, nCount);
    vqWrU32Le(h + kMdlHdrMagicAt, kGrmMdlMagic);
    vqWrU32Le(h + kMdlHdrModelAt, nModelAt);
    vqWrU32Le(h + kMdlHdrModelSizeAt, nNewModelSize);
    for (u32 i = 0; i < kMdlKernelParamNum; i++)
        vqWrU16Le(h + kMdlHdrKernelParamsAt + 2 * i, static_cast<u16>(build.pKernelParams[i]));
    vqWrU32Le(h + kMdlHdrGrmNumAt, nFileNum);

    // The command text is read before anything is created, relative to the
    // directory the command-word files were read from.
    const bool bMscMini = pFileDesc && pFileDesc[0].nMscMini == 1;
    const bool bCCode = pFileDesc && pFileDesc[0].nCCode == 1;
    std::unique_ptr<char, FreeDeleter> pText;
    u32 nText = 0;
    if (bMscMini) {
        char* p = nullptr;
        const i32 rc = ReadCmdText(pFileDesc[0].szFile, &p, &nText);
        pText.reset(p);
        if (!rc) return fail();
        if (nText == 0) {
            ConPrintf("Error:%s holds no command!\r\n", pFileDesc[0].szFile);
            return fail();
        }
    }

    const std::string szPath = outputPath(build, build.szResFileName);
    std::unique_ptr<platform::AtomicFile> pOut;
    try {
        pOut = std::make_unique<platform::AtomicFile>(szPath);
    } catch (const platform::FileError& e) {
        ConPrintf("New file [%s] failed!\r\n", build.szResFileName);
        ConPrintf("Error:%s\r\n", e.what());
        return fail();
    }
    try {
        platform::File& f = pOut->GetFile();
        if (bMscMini) {
            const std::string szLength = std::to_string(nText) + "\n";
            f.Write(szLength.data(), szLength.size());
            f.Write(pText.get(), nText);
        }
        f.Write(hdr.data(), hdr.size());
        for (u32 i = 0; i < nFileNum; i++) {
            f.Write(pLexiconDesc[i].pData, pLexiconDesc[i].nDataSize);
            f.Write(kZeroPad, padBytes(pLexiconDesc[i].nDataSize));
        }
        f.Write(modelHdr, kFixHdrBytes);
        f.Write(pNewModel + kFixHdrBytes, nNewModelSize - kFixHdrBytes);
        f.Write(kZeroPad, padBytes(nNewModelSize));
    } catch (const platform::FileError& e) {
        ConPrintf("Error:write %s failed: %s\r\n", build.szResFileName, e.what());
        return fail();
    }

    if (!CheckResourceFile(pOut->GetTempPath().c_str(), build.szResFileName, bMscMini)) return 0;

    // The C copy is made from the checked resource file before anything is
    // put in place; its first line names the resource's cksum.
    const std::string szCPath = outputPath(build, kCArrayFileName);
    std::unique_ptr<platform::AtomicFile> pCOut;
    if (bCCode) {
        try {
            platform::File in(pOut->GetTempPath(), platform::File::Mode::Read);
            pCOut = std::make_unique<platform::AtomicFile>(szCPath);
            WriteCArrayText(in, pCOut->GetFile(), build.szResFileName);
            pCOut->GetFile().Close();
        } catch (const platform::FileError& e) {
            ConPrintf("Error:new file %s failed.\r\n", kCArrayFileName);
            ConPrintf("Error:%s\r\n", e.what());
            return fail();
        }
    }
    return commitOutputs(build, *pOut, pCOut.get()) ? -1 : fail();
}

i32 CheckResourceFile(const char* szPath, const char* szShownName, bool bMscMini)
{
    platform::File f;
    try {
        f.Open(szPath, platform::File::Mode::Read);
    } catch (const platform::FileError&) {
        ConPrintf("Can't open file %s\n!", szShownName);
        return 0;
    }
    try {
        const u64 nLength = f.GetLength();
        u64 nHdrAt = 0;
        if (bMscMini) {
            u8 head[kCmdTextLengthScanBytes];
            const size_t nHead = f.Read(head, sizeof head);
            size_t nLf = 0;
            while (nLf < nHead && head[nLf] != '\n') nLf++;
            u64 nText = 0;
            bool bDigits = nLf > 0 && nLf < nHead;
            for (size_t i = 0; bDigits && i < nLf; i++) {
                bDigits = head[i] >= '0' && head[i] <= '9';
                nText = nText * 10 + (head[i] - '0');
            }
            if (!bDigits) {
                ConPrintf("Error:%s has no command text length!\r\n", szShownName);
                return 0;
            }
            nHdrAt = nLf + 1 + nText;
        }
        u8 hdr[kMdlHdrEntriesAt];
        if (nHdrAt + sizeof hdr > nLength) {
            ConPrintf("Error:%s read back is too short!\r\n", szShownName);
            return 0;
        }
        f.Seek(nHdrAt);
        if (f.Read(hdr, sizeof hdr) != sizeof hdr) {
            ConPrintf("Error:%s read back is too short!\r\n", szShownName);
            return 0;
        }
        const u64 nHdrSize = vqRdU32Le(hdr + kMdlHdrSizeAt);
        const u64 nWords = vqRdU32Le(hdr + kMdlHdrCountAt);
        // The checked words are everything behind the header, to the last byte.
        if (nHdrSize < sizeof hdr || nHdrAt + nHdrSize + 2 * nWords != nLength) {
            ConPrintf("Error:%s read back does not match its header!\r\n", szShownName);
            return 0;
        }
        f.Seek(nHdrAt + nHdrSize);
        std::vector<u8> chunk(kReadChunkBytes);
        u32 nSum = 0, nCount = 0;
        for (u64 nLeft = 2 * nWords; nLeft > 0;) {
            const size_t nWant = nLeft < chunk.size() ? static_cast<size_t>(nLeft) : chunk.size();
            const size_t nRead = f.Read(chunk.data(), nWant);
            if (nRead != nWant) {
                ConPrintf("Error:%s read back is too short!\r\n", szShownName);
                return 0;
            }
            CalcCheckSum16(chunk.data(), static_cast<u32>(nRead), &nSum, &nCount);
            nLeft -= nRead;
        }
        if (nSum != vqRdU32Le(hdr + kMdlHdrSumAt)) {
            ConPrintf("Error:the checksum of %s read back does not match!\r\n", szShownName);
            return 0;
        }
    } catch (const platform::FileError&) {
        ConPrintf("Can't open file %s\n!", szShownName);
        return 0;
    }
    return -1;
}
