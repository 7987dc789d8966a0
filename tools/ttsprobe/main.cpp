// ttsprobe: a developer's look inside the text front end.
//
//   ttsprobe runs --cp N FILE...
//
// Reads each file through one front-end instance's text parser as a run
// does (code page N, the whole file as the text) and prints one line per
// parser call: the character class and the GBK bytes in hex.

#include "data/builtindata.h"
#include "resforge/buildengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static int usage()
{
    std::fprintf(stderr, "usage: ttsprobe runs --cp N FILE...\n");
    return 2;
}

static bool readFile(const char* szPath, std::vector<unsigned char>* pBytes)
{
    std::ifstream f(szPath, std::ios::binary);
    if (!f) return false;
    pBytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

static int runs(TtsInstance* p, unsigned nCodePage, const char* szPath)
{
    std::vector<unsigned char> text;
    if (!readFile(szPath, &text)) {
        std::fprintf(stderr, "ttsprobe: cannot read %s\n", szPath);
        return 1;
    }
    std::printf("%s\n", szPath);
    if (TtsSetParam(p, TtsParam_CodePage, nCodePage) != 0) {
        std::fprintf(stderr, "ttsprobe: code page %u is not one of 437, 936, 950, 1200, 1201, 23456, 65001\n",
                     nCodePage);
        return 1;
    }
    static const unsigned char kEmpty = 0;
    const unsigned char* pText = text.empty() ? &kEmpty : text.data();
    if (TtsInputCommand(p, pText, static_cast<i32>(text.size()), 0) != 0) {
        std::fprintf(stderr, "ttsprobe: the run over %s failed\n", szPath);
        return 1;
    }
    TtsHeapHolder* h = p->pHolder;
    MixedTextParser_Reset(h, p->pParser);
    unsigned char buf[64];
    for (;;) {
        u32 n = sizeof buf;
        const TtsCharClass c = MixedTextParser_GetChar(h, p->pParser, buf, &n);
        if (n == 0) break;
        std::printf("%u ", static_cast<unsigned>(c));
        for (u32 i = 0; i < n; i++) std::printf("%02X", buf[i]);
        std::printf("\n");
    }
    std::printf("end at %u\n", static_cast<unsigned>(MixedTextParser_Tell(h, p->pParser)));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 5 || std::strcmp(argv[1], "runs") != 0 || std::strcmp(argv[2], "--cp") != 0) return usage();
    char* pEnd = nullptr;
    const unsigned long nCodePage = std::strtoul(argv[3], &pEnd, 10);
    if (pEnd == argv[3] || *pEnd != 0) return usage();

    RegisterBuiltinData();
    BuildEngine* pEngine = CreateBuildEngine();
    if (pEngine == nullptr) {
        std::fprintf(stderr, "ttsprobe: the engine did not start\n");
        return 1;
    }
    std::vector<unsigned char> work(kTtsEngineWorkBufferBytes);
    static const u16 kName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
    const u16* names[] = {kName};
    TtsInstance* p = nullptr;
    const u32 rc = TtsCreate(&p, reinterpret_cast<UserSystemState*>(pEngine->pObj), work.data(),
                             kTtsEngineWorkBufferBytes, names, 1);
    int nExit = 0;
    if (rc != 0) {
        std::fprintf(stderr, "ttsprobe: the front end did not start (0x%X)\n", static_cast<unsigned>(rc));
        nExit = 1;
    } else {
        for (int i = 4; i < argc; i++) nExit |= runs(p, static_cast<unsigned>(nCodePage), argv[i]);
        (void)TtsDestroy(p);
    }
    (void)DestroyBuildEngine(pEngine);
    return nExit;
}
