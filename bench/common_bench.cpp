// Speed of the routines under every later stage: the checksum over a large
// payload, measured against memcpy of the same bytes, the tool heap's
// allocate/release cycle, and the code-page conversion of a line of log
// text, measured against iconv opened and closed for each line.
#include "common/vqchecksum.h"
#include "platform/codepage.h"
#include "resforge/vqcommon/vqheap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

constexpr size_t kPayloadBytes = 100u * 1000 * 1000;

const std::vector<u8>& Payload()
{
    static const std::vector<u8> payload = [] {
        std::vector<u8> bytes(kPayloadBytes);
        u32 nState = 1;
        for (u8& b : bytes) {
            nState = nState * 214013 + 2531011;
            b = static_cast<u8>(nState >> 16);
        }
        return bytes;
    }();
    return payload;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// memcpy of the same 100 MB: the yardstick.
void BM_Memcpy100MB(benchmark::State& state)
{
    const std::vector<u8>& payload = Payload();
    std::vector<u8> copy(kPayloadBytes);
    for (auto _ : state) {
        memcpy(copy.data(), payload.data(), kPayloadBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPayloadBytes);
}
BENCHMARK(BM_Memcpy100MB)->Unit(benchmark::kMillisecond);

// CalcCheckSum over 100 MB in one call; each iteration also times a memcpy
// of the same bytes (outside the measured time) for the ratio_to_memcpy
// counter: checksum time / memcpy time.
void BM_CalcCheckSum100MB(benchmark::State& state)
{
    const std::vector<u8>& payload = Payload();
    std::vector<u8> copy(kPayloadBytes);
    double dCheckSum = 0;
    double dMemcpy = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        u32 nSum = 0, nCount = 0;
        CalcCheckSum(payload.data(), static_cast<u32>(kPayloadBytes), &nSum, &nCount);
        benchmark::DoNotOptimize(nSum);
        const double dThis = Seconds(start);
        state.SetIterationTime(dThis);
        dCheckSum += dThis;

        start = std::chrono::steady_clock::now();
        memcpy(copy.data(), payload.data(), kPayloadBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        dMemcpy += Seconds(start);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPayloadBytes);
    state.counters["ratio_to_memcpy"] = dCheckSum / dMemcpy;
}
BENCHMARK(BM_CalcCheckSum100MB)->UseManualTime()->Unit(benchmark::kMillisecond);

// One cycle: 32 top-end and 32 bottom-end blocks of mixed sizes, then their
// release in stack order.
void BM_HeapAllocFreeCycle(benchmark::State& state)
{
    std::vector<u8> buffer(1 << 20);
    vqHeapHolder* pHolder = nullptr;
    if (vqHeapHolder_Create(&pHolder, buffer.data(), static_cast<u32>(buffer.size())) != 0) {
        state.SkipWithError("no heap");
        return;
    }
    vqHeap* pHeap = pHolder->pHeap;
    constexpr int kBlocks = 32;
    void* top[kBlocks];
    void* bottom[kBlocks];
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; i++) {
            top[i] = vqHeap_Alloc(pHeap, static_cast<u32>(8 + i * 37));
            bottom[i] = vqHeap_AllocTemp(pHeap, static_cast<u32>(3 + i * 11));
        }
        benchmark::DoNotOptimize(top);
        benchmark::DoNotOptimize(bottom);
        for (int i = kBlocks - 1; i >= 0; i--) {
            vqHeap_FreeTemp(pHeap, bottom[i], static_cast<u32>(3 + i * 11));
            vqHeap_Free(pHeap, top[i], static_cast<u32>(8 + i * 37));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * 2);
    vqHeapHolder_Destroy(pHolder);
}
BENCHMARK(BM_HeapAllocFreeCycle);

// A line of a build log as its format text gives it (UTF-8) and as it is
// printed (GBK), ASCII with a few Chinese characters. The build turns one
// into the other and the GBK text into UTF-16 for its logs, line by line.
const std::string kUtf8Line = "ID=  7\tfThresh=30\tCmd=\xE6\x89\x93\xE5\xBC\x80\xE7\xA9\xBA\xE8\xB0\x83\r\n";

std::string iconvOnce(const char* szTo, const char* szFrom, const std::string& text)
{
    iconv_t cd = iconv_open(szTo, szFrom);
    std::string out(text.size() * 4, '\0');
    char* pIn = const_cast<char*>(text.data());
    size_t nIn = text.size();
    char* pOut = out.data();
    size_t nOut = out.size();
    (void)iconv(cd, &pIn, &nIn, &pOut, &nOut);
    iconv_close(cd);
    out.resize(out.size() - nOut);
    return out;
}

// Both conversions through iconv opened and closed for each: the yardstick.
void BM_IconvOpenedPerLine(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string gbk = iconvOnce("GBK", "UTF-8", kUtf8Line);
        const std::string wide = iconvOnce("UTF-16LE", "GBK", gbk);
        benchmark::DoNotOptimize(wide.data());
    }
}
BENCHMARK(BM_IconvOpenedPerLine);

void BM_CodePageLine(benchmark::State& state)
{
    for (auto _ : state) {
        const std::u16string wide = platform::AnsiToUtf16(platform::Utf8ToAnsi(kUtf8Line));
        benchmark::DoNotOptimize(wide.data());
    }
}
BENCHMARK(BM_CodePageLine);

} // namespace
