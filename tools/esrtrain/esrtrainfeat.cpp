// Features for training: the recogniser's own front end over a buffer of
// samples, driven the way the engine glue drives it, so that the vectors
// are the ones the search would see.

#include "tools/esrtrain/esrtrain.h"

#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vquseros.h"
#include "tools/common/toolhost.h"
#include "vqesrkernel/esrfront/esrfront.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrring.h"
#include "vqesrkernel/vqesrapi.h"

#include <memory>
#include <string>
#include <vector>

namespace esrtrain {

namespace {

// The host of a feature run (the tools' host base): memory from the C
// library and one file, "vqModel.vrf", whose payload holds only what the
// front end reads (the scales and shifts); it is mapped from memory, and
// nothing is opened from disk.
class FeatHost : public ToolHost {
public:
    explicit FeatHost(std::vector<u8> model) : m_model(std::move(model)) {}

private:
    const void* map(const std::string& name, u32* pnImageSize) override
    {
        if (name != "vqModel.vrf") return ToolHost::map(name, pnImageSize);
        *pnImageSize = static_cast<u32>(m_model.size());
        return m_model.data();
    }
    std::unique_ptr<Handle> open(const std::string&, u32, u32) override { return nullptr; }
    u32 message(u32 nMessage, uintptr_t, uintptr_t) override
    {
        // One thread: a nonzero reply to the lock messages means no lock is
        // needed. Nobody reads the front end's log here: refusing its first
        // record switches it off, rather than formatting every later one.
        return nMessage == vqMsg_Lock || nMessage == vqMsg_Unlock || nMessage == vqMsg_LogData ? 1 : 0;
    }

    std::vector<u8> m_model;
};

// The endpoint detector dropped a burst too short to be speech: the
// search would start again, so the vectors so far are dropped too.
void searchReset(void* pUser) { static_cast<std::vector<Frame>*>(pUser)->clear(); }

std::vector<u8> headerOnlyModel(const FrontSetup& s)
{
    std::vector<u8> payload(112, 0);
    for (u32 i = 0; i < kDim; ++i) {
        const u16 v = static_cast<u16>(s.scales[i]);
        payload[kModelScalesAt + 2 * i] = static_cast<u8>(v);
        payload[kModelScalesAt + 2 * i + 1] = static_cast<u8>(v >> 8);
    }
    for (u32 i = 0; i < 6; ++i) payload[kModelShiftsAt + i] = s.shifts[i];
    return DataFile(payload);
}

} // namespace

bool ExtractFeatures(const FrontSetup& setup, std::span<const i16> samples, std::vector<Frame>* pOut,
                     std::array<i32, 8>* pMean, std::string* pError)
{
    pOut->clear();
    FeatHost host(headerOnlyModel(setup));
    const vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    u32 rc = EsrCreateForBuild(&pObj, &record);
    if (rc != vqErr_Success) {
        *pError = "cannot create an engine object (error " + std::to_string(rc) + ")";
        return false;
    }
    static const u16 kModel[] = {'v', 'q', 'M', 'o', 'd', 'e', 'l', '.', 'v', 'r', 'f', 0};
    rc = OpenFile(EsrSys(pObj), kModel, vqFileAccess_Read, vqDataType_Resource, vqCache_Whole, &pObj->pModelFile);
    EsrFront front{};
    bool bFront = false;
    bool bOk = false;
    if (rc != vqErr_Success) {
        *pError = "cannot open the front end's settings (error " + std::to_string(rc) + ")";
    } else if ((rc = EsrFrontInit(&front, pObj)) != vqErr_Success) {
        bFront = true;
        *pError = "the front end cannot be set up (error " + std::to_string(rc) + ")";
    } else {
        bFront = true;
        u32 state[kEsrCMNStateWords] = {};
        for (u32 i = 0; i < 8; ++i) state[i] = static_cast<u32>(setup.cmnStart[i]);
        EsrFrontLoadCMN(&front, state);
        (void)EsrFrontSetResponseTimeout(&front, kEsrDefResponseTimeout);
        (void)EsrFrontSetSpeechTimeout(&front, kEsrDefSpeechTimeout);
        (void)EsrFrontSetDisableVAD(&front, kEsrDefDisableVad);
        (void)EsrFrontSetEnhanceVAD(&front, kEsrDefEnhanceVad);
        front.lpfnSearchReset = searchReset;
        front.pSearch = pOut;
        EsrFrontReset(&front);
        EsrUseSamples(pObj, samples.data(), static_cast<u32>(samples.size()));
        pObj->bFlush = 0xFFFFFFFFu;
        // As the engine's run: a speech start or restart starts the search
        // again; an end (or a confirmed end candidate) stops before the
        // search sees that call's vector.
        // Every step analyses a window or ends; the bound only guards
        // against a front end that would neither.
        const size_t nMaxSteps = 2 * (samples.size() / kEsrHopSamples) + 1000;
        for (size_t nStep = 0;; ++nStep) {
            if (nStep == nMaxSteps) {
                *pError = "the front end does not finish";
                break;
            }
            Frame v{};
            u32 nCount = 1, nEvent = 0;
            rc = EsrFrontFrameStep(&front, v.data(), &nCount, &nEvent);
            if (rc > 1) {
                *pError = "the front end failed (error " + std::to_string(rc) + ")";
                break;
            }
            bool bStop = false;
            switch (nEvent) {
            case vqMsg_SpeechStart:
            case kEsrEvtSpeechRestart:
                pOut->clear();
                break;
            case vqMsg_NoSpeechDetected:
                *pError = "no speech found";
                bStop = true;
                pOut->clear();
                break;
            case vqMsg_ResponseTimeout:
                *pError = "no speech within the response time-out (3 s)";
                bStop = true;
                pOut->clear();
                break;
            case vqMsg_SpeechEnd:
            case vqMsg_SpeechFlushEnd:
            case kEsrEvtEndCandidate:
            case vqMsg_SpeechTimeout:
                bStop = true;
                bOk = true;
                break;
            default:
                break;
            }
            if (bStop) break;
            if (rc == 0 && nCount == 1) pOut->push_back(v);
        }
        if (bOk && pMean != nullptr)
            for (u32 i = 0; i < 8; ++i) (*pMean)[i] = front.m_ps32CMNMean[i];
        if (bOk && pOut->empty()) {
            bOk = false;
            *pError = "no feature vectors";
        }
    }
    if (bFront) EsrFrontUninit(&front);
    EsrDestroy(pObj);
    return bOk;
}

} // namespace esrtrain
