#include "support/fuzzhost.h"

#include <gtest/gtest.h>

#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_TEST_ASAN 1
#endif
#if defined(FUZZ_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A recycling host hands a block given back out again only after
// kFuzzRestingBlocks later blocks were given back, and keeps it poisoned
// until then, so that the engine's use of a block after it gave it back is
// a finding, as it is with the C heap's own blocks.
struct RecycleCase {
    const char* name;
    size_t nLaterFrees;  // blocks of another size given back after the first
    bool bHandedOutAgain;
};

class FuzzHostRecycle : public testing::TestWithParam<RecycleCase> {};

TEST_P(FuzzHostRecycle, RestsBlocksPoisonedBeforeHandingThemOutAgain)
{
#if !defined(FUZZ_TEST_ASAN)
    GTEST_SKIP() << "blocks are recycled only under the address sanitizer";
#else
    const RecycleCase& c = GetParam();
    FuzzHost host(true);
    host.RecycleBlocks();
    const vqPCUserOS* pRecord = host.Record();
    void* pUser = pRecord->pUserData;
    void* pFirst = pRecord->lpfnRealloc(pUser, nullptr, 100);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_FALSE(__asan_address_is_poisoned(pFirst));
    pRecord->lpfnFree(pUser, pFirst);
    EXPECT_TRUE(__asan_address_is_poisoned(pFirst));

    std::vector<void*> others;
    for (size_t i = 0; i < c.nLaterFrees; i++) others.push_back(pRecord->lpfnRealloc(pUser, nullptr, 24));
    for (void* p : others) pRecord->lpfnFree(pUser, p);
    void* pAgain = pRecord->lpfnRealloc(pUser, nullptr, 100);
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain == pFirst, c.bHandedOutAgain);
    EXPECT_FALSE(__asan_address_is_poisoned(pAgain));
    static_cast<unsigned char*>(pAgain)[99] = 1;  // the whole block is usable again
    pRecord->lpfnFree(pUser, pAgain);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, FuzzHostRecycle,
                         testing::Values(RecycleCase{"NoLaterFree", 0, false},
                                         RecycleCase{"OneLaterFree", 1, false},
                                         RecycleCase{"AllButOneRest", kFuzzRestingBlocks - 1, false},
                                         RecycleCase{"RestedFully", kFuzzRestingBlocks, true}),
                         [](const testing::TestParamInfo<RecycleCase>& i) { return std::string(i.param.name); });

} // namespace
