// espeak-ng's text-to-phoneme step alone, as a whole process for the front-end
// benches: reads words (UTF-8, one a line), turns each into phoneme
// mnemonics with espeak_TextToPhonemes in the voice given, and writes them
// one line per word. No audio is made. Built only where Debian's
// libespeak-ng-dev is installed (bench/zhfront_vs_espeak.sh and
// bench/enfront_vs_espeak.sh install it).
//
//   espeak_phonemes VOICE WORDS.txt

#include "bench/wholefile.h"

#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: espeak_phonemes VOICE WORDS.txt\n");
        return 2;
    }
    // The file in one read, as our runners read theirs; each line ended by
    // a zero byte in place, as espeak_TextToPhonemes reads its text.
    std::string text;
    if (!ReadWholeFile(argv[2], &text)) {
        std::fprintf(stderr, "espeak_phonemes: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<const char*> words;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) words.push_back(text.data() + at);
        if (end < text.size()) text[end] = 0;
        at = end + 1;
    }
    if (words.empty()) {
        std::fprintf(stderr, "espeak_phonemes: no words in %s\n", argv[2]);
        return 1;
    }
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) < 0 || espeak_SetVoiceByName(argv[1]) != EE_OK) {
        std::fprintf(stderr, "espeak_phonemes: espeak-ng did not start with voice %s\n", argv[1]);
        return 1;
    }
    unsigned long nBytes = 0;
    for (const char* w : words) {
        const void* p = w;
        // One call per clause; a command word is one clause, but go on until
        // the text is used up.
        while (p != nullptr) {
            const char* szPhonemes = espeak_TextToPhonemes(&p, espeakCHARS_UTF8, 0);
            if (szPhonemes == nullptr) break;
            nBytes += std::fputs(szPhonemes, stdout) >= 0 ? std::string(szPhonemes).size() : 0;
        }
        std::fputc('\n', stdout);
    }
    std::fprintf(stderr, "words %zu phoneme-bytes %lu\n", words.size(), nBytes);
    espeak_Terminate();
    return 0;
}
