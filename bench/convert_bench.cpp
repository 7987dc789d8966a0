// EsrConvertAToU on 256-byte strings of GBK, Big5 and UTF-8 Chinese text,
// beside glibc iconv converting the same strings to UTF-16LE through one
// iconv_open per encoding. The engine runs over a host that serves the
// built-in "grm.vrf" from memory and switches logging off (it answers the
// first log record with a nonzero reply), as a host converting many
// strings would. Prints the best of five runs per string of each and the
// engine's ratio to iconv (goal: at most 4).
//
//   build/test/bench/bench_convert

#include "common/vquseros.h"
#include "data/builtindata.h"
#include "tools/common/toolhost.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kCallsPerRound = 20000;

// The tools' host with nothing to open: the base serves "grm.vrf". Every
// message is declined: logging, locking, sleeping and yielding go off at
// their first message.
class BenchHost : public ToolHost {
    std::unique_ptr<Handle> open(const std::string&, u32, u32) override { return nullptr; }
    u32 message(u32, uintptr_t, uintptr_t) override { return 1; }
};

// A long run of common characters, each in GBK and in Big5.
const char kChinese[] =
    "打開電視關閉空調調高音量播放音樂導航回家接聽電話下一首上一首暫停繼續"
    "溫度升高兩度打開車窗關閉天窗撥打電話查詢天氣設定鬧鐘取消提醒";

std::string iconvTo(const char* szTo, const std::string& utf8)
{
    iconv_t cd = iconv_open(szTo, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(utf8.size() * 4, '\0');
    char* pIn = const_cast<char*>(utf8.data());
    char* pOut = out.data();
    size_t nIn = utf8.size(), nOut = out.size();
    const size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - nOut);
    return out;
}

// The first whole characters of text that fit 256 bytes, ASCII 'a' filling
// the rest, so every string is exactly 256 bytes.
std::string fit256(const std::string& text, size_t nCharBytes)
{
    std::string s = text.substr(0, 256 / nCharBytes * nCharBytes);
    s.resize(256, 'a');
    return s;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main()
{
    RegisterBuiltinData();
    BenchHost host;
    const vqPCUserOS r = host.Record();
    EsrObj* pObj = nullptr;
    if (EsrCreateForBuild(&pObj, &r) != 0) {
        std::fprintf(stderr, "bench_convert: the engine object cannot be created\n");
        return 1;
    }

    std::string utf8;
    while (utf8.size() < 1024) utf8 += kChinese;
    struct Row {
        const char* szName;
        u16 nEncoding;
        const char* szCharset;
        std::string text;
    };
    const Row rows[] = {{"GBK", 936, "GBK", fit256(iconvTo("GBK", utf8), 2)},
                        {"Big5", 950, "CP950", fit256(iconvTo("CP950", utf8), 2)},
                        {"UTF-8", 65001, "UTF-8", fit256(utf8, 3)}};

    int rc = 0;
    std::printf("%-6s %14s %14s %7s\n", "string", "engine us", "iconv us", "ratio");
    for (const Row& row : rows) {
        if (row.text.size() != 256) {
            std::fprintf(stderr, "bench_convert: iconv cannot write %s\n", row.szName);
            return 1;
        }
        iconv_t cd = iconv_open("UTF-16LE", row.szCharset);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "bench_convert: iconv cannot read %s\n", row.szName);
            return 1;
        }
        u16 out[300];
        char outIconv[1024];
        u32 nEngineBytes = 0;
        size_t nIconvBytes = 0;
        double bestEngine = 1e9, bestIconv = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kCallsPerRound; ++i) {
                nEngineBytes = sizeof out;
                if (EsrConvertAToU(pObj, out, &nEngineBytes, row.text.c_str(), row.nEncoding) != 0) {
                    std::fprintf(stderr, "bench_convert: EsrConvertAToU refused %s\n", row.szName);
                    return 1;
                }
            }
            auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < kCallsPerRound; ++i) {
                (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
                char* pIn = const_cast<char*>(row.text.data());
                char* pOut = outIconv;
                size_t nIn = row.text.size(), nOut = sizeof outIconv;
                (void)iconv(cd, &pIn, &nIn, &pOut, &nOut);
                nIconvBytes = sizeof outIconv - nOut;
            }
            auto t2 = std::chrono::steady_clock::now();
            bestEngine = std::min(bestEngine, seconds(t0, t1) / kCallsPerRound);
            bestIconv = std::min(bestIconv, seconds(t1, t2) / kCallsPerRound);
        }
        iconv_close(cd);
        const double ratio = bestEngine / bestIconv;
        std::printf("%-6s %14.3f %14.3f %7.2f%s\n", row.szName, bestEngine * 1e6, bestIconv * 1e6, ratio,
                    ratio <= 4.0 ? "" : "  (goal: at most 4)");
        if (nEngineBytes != nIconvBytes) {
            std::fprintf(stderr, "bench_convert: %s gave %u bytes, iconv %zu\n", row.szName, nEngineBytes, nIconvBytes);
            rc = 1;
        }
        if (ratio > 4.0) rc = 1;
    }
    EsrDestroy(pObj);
    return rc;
}
