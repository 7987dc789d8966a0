/*
 * Turns a model file and a tree file into the engine's state tree, then has the grammar resources
 * built on top of it. RunEngineRes drives the run: the model stage fills the build record,
 * MakeStateTree lays the record's tree image out again in the engine's narrower format, and the
 * wrapped result is committed to the output directory. WriteZetoResources comes last because its
 * engine reads the state tree back from that directory. The first step that fails ends the run
 * with 1.
 */
#include "tools/engineres/engineres.h"

#include "tools/engineres/zetores.h"

#include "common/vqbyteorder.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/fsname.h"
#include "resforge/console.h"
#include "resforge/globals.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/stages.h"
#include "tools/kores/koreswriter.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmhmmidgen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Stride of one bitmap in the source image; MakeStateTree copies just the first kDtMaskBytes of
// each.
static constexpr u32 kDTreeBitmapBytes = 23;   // the model stage's question bitmaps
static constexpr char kStateTreeName[] = "vqStateTree.vrf";

// Codes one vqDTree child (>= 0 a model state, -n node n) as an engine
// child (> 0 an engine state, else the negated node).
static bool engineChild(i16 nChild, u16* pOut, std::string* pError)
{
    // A node link keeps its two's complement bits: -3 becomes 0xFFFD, which reads back as -3 in a
    // signed 16-bit field.
    if (nChild < 0) {
        *pOut = static_cast<u16>(nChild);
        return true;
    }
    const u32 nState = EsrEngineStateId(false, static_cast<u32>(nChild));
    // Bit 15 marks a node link, so a state of 0x8000 or more would read back as a node.
    if (nState > 0x7FFF) {
        *pError = "state " + std::to_string(nChild) + " does not fit the engine's 15-bit state ids";
        return false;
    }
    *pOut = static_cast<u16>(nState);
    return true;
}

bool MakeStateTree(const u8* pDTree, u32 nSize, u32 nModelType, std::vector<u8>* pOut, std::string* pError)
{
    if (pDTree == nullptr || nSize < kDTreeHdrBytes) {
        *pError = "the decision tree is shorter than its header";
        return false;
    }
    const u32 nNodeAt = vqRdU32Le(pDTree + kDTreeNodeOffsetAt), nMaskAt = vqRdU32Le(pDTree + kDTreeBitmapOffsetAt);
    const u32 nNodes = vqRdU32Le(pDTree + kDTreeNodeNumAt), nQues = vqRdU32Le(pDTree + kDTreeQuesNumAt);
    // The sums are made in 64 bits, so a huge offset or count cannot wrap past the size test. The
    // count limits keep node numbers within a signed 16-bit link.
    if (u64{nNodeAt} + u64{kDTreeNodeBytes} * nNodes > nSize || u64{nMaskAt} + u64{kDTreeBitmapBytes} * nQues > nSize ||
        nNodes > 0x7FFF || nQues >= 0x7FFF) {
        *pError = "the decision tree's nodes or questions lie outside it";
        return false;
    }
    const u32 nOutNodeAt = kDtHeaderBytes, nOutMaskAt = nOutNodeAt + kDtNodeBytes * nNodes;
    // Moved into *pOut only at the end, so a failure halfway leaves the caller's vector as it was.
    std::vector<u8> out(nOutMaskAt + kDtMaskBytes * nQues, 0);
    u8* p = out.data();
    vqWrU32Le(p + kStateTreeRateAt, EsrSampleRateTag);
    vqWrU32Le(p + kStateTreeModelTypeAt, nModelType);
    vqWrU32Le(p + kDtNodeArrayAt, nOutNodeAt);
    vqWrU32Le(p + kDtQuesMaskAt, nOutMaskAt);
    vqWrU32Le(p + kDtNodeNumAt, nNodes);
    vqWrU32Le(p + kDtQuesNumAt, nQues);
    for (u32 i = 0; i < kDtMonoPhones; ++i) {
        vqWrU16Le(p + kDtFirstNodeAt + 2 * i, vqRdU16Le(pDTree + kDTreeRootStartAt + 2 * i));
        vqWrU16Le(p + kDtStateNumAt + 2 * i, vqRdU16Le(pDTree + kDTreeStateCountAt + 2 * i));
    }
    memcpy(p + kDtMonoMapAt, pDTree + kDTreeMap1At, kDtPhoneIds);
    memcpy(p + kDtZeroInitMapAt, pDTree + kDTreeMap2At, kDtPhoneIds);
    // Nodes keep their order, so the node numbers in links and in the first-node table stay valid;
    // just the leaf states are recoded.
    for (u32 n = 0; n < nNodes; ++n) {
        const u8* q = pDTree + nNodeAt + kDTreeNodeBytes * n;
        u8* o = p + nOutNodeAt + kDtNodeBytes * n;
        u16 nNo = 0, nYes = 0;
        if (!engineChild(static_cast<i16>(vqRdU16Le(q + 2)), &nNo, pError) ||
            !engineChild(static_cast<i16>(vqRdU16Le(q + 4)), &nYes, pError))
            return false;
        vqWrU16Le(o, vqRdU16Le(q));
        vqWrU16Le(o + 2, nNo);
        vqWrU16Le(o + 4, nYes);
    }
    // Questions keep their numbers too, but the strides differ: question 2 is read at byte 46 of
    // the bitmaps and written at byte 28 of the masks.
    for (u32 k = 0; k < nQues; ++k)
        memcpy(p + nOutMaskAt + kDtMaskBytes * k, pDTree + nMaskAt + kDTreeBitmapBytes * k, kDtMaskBytes);
    *pOut = std::move(out);
    return true;
}

// The output directory takes every log and output of the run: it must be
// an existing directory that takes new files. Otherwise a message names it
// and the system's reason.
static bool checkOutputDir(const std::string& szDir)
{
    const std::string szFsDir = platform::FileSystemName(szDir);
    struct stat st{};
    int nErrno = 0;
    // errno is saved at once, before another call can change it. stat succeeds on a plain file,
    // hence ENOTDIR by hand; making files in a directory takes both write and search permission.
    if (::stat(szFsDir.c_str(), &st) != 0)
        nErrno = errno;
    else if (!S_ISDIR(st.st_mode))
        nErrno = ENOTDIR;
    else if (::access(szFsDir.c_str(), W_OK | X_OK) != 0)
        nErrno = errno;
    if (nErrno == 0) return true;
    ConPrintf("Error:the output directory %s cannot be written: %s.\r\n", platform::ConsoleName(szDir).c_str(),
              strerror(nErrno));
    return false;
}

static bool copyPath(char* pDst, size_t nRoom, const std::string& s)
{
    // The terminating zero needs a byte too, so nRoom - 1 bytes is the longest path that fits.
    if (s.size() >= nRoom) return false;
    memcpy(pDst, s.c_str(), s.size() + 1);
    return true;
}

int RunEngineRes(BuildRecord* pBuild, const std::string& szModels, const std::string& szTree,
                 const std::string& szOutputDir)
{
    if (!copyPath(pBuild->szModelFile, sizeof pBuild->szModelFile, szModels) ||
        !copyPath(pBuild->szTreeFile, sizeof pBuild->szTreeFile, szTree) ||
        !copyPath(pBuild->szLogDir, sizeof pBuild->szLogDir, szOutputDir)) {
        ConPrintf("Error:a path is too long.\r\n");
        return 1;
    }
    // Checked before the model stage, which already puts its logs there.
    if (!checkOutputDir(szOutputDir)) return 1;
    pBuild->fVarCoefb = kVarCoefb;
    if (!RunModelStage(pBuild, 0)) return 1;
    std::vector<u8> tree;
    std::string err;
    if (!MakeStateTree(pBuild->pDTree, pBuild->nDTreeSize, static_cast<u32>(pBuild->nModelType), &tree, &err)) {
        ConPrintf("Error:%s: %s.\r\n", kStateTreeName, err.c_str());
        return 1;
    }
    const std::vector<u8> file = kores::WrapDataFile(tree, false, true);
    const std::string path = szOutputDir + "/" + kStateTreeName;
    try {
        platform::AtomicFile out(path);
        out.GetFile().Write(file.data(), file.size());
        out.Commit();
    } catch (const platform::FileError&) {
        ConPrintf("Error:%s cannot be written.\r\n", path.c_str());
        return 1;
    }
    ConPrintf("%s: %u nodes, %u questions, model type %d.\r\n", path.c_str(),
              vqRdU32Le(tree.data() + kDtNodeNumAt), vqRdU32Le(tree.data() + kDtQuesNumAt), pBuild->nModelType);
    // The built-in number grammar and band lexicons, over the tree just written.
    ZetoSpec spec;
    std::vector<std::string> written;
    // If this part fails, the state tree committed above stays in place although the run returns
    // 1.
    if (!ParseZetoSpec(BuiltinZetoSpecText(), &spec, &err) ||
        !WriteZetoResources(spec, szOutputDir, static_cast<u32>(pBuild->nModelType), &written, &err)) {
        // err is UTF-8 here, as it can quote words of the description.
        ConPrintf("Error:%s.\r\n", platform::Utf8ToAnsi(err).c_str());
        return 1;
    }
    for (const std::string& w : written) ConPrintf("%s\r\n", w.c_str());
    return 0;
}
