/*
 * Checks how a GrmEngine record is set up and torn down, using the host's count of outstanding
 * blocks as the measure. The fixture creates an EsrObj from a TestHost record before each test and
 * destroys it afterwards, and GrmInit takes its memory through that object. Each leak check notes
 * the block count before GrmInit and expects the same number after a failed init or after
 * GrmUninit.
 */
#include "vqesrkernel/grmengine.h"

#include "common/vqerrorcode.h"
#include "common/vqmem.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class GrmEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        vqPCUserOS record = host.Record();
        ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    }
    void TearDown() override { EsrDestroy(pObj); }

    TestHost host;
    EsrObj* pObj = nullptr;
};

} // namespace

TEST_F(GrmEngineTest, RefusesNullRecords)
{
    GrmEngine engine{};
    EXPECT_EQ(GrmInit(nullptr, pObj), vqErr_InvCall);
    EXPECT_EQ(GrmInit(&engine, nullptr), vqErr_InvCall);
    EXPECT_EQ(GrmUninit(nullptr), vqErr_InvCall);
}

TEST_F(GrmEngineTest, InitFailuresLeaveAnEmptyRecord)
{
    const std::string kLines[] = {"GrmInit:pThis->m_pLexHmmIDList is out of memory!",
                                  "GrmInit:pThis->m_pLexStateIDList is out of memory!"};
    for (size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const size_t nBlocks = host.BlocksOutstanding();
        // With n = 0 the very next allocation fails; with n = 1 the first list is obtained and the
        // second fails. In the second pass GrmInit must give the first list back itself, since no
        // GrmUninit follows here.
        host.FailAllocCalls(host.AllocCalls() + n);
        GrmEngine engine{};
        EXPECT_EQ(GrmInit(&engine, pObj), vqErr_OutOfMemory);
        EXPECT_EQ(engine.m_pLexHmmIDList, nullptr);
        EXPECT_EQ(engine.m_pLexStateIDList, nullptr);
        EXPECT_EQ(host.BlocksOutstanding(), nBlocks);
        const std::vector<std::string> lines = host.LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), kLines[n]), lines.end());
    }
}

TEST_F(GrmEngineTest, UninitReleasesWhateverIsStillOpen)
{
    // Counted before GrmInit, so the final comparison covers the lists that init allocates as well
    // as the blocks hung on the record below.
    const size_t nBlocks = host.BlocksOutstanding();
    GrmEngine engine{};
    ASSERT_EQ(GrmInit(&engine, pObj), vqErr_Success);
    UserSystemState* pSys = EsrSys(pObj);
    // A lexicon build left open, two unnamed lexicons of a scene, the last
    // lexicon and the words of an open lexicon.
    ASSERT_EQ(GrmLexInit(&engine.tGrmLex, pObj, U16Name(""), 0, 100, 5, 1200, 1), vqErr_Success);
    engine.m_ppLexicon = static_cast<void**>(vqMalloc(pSys, 3 * sizeof(void*)));
    engine.m_pLexiconSize = static_cast<u32*>(vqMalloc(pSys, 3 * sizeof(u32)));
    engine.nLexiconCapacity = 3;
    // Only two of the three slots get a block, so the release has to go by nLexiconNum and not by
    // nLexiconCapacity.
    engine.m_ppLexicon[0] = vqMalloc(pSys, 68);
    engine.m_ppLexicon[1] = vqMalloc(pSys, 68);
    engine.nLexiconNum = 2;
    engine.pLastLexicon = vqMalloc(pSys, 68);
    engine.m_pLexWordDesc = static_cast<u8*>(vqMalloc(pSys, 2048));
    EXPECT_GT(host.BlocksOutstanding(), nBlocks);

    EXPECT_EQ(GrmUninit(&engine), vqErr_Success);
    EXPECT_EQ(host.BlocksOutstanding(), nBlocks);
    EXPECT_EQ(engine.m_ppLexicon, nullptr);
    EXPECT_EQ(engine.tGrmLex.pStack, nullptr);
    // A second call finds nothing to release.
    EXPECT_EQ(GrmUninit(&engine), vqErr_Success);
    EXPECT_EQ(host.BlocksOutstanding(), nBlocks);
}
