// The text parser over 4 MiB of command-like mixed text, in UTF-16LE and in
// UTF-8, beside glibc iconv converting the same bytes to GBK in one call.
// Prints the best of fifteen runs of each and the parser's ratio to iconv
// (goal: at most 3 for UTF-16LE), and the engine allocations made while
// parsing (goal: none).
//
//   build/test/bench/bench_textparser

#include "data/builtindata.h"
#include "resforge/buildengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"

#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = 4u << 20;
// Runs of each, alternating; the best of each counts, so a busy machine
// disturbs the ratio less.
constexpr int kRounds = 15;

// Commands of the kind a build reads: Chinese, English words, digits and
// punctuation, one per line.
const char* const kCommands[] = {
    "打开空调", "关闭空调", "空调温度调到26度", "打开车窗，关闭天窗", "播放音乐", "turn on the light",
    "导航到北京市海淀区", "音量调到5", "拨打13912345678", "下一首", "open the window", "温度升高2度",
};

std::vector<unsigned char> convert(const char* szTo, const std::string& utf8)
{
    iconv_t cd = iconv_open(szTo, "UTF-8");
    std::vector<unsigned char> out(utf8.size() * 4 + 16);
    char* pIn = const_cast<char*>(utf8.data());
    char* pOut = reinterpret_cast<char*>(out.data());
    size_t nIn = utf8.size(), nOut = out.size();
    (void)iconv(cd, &pIn, &nIn, &pOut, &nOut);
    iconv_close(cd);
    out.resize(out.size() - nOut);
    return out;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// One run of the parser over the whole text; returns the bytes written.
size_t parse(TtsInstance* p, u16 nCodePage, const std::vector<unsigned char>& text)
{
    (void)TtsSetParam(p, TtsParam_CodePage, nCodePage);
    (void)TtsSetParam(p, TtsParam_InputText, reinterpret_cast<uintptr_t>(text.data()));
    (void)TtsSetParam(p, TtsParam_InputTextLength, text.size());
    MixedTextParser_Reset(p->pHolder, p->pParser);
    unsigned char buf[64];
    size_t nTotal = 0;
    for (;;) {
        u32 n = sizeof buf;
        (void)MixedTextParser_GetChar(p->pHolder, p->pParser, buf, &n);
        if (n == 0) break;
        nTotal += n;
    }
    return nTotal;
}

// iconv over the whole text to GBK in one call.
size_t iconvRun(const char* szFrom, const std::vector<unsigned char>& text, std::vector<char>* pOut)
{
    iconv_t cd = iconv_open("GBK//IGNORE", szFrom);
    char* pIn = reinterpret_cast<char*>(const_cast<unsigned char*>(text.data()));
    char* pDst = pOut->data();
    size_t nIn = text.size(), nOut = pOut->size();
    (void)iconv(cd, &pIn, &nIn, &pDst, &nOut);
    iconv_close(cd);
    return pOut->size() - nOut;
}

}  // namespace

int main()
{
    std::string utf8;
    for (size_t i = 0; utf8.size() < kTextBytes; i++) {
        utf8 += kCommands[i % (sizeof kCommands / sizeof kCommands[0])];
        utf8 += '\n';
    }
    const std::vector<unsigned char> utf16 = convert("UTF-16LE", utf8);
    const std::vector<unsigned char> utf8Bytes(utf8.begin(), utf8.end());

    RegisterBuiltinData();
    BuildEngine* pEngine = CreateBuildEngine();
    if (pEngine == nullptr) return 1;
    UserSystemState* pSys = reinterpret_cast<UserSystemState*>(pEngine->pObj);
    std::vector<unsigned char> work(kTtsEngineWorkBufferBytes);
    static const u16 kName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
    const u16* names[] = {kName};
    TtsInstance* p = nullptr;
    if (TtsCreate(&p, pSys, work.data(), kTtsEngineWorkBufferBytes, names, 1) != 0) return 1;

    std::vector<char> out(kTextBytes * 2);
    struct Row {
        const char* szName;
        u16 nCodePage;
        const char* szCharset;
        const std::vector<unsigned char>* pText;
    };
    const Row rows[] = {{"UTF-16LE", 1200, "UTF-16LE", &utf16}, {"UTF-8", 65001, "UTF-8", &utf8Bytes}};
    for (const Row& r : rows) {
        double bestParser = 1e9, bestIconv = 1e9;
        size_t nParsed = 0, nConverted = 0;
        const u32 nAllocsBefore = pSys->nAllocCount;
        for (int i = 0; i < kRounds; i++) {
            auto t0 = std::chrono::steady_clock::now();
            nParsed = parse(p, r.nCodePage, *r.pText);
            auto t1 = std::chrono::steady_clock::now();
            nConverted = iconvRun(r.szCharset, *r.pText, &out);
            auto t2 = std::chrono::steady_clock::now();
            bestParser = std::min(bestParser, seconds(t0, t1));
            bestIconv = std::min(bestIconv, seconds(t1, t2));
        }
        std::printf("%-9s %zu bytes: parser %.2f ms (%zu bytes out), iconv %.2f ms (%zu bytes out), ratio %.2f, "
                    "engine allocations while parsing %u\n",
                    r.szName, r.pText->size(), bestParser * 1e3, nParsed, bestIconv * 1e3, nConverted,
                    bestParser / bestIconv, pSys->nAllocCount - nAllocsBefore);
    }
    (void)TtsDestroy(p);
    (void)DestroyBuildEngine(pEngine);
    return 0;
}
