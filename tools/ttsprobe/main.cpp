// ttsprobe: a developer's look inside the text front end.
//
//   ttsprobe runs --cp N FILE...
//   ttsprobe segments --cp N --lang zh|en FILE...
//   ttsprobe words FILE...
//
// runs: reads each file through one front-end instance's text parser as a
// run does (code page N, the whole file as the text) and prints one line per
// parser call: the character class and the GBK bytes in hex.
// segments: reads each file through the instance's parser and the
// special-mark normaliser with the built-in rule program, in Chinese (zh)
// or English (en) reading, and prints one line per segment the normaliser
// sends: its type and its text as UTF-8.
// words: reads the English words of each file (runs of ASCII letters; an
// apostrophe between letters is kept) one at a time through the
// pure-English front end over the built-in image, and prints one line per
// result record: the word, how it was read (exception, dictionary,
// affixes, split, spelling, letter-to-sound) and its phone names,
// alternatives separated by "|".

#include "data/builtindata.h"
#include "resforge/buildengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"
#include "vqttsfront/tts/textparser/kospclmarktts.h"
#include "vqesrkernel/esrphonename.h"
#include "vqttsfront/tts/engine/kt-pe/splitword.h"
#include "tools/toolhelp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

static const char kUsage[] = "usage: ttsprobe runs --cp N FILE...\n"
                            "       ttsprobe segments --cp N --lang zh|en FILE...\n"
                            "       ttsprobe words FILE...\n";

// What a command line asks for.
struct ProbeArgs {
    bool bWords = false;
    bool bSegments = false;
    unsigned nCodePage = 0;
    u8 nReading = 0;  // segments: 0 Chinese, 1 English
    std::vector<std::string> files;
};

// Parses the arguments (without the program's name) into *p (Out).
// Returns why the command line cannot be used, or an empty text when it
// can.
static std::string parseArgs(const std::vector<std::string>& args, ProbeArgs* p)
{
    if (args.empty()) return "no mode: runs, segments or words";
    const std::string& mode = args[0];
    p->bWords = mode == "words";
    p->bSegments = mode == "segments";
    if (!p->bWords && !p->bSegments && mode != "runs")
        return mode.size() > 1 && mode[0] == '-' ? "unknown option " + mode : "unknown mode \"" + mode + "\"";
    bool bCodePage = false, bLanguage = false;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        if (!p->bWords && (a == "--cp" || (p->bSegments && a == "--lang"))) {
            if (i + 1 >= args.size()) return a + " needs a value";
            const std::string& v = args[++i];
            if (a == "--cp") {
                char* pEnd = nullptr;
                const unsigned long n = std::strtoul(v.c_str(), &pEnd, 10);
                if (v.empty() || v[0] < '0' || v[0] > '9' || *pEnd != 0 || n > 0xFFFFFFFFul)
                    return "--cp takes a code page number, not \"" + v + "\"";
                p->nCodePage = static_cast<unsigned>(n);
                bCodePage = true;
            } else {
                if (v != "zh" && v != "en") return "--lang takes zh or en, not \"" + v + "\"";
                p->nReading = v == "en" ? 1 : 0;
                bLanguage = true;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a + " for " + mode;
        } else {
            p->files.push_back(a);
        }
    }
    if (!p->bWords && !bCodePage) return mode + " needs --cp N";
    if (p->bSegments && !bLanguage) return "segments needs --lang zh|en";
    if (p->files.empty()) return mode + " needs at least one file";
    return "";
}

// Reads the file szPath into *pText (Out), prints its name and sets the
// instance's code page. Returns false after printing why when the file
// cannot be read or the code page is refused.
static bool loadText(TtsInstance* p, unsigned nCodePage, const char* szPath, std::string* pText)
{
    try {
        platform::File file(szPath, platform::File::Mode::Read);
        *pText = file.ReadAll();
    } catch (const platform::FileError&) {
        std::fprintf(stderr, "ttsprobe: cannot read %s\n", szPath);
        return false;
    }
    std::printf("%s\n", szPath);
    if (TtsSetParam(p, TtsParam_CodePage, nCodePage) != 0) {
        std::fprintf(stderr, "ttsprobe: code page %u is not one of 437, 936, 950, 1200, 1201, 23456, 65001\n",
                     nCodePage);
        return false;
    }
    return true;
}

// The text's first byte; a zero byte's address for an empty text, which
// the instance still needs a pointer for.
static const unsigned char* textBytes(const std::string& text)
{
    static const unsigned char kEmpty = 0;
    return text.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(text.data());
}

static int runs(TtsInstance* p, unsigned nCodePage, const char* szPath)
{
    std::string text;
    if (!loadText(p, nCodePage, szPath, &text)) return 1;
    const unsigned char* pText = textBytes(text);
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

// The synthesizer of the segments mode: prints every segment it is sent.
static void printDestroy(TtsHeapHolder*, MixedSynth*) {}
static void printBegin(TtsHeapHolder*, MixedSynth*) {}
static u32 printEnd(TtsHeapHolder*, MixedSynth*)
{
    return 0;
}
static void printProcess(TtsHeapHolder*, MixedSynth*, u8 nType, const u8* pText, u32 nLength)
{
    // Segment texts are GBK (ASCII for digits and letters).
    const std::string gbk(reinterpret_cast<const char*>(pText), nLength);
    std::printf("%u %s\n", static_cast<unsigned>(nType), platform::Utf16ToUtf8(platform::AnsiToUtf16(gbk)).c_str());
}
static const MixedSynthOps kPrintOps = {
    .lpfnDestroy = printDestroy,
    .lpfnBegin = printBegin,
    .lpfnEndCurrent = printEnd,
    .lpfnProcess = printProcess,
};

// Sends each file through a normaliser of its own over the instance's
// parser and rule program, into the printing synthesizer.
static int segments(TtsInstance* p, unsigned nCodePage, u8 nReading, const char* szPath)
{
    std::string text;
    if (!loadText(p, nCodePage, szPath, &text)) return 1;
    const unsigned char* pText = textBytes(text);
    if (TtsSetParam(p, TtsParam_InputText, reinterpret_cast<uintptr_t>(pText)) != 0 ||
        TtsSetParam(p, TtsParam_InputTextLength, static_cast<u32>(text.size())) != 0) {
        std::fprintf(stderr, "ttsprobe: the text of %s was refused\n", szPath);
        return 1;
    }
    MixedSynth synth{};
    synth.pOps = &kPrintOps;
    vqParamObserver* pList = nullptr;
    SpecialMarkNormaliser* pNorm = nullptr;
    const u32 rc = SpecialMarkNormaliser_Create(p->pHolder, p->pResGroup, p->pParser, &synth, &pList,
                                                p->pOutputDirect, &pNorm);
    if (rc != 0) {
        std::fprintf(stderr, "ttsprobe: the normaliser did not start (0x%X)\n", static_cast<unsigned>(rc));
        return 1;
    }
    const LanguageDescriptor language = {nReading, 1, 1};
    TtsParam_Broadcast(p->pHolder, &pList, kTtsNameLanguage, reinterpret_cast<uintptr_t>(&language));
    TtsParam_Broadcast(p->pHolder, &pList, kTtsNameTextMark, 1);
    TtsParam_Broadcast(p->pHolder, &pList, kTtsNameState, 1);
    (void)SpecialMarkNormaliser_Run(p->pHolder, pNorm);
    SpecialMarkNormaliser_Destroy(p->pHolder, pNorm);
    return 0;
}

static const char* pathName(u8 nPath)
{
    switch (nPath) {
    case EnglishPath_Exception: return "exception";
    case EnglishPath_Dictionary: return "dictionary";
    case EnglishPath_Affixes: return "affixes";
    case EnglishPath_Split: return "split";
    case EnglishPath_Spelling: return "spelling";
    case EnglishPath_LetterToSound: return "letter-to-sound";
    default: return "none";
    }
}

// The English words of a text: runs of letters, an apostrophe between two
// letters kept.
static std::vector<std::string> englishWords(const std::string& text)
{
    auto letter = [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    std::vector<std::string> words;
    std::string w;
    for (size_t i = 0; i <= text.size(); i++) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        if (letter(c) || (c == '\'' && !w.empty() && i + 1 < text.size() && letter(static_cast<unsigned char>(text[i + 1])))) {
            w += static_cast<char>(c);
        } else if (!w.empty()) {
            words.push_back(w);
            w.clear();
        }
    }
    return words;
}

// Reads each word of the file alone through a pure-English front end of its
// own over the instance's resource files, in a heap of its own.
static int words(TtsInstance* p, const char* szPath)
{
    std::string text;
    try {
        platform::File file(szPath, platform::File::Mode::Read);
        text = file.ReadAll();
    } catch (const platform::FileError&) {
        std::fprintf(stderr, "ttsprobe: cannot read %s\n", szPath);
        return 1;
    }
    std::printf("%s\n", szPath);
    std::vector<unsigned char> heap(kTtsEngineWorkBufferBytes);
    TtsHeapHolder* pHolder = nullptr;
    if (TtsHeapHolder_Create(&pHolder, heap.data(), static_cast<u32>(heap.size())) != 0) {
        std::fprintf(stderr, "ttsprobe: no heap for the English front end\n");
        return 1;
    }
    auto front = std::make_unique<EnglishFront>();
    EnglishFront_Open(pHolder, front.get(), p->pResGroup);
    int nExit = 0;
    if (front->dict.pSlots == nullptr) {
        std::fprintf(stderr, "ttsprobe: the built-in image has no English dictionary\n");
        nExit = 1;
    }
    auto work = std::make_unique<EnglishWorkRecord>();
    auto records = std::make_unique<TtsWordRecord[]>(kTtsMaxWords);
    for (const std::string& w : nExit == 0 ? englishWords(text) : std::vector<std::string>{}) {
        const std::string sentence = w + " ";
        for (u32 i = 0; i < kTtsMaxWords; i++) records[i] = {};
        *work = {};
        u8 nWords = 0;
        u32 nStatus = 0;
        EnglishFront_Run(pHolder, front.get(), work.get(), sentence.c_str(), 0, records.get(), &nWords, &nStatus,
                         nullptr);
        for (u32 r = 0; r < nWords; r++) {
            std::string line = w + " " + pathName(front->aRecordPath[r]) + ":";
            for (u32 k = 0; k < records[r].nLength; k++) {
                const u8 id = records[r].aIds[k];
                if (id == 0) line += " |";
                else if (id <= std::size(kEsrEnPhones)) line.append(" ").append(kEsrEnPhones[id - 1]);
                else line += " ?" + std::to_string(id);
            }
            std::printf("%s\n", line.c_str());
        }
        if (nStatus != 0) std::printf("%s status %u\n", w.c_str(), static_cast<unsigned>(nStatus));
    }
    EnglishFront_Close(pHolder, front.get());
    (void)TtsHeapHolder_Destroy(pHolder);
    return nExit;
}

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (toolhelp::AnswerHelp(args, std::cout, kUsage)) return 0;
    ProbeArgs a;
    const std::string why = parseArgs(args, &a);
    if (!why.empty()) return toolhelp::RefuseCommandLine(std::cerr, "ttsprobe", why, kUsage);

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
        for (const std::string& file : a.files) {
            nExit |= a.bWords      ? words(p, file.c_str())
                     : a.bSegments ? segments(p, a.nCodePage, a.nReading, file.c_str())
                                   : runs(p, a.nCodePage, file.c_str());
        }
        (void)TtsDestroy(p);
    }
    (void)DestroyBuildEngine(pEngine);
    return nExit;
}
