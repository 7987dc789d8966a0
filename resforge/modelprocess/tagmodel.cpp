/*
 * Builds the voice-tag model, a smaller fixed-point model that keeps only the cluster centres of
 * the ordinary states. StateCluster measures the state distances, clusters them and returns the
 * result; GetTagModelResource reads such a result from the fixed model's pClusterResult. It packs
 * the full model's Gaussians, copies out the centres' blocks and the tail of special states, and
 * writes them behind two headers. The file is left closed but not committed in the build record.
 */
#include "resforge/modelprocess/tagmodel.h"

#include "common/vqbyteorder.h"
#include "platform/atomicfile.h"
#include "resforge/console.h"
#include "resforge/kernelparam.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/lbgcluster.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/modelprocess/statedist.h"

#include <memory>
#include <string>
#include <vector>

static constexpr u32 kWordBytes = 2;   // the file's offsets count 16-bit words

i32 StateCluster(FloatHMMSet* pFloat, u32 nClusters, const char* szLogDir,
                 std::shared_ptr<StateClusterResult>* ppOut)
{
    ppOut->reset();
    auto pResult = std::make_shared<StateClusterResult>();
    // The log is the only link between the two steps: LbgClusterFile gets just its path, so the
    // cluster count and the distances reach it as text, with the distances rounded to four
    // decimals. A distance of 1.23456 is therefore clustered as 1.2346.
    if (!CalDisBetweenState(pFloat, szLogDir, kStateDistLogName, nClusters, kStateDistAllCores)) return 0;
    ConPrintf("StateCluster.....\r\n");
    const std::string path = std::string(ModelLogDir(szLogDir)) + "/" + kStateDistLogName;
    if (!LbgClusterFile(path.c_str(), pResult.get())) {
        ConPrintf("Cluster failed\r\n");
        return 0;
    }
    WriteClusterLog(szLogDir, pFloat, pResult.get());
    *ppOut = std::move(pResult);
    return -1;
}

// The resource header of the file, before the FixModelHdr.
static void putTagHeader(u8* h, u32 nPoolBytes, const i16* pKernelParams)
{
    vqWrU32Le(h + kTagHdrSizeAt, kTagHdrBytes);
    vqWrU32Le(h + kTagHdrVersionAt, kTagHdrVersion);
    vqWrU32Le(h + kTagHdrSumAt, 0);
    vqWrU32Le(h + kTagHdrCountAt, 0);
    vqWrU32Le(h + kTagHdrMagicAt, kTagHdrMagic);
    // The model starts right behind this header, so its offset is half of kTagHdrBytes, while the
    // size on the next line stays in bytes.
    vqWrU32Le(h + kTagHdrModelAt, kTagHdrBytes / kWordBytes);
    vqWrU32Le(h + kTagHdrModelSizeAt, nPoolBytes);
    for (int i = 0; i < kKernelParamNum; i++)
        vqWrU16Le(h + kTagHdrKernelAt + 2 * i, static_cast<u16>(pKernelParams[i]));
    // The count is 1 because a single entry follows; its offset equals the model's and its size is
    // 0.
    vqWrU32Le(h + kTagHdrGrmNumAt, 1);
    u8* e = h + kTagHdrEntryAt;
    vqWrU32Le(e + kTagEntryIdAt, 0);
    vqWrU32Le(e + kTagEntryMaxAt, kTagEntryMaxSpeech);
    vqWrU32Le(e + kTagEntryMinAt, kTagEntryMinSpeech);
    vqWrU32Le(e + kTagEntryOffsetAt, kTagHdrBytes / kWordBytes);
    vqWrU32Le(e + kTagEntrySizeAt, 0);
}

i32 GetTagModelResource(const FixedHMMSet* pFixed, const QuantShift& quant, BuildRecord& build)
{
    const StateClusterResult* pResult = pFixed->pClusterResult.get();
    if (!pResult) return 0;
    // The pool of the whole model locates the special states and their
    // blocks (it refuses a model without silence, "~~Newfiller" or tag
    // fillers, with its message).
    ProductRes full;
    if (!BuildGaussPool(pFixed, &full)) return 0;
    const i32 nK = pResult->nCluster;
    if (nK < 1) {
        ConPrintf("Error:the voice-tag clustering holds no cluster; \"%s\" is not written.\r\n", kTagModelFileName);
        return 0;
    }
    if (!build.pKernelParams) {
        ConPrintf("Error:no kernel parameters are set; \"%s\" is not written.\r\n", kTagModelFileName);
        return 0;
    }
    // Every state before the silence state is ordinary and has nMixPerState
    // mixtures, so state s starts at 34 * M * s and the special states form
    // the pool's tail from the silence block on.
    const u32 nStateBytes = kFixGaussBytes * full.nMixPerState;
    const u32 nSilAt = nStateBytes * static_cast<u32>(full.nSilIndex);
    // Checking every centre against the silence index keeps the copies below inside the ordinary
    // part of the pool, where all blocks have the same size. With M = 4 a block is 136 bytes, and
    // centre 10 covers bytes 1360 to 1495.
    for (i32 c = 0; c < nK; c++) {
        const i32 nCentre = pResult->centres[static_cast<size_t>(c)];
        if (nCentre < 0 || nCentre >= full.nSilIndex) {
            ConPrintf("Error:cluster centre %d is not an ordinary state of the model; \"%s\" is not written.\r\n",
                      nCentre, kTagModelFileName);
            return 0;
        }
    }

    // Ordinary states are renumbered by cluster, and the special states follow them. With 64
    // clusters and 5 tag fillers, silence becomes state 64, the filler 65 and the tag fillers 66
    // to 70, which makes 71 states.
    ProductRes tag;
    tag.nDim = full.nDim;
    tag.nStateNum = static_cast<u32>(nK) + 2 + full.nTagNum;
    tag.nMixPerState = full.nMixPerState;
    tag.nSilIndex = nK;
    tag.nSilMix = full.nSilMix;
    tag.nFillerIndex = nK + 1;
    tag.nFillerMix = full.nFillerMix;
    tag.nTagIndex = nK + 2;
    tag.nTagNum = full.nTagNum;
    tag.nTagMix = full.nTagMix;
    tag.nMixTotal = static_cast<u32>(nK) * full.nMixPerState + full.nSilMix + full.nFillerMix + full.nTagNum * full.nTagMix;
    tag.pool.reserve(static_cast<size_t>(nK) * nStateBytes + full.nPoolSize - nSilAt);
    for (i32 c = 0; c < nK; c++) {
        const u32 nAt = nStateBytes * static_cast<u32>(pResult->centres[static_cast<size_t>(c)]);
        tag.pool.insert(tag.pool.end(), full.pool.begin() + nAt, full.pool.begin() + nAt + nStateBytes);
    }
    tag.pool.insert(tag.pool.end(), full.pool.begin() + nSilAt, full.pool.end());
    tag.nPoolSize = static_cast<u32>(tag.pool.size());
    FillFixModelHdr(&tag, quant, kTagModelMagic, kWordBytes);

    u8 head[kTagHdrBytes] = {};
    putTagHeader(head, tag.nPoolSize, build.pKernelParams);
    const std::string path =
        build.szOutputDir[0] ? std::string(build.szOutputDir) + "/" + kTagModelFileName : kTagModelFileName;
    // Written whole here; the resource writer puts it in place.
    build.pTagModelOut.reset();
    try {
        auto pFile = std::make_unique<platform::AtomicFile>(path);
        pFile->GetFile().Write(head, sizeof head);
        pFile->GetFile().Write(tag.hdr.data(), tag.hdr.size());
        pFile->GetFile().Write(tag.pool.data(), tag.pool.size());
        pFile->GetFile().Close();
        // Ownership moves only after all writes and the close have succeeded, so a failed write
        // leaves pTagModelOut empty instead of holding a partial file.
        build.pTagModelOut = std::move(pFile);
    } catch (const std::exception&) {
        ConPrintf("Can't build \"vqTagModel.vrf\"!\n");
        return 0;
    }
    return -1;
}
