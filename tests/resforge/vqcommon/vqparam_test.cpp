/*
 * Exercises a list of parameter observers whose nodes are allocated from a heap holder. The
 * fixture builds a fresh heap and empties the list; the tests then add, notify and remove
 * observers, and read the order of calls from a shared text log. Each test ends by comparing the
 * heap's free space with the fixture's starting figure, so a node that was not given back shows
 * up.
 */
#include "resforge/vqcommon/vqparam.h"

#include "common/vqerrorcode.h"
#include "support/reportcapture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Each observer appends "<name>:<id>=<value>;" to the owner's log.
struct Observer {
    char cName;
};

// pOwner is the first argument of vqParam_Notify, here the log; pUser is the pointer given at
// registration, here the Observer.
void record(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    std::string* pLog = static_cast<std::string*>(pOwner);
    *pLog += static_cast<Observer*>(pUser)->cName;
    *pLog += ':';
    *pLog += std::to_string(nParamId);
    *pLog += '=';
    *pLog += std::to_string(nValue);
    *pLog += ';';
}

class ParamTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(vqHeapHolder_Create(&m_pHolder, m_buffer.data(), sizeof(m_buffer)), 0u);
        // Taken before any node exists, as the baseline for the leak checks.
        m_nInitialFree = vqHeap_TempFree(m_pHolder->pHeap);
        vqParam_Init(&m_pList);
    }

    alignas(16) std::array<u8, 256> m_buffer{};
    vqHeapHolder* m_pHolder = nullptr;
    u32 m_nInitialFree = 0;
    vqParamObserver* m_pList = reinterpret_cast<vqParamObserver*>(this);  // Init must empty it
    Observer m_a{'A'}, m_b{'B'}, m_c{'C'};
    std::string m_log;
};

TEST_F(ParamTest, NewestObserverIsToldFirstAndRemovedFirst)
{
    vqParam_Notify(&m_log, &m_pList, 1, 2);
    EXPECT_EQ(m_log, "");

    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, record, &m_a), 0u);
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, record, &m_b), 0u);
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, record, &m_c), 0u);
    vqParam_Notify(&m_log, &m_pList, 7, 100);
    EXPECT_EQ(m_log, "C:7=100;B:7=100;A:7=100;");

    m_log.clear();
    vqParam_RemoveObserver(m_pHolder, &m_pList);
    vqParam_Notify(&m_log, &m_pList, 8, 0);
    EXPECT_EQ(m_log, "B:8=0;A:8=0;");

    // Two nodes are still registered, so the call is refused and the list stays usable for the
    // removals below.
    EXPECT_EQ(vqParam_Uninit(&m_pList), static_cast<u32>(vqErr_InvCall));
    vqParam_RemoveObserver(m_pHolder, &m_pList);
    vqParam_RemoveObserver(m_pHolder, &m_pList);
    EXPECT_EQ(vqParam_Uninit(&m_pList), 0u);
    EXPECT_EQ(vqHeap_TempFree(m_pHolder->pHeap), m_nInitialFree);
}

// A node that does not fit is reported as out of memory and nothing is
// registered; a missing callback is refused.
TEST_F(ParamTest, RegistrationFailuresLeaveTheListAlone)
{
    ReportCapture reports;
    // Takes all the free space, so a node of any size fails to fit.
    void* pFill = vqHeap_Alloc(m_pHolder->pHeap, m_nInitialFree);
    ASSERT_NE(pFill, nullptr);
    EXPECT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, record, &m_a), static_cast<u32>(vqErr_OutOfMemory));
    EXPECT_EQ(m_pList, nullptr);
    vqHeap_Free(m_pHolder->pHeap, pFill, m_nInitialFree);

    EXPECT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, nullptr, &m_a), static_cast<u32>(vqErr_InvArg));
    EXPECT_EQ(m_pList, nullptr);
    vqParam_RemoveObserver(m_pHolder, &m_pList);  // empty: reported, nothing happens
    EXPECT_EQ(m_pList, nullptr);
    EXPECT_EQ(vqHeap_TempFree(m_pHolder->pHeap), m_nInitialFree);
    // One report each for the full heap, the null callback and the removal from an empty list.
    EXPECT_EQ(reports.Take().size(), 3u);
}

} // namespace
