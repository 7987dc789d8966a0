/*
 * Builds a small model header file, opens it on an engine object and steps the speech front end
 * over test audio, collecting vectors, events and log lines. The constructor has to make the
 * engine object, open the model file and create the ring before EsrFrontInit, and the destructor
 * undoes the front end before the object it was set up on. Run alternates feeding and stepping
 * until a closing event, a failure or the step limit.
 */
#include "support/frontrig.h"

#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vquseros.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrring.h"
#include "vqesrkernel/vqesrapi.h"

#include <gtest/gtest.h>

#include <algorithm>

std::vector<u8> ModelHeaderFile(const FrontModelHeader& header)
{
    ByteBuilder b;
    auto u32v = [&](u32 v) { header.bBigEndian ? b.U32Be(v) : b.U32Le(v); };
    u32v(8000);
    u32v(1);
    // The two words above take 8 bytes, so 66 zeros bring the scales to offset 74; their 32 bytes
    // then put the shifts at 106.
    b.Zeros(74 - 8);
    for (i16 s : header.scales) header.bBigEndian ? b.U16Be(static_cast<u16>(s)) : b.U16Le(static_cast<u16>(s));
    for (u8 s : header.shifts) b.U8(s);
    DataFileSpec spec;
    spec.bBigEndian = header.bBigEndian;
    return BuildDataFile(b.Data(), spec);
}

std::vector<u32> FrontRunResult::EventIds() const
{
    std::vector<u32> ids;
    for (const FrontEventRec& e : events) ids.push_back(e.nEvent);
    return ids;
}

int FrontRunResult::LineFrame(const std::string& szPrefix, size_t nth) const
{
    // nth counts down on matching lines only, because the prefix test comes first. The text right
    // after the prefix has to start with a number, or std::stoi throws.
    for (const std::string& line : speechLines)
        if (line.rfind(szPrefix, 0) == 0 && nth-- == 0) return std::stoi(line.substr(szPrefix.size()));
    return -1;
}

static void countReset(void* pUser)
{
    ++*static_cast<u32*>(pUser);
}

FrontRig::FrontRig(const FrontModelHeader& header, bool bInit)
{
    host.PutFile("vqModel.vrf", ModelHeaderFile(header));
    vqPCUserOS record = host.Record();
    EXPECT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    if (pObj == nullptr) return;
    EXPECT_EQ(OpenFile(EsrSys(pObj), U16Name("vqModel.vrf"), vqFileAccess_Read, vqDataType_Resource, vqCache_Whole,
                       &pObj->pModelFile),
              vqErr_Success);
    EXPECT_EQ(EsrRingCreate(pObj), vqErr_Success);
    pObj->bStarted = 0xFFFFFFFFu;
    if (bInit) rcInit = EsrFrontInit(&front, pObj);
}

FrontRig::~FrontRig()
{
    EsrFrontUninit(&front);
    EsrDestroy(pObj);
}

FrontRunResult FrontRig::Run(const std::vector<i16>& samples, size_t nBlock)
{
    FrontRunResult r;
    nResets = 0;
    front.lpfnSearchReset = countReset;
    front.pSearch = &nResets;
    // The host's log keeps growing over several runs, so only lines from this index on belong to
    // this one.
    const size_t nLogStart = host.LogLines().size();
    size_t nFed = 0;
    if (nBlock == kFeedInPlace) {
        EsrUseSamples(pObj, samples.data(), static_cast<u32>(samples.size()));
        pObj->bFlush = 0xFFFFFFFFu;
    } else {
        EsrUseSamples(pObj, nullptr, 0);
        pObj->bFlush = 0;
    }
    // Ends the loop even when the front end never reports a closing event.
    const size_t nMaxSteps = samples.size() + 10000;
    for (size_t nStep = 0; nStep < nMaxSteps; ++nStep) {
        // Fills the ring until it refuses a block. nFed then stays put, and the same block is
        // offered again after the next step has run.
        while (nBlock != kFeedInPlace && nFed < samples.size()) {
            const size_t k = std::min(nBlock, samples.size() - nFed);
            if (EsrRingWrite(pObj, samples.data() + nFed, static_cast<u32>(k)) != vqErr_Success) break;
            nFed += k;
        }
        // Flush may be set only once the last sample is in the ring, since more audio may follow
        // until then.
        if (nBlock != kFeedInPlace && nFed == samples.size()) pObj->bFlush = 0xFFFFFFFFu;
        FeatureVector v{};
        u32 nCount = 1, nEvent = 0;
        const u32 rcStep = EsrFrontFrameStep(&front, v.data(), &nCount, &nEvent);
        // Results 0 and 1 both let the run go on.
        if (rcStep > 1) {
            rc = rcStep;
            break;
        }
        if (nCount == 1) r.vectors.push_back(v);
        if (nEvent == 0) continue;
        // A vector delivered by this same step is already counted here.
        r.events.push_back({nEvent, front.nFramesAnalysed, r.vectors.size()});
        if (nEvent == kEsrEvtEndCandidate) {
            // The search agrees that the utterance has ended.
            EsrFrontEndUtterance(&front);
            // This event is recorded by the rig itself, after it has closed the utterance.
            r.events.push_back({vqMsg_SpeechEnd, front.nFramesAnalysed, r.vectors.size()});
        }
        if (nEvent == vqMsg_SpeechFlushEnd || nEvent == vqMsg_NoSpeechDetected || nEvent == vqMsg_SpeechTimeout) break;
    }
    const std::vector<std::string> lines = host.LogLines();
    for (size_t i = nLogStart; i < lines.size(); ++i)
        if (lines[i].rfind("Speech ", 0) == 0) r.speechLines.push_back(lines[i]);
    r.nSearchResets = nResets;
    return r;
}
