// espeak-ng's text-to-phoneme step alone, as a whole process for the front-end
// benches: reads words (UTF-8, one a line), turns each into phoneme
// mnemonics with espeak_TextToPhonemes in the voice given, and writes them
// one line per word. No audio is made. Built only where Debian's
// libespeak-ng-dev is installed (bench/zhfront_vs_espeak.sh and
// bench/enfront_vs_espeak.sh install it).
//
//   espeak_phonemes VOICE WORDS.txt

#include "bench/wordlist.h"

#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: espeak_phonemes VOICE WORDS.txt\n");
        return 2;
    }
    const WordList list(argv[2]);
    if (!list.Ok()) {
        std::fprintf(stderr, "espeak_phonemes: cannot read %s\n", argv[2]);
        return 1;
    }
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) < 0 || espeak_SetVoiceByName(argv[1]) != EE_OK) {
        std::fprintf(stderr, "espeak_phonemes: espeak-ng did not start with voice %s\n", argv[1]);
        return 1;
    }
    unsigned long nBytes = 0;
    // Each word copied with a zero byte behind it into one buffer, as
    // espeak_TextToPhonemes reads its text.
    std::string word;
    const size_t nWords = list.ForEach([&](const char* pWord, size_t nWord) {
        word.assign(pWord, nWord);
        const void* p = word.c_str();
        // One call per clause; a command word is one clause, but go on until
        // the text is used up.
        while (p != nullptr) {
            const char* szPhonemes = espeak_TextToPhonemes(&p, espeakCHARS_UTF8, 0);
            if (szPhonemes == nullptr) break;
            nBytes += std::fputs(szPhonemes, stdout) >= 0 ? std::strlen(szPhonemes) : 0;
        }
        std::fputc('\n', stdout);
    });
    std::fprintf(stderr, "words %zu phoneme-bytes %lu\n", nWords, nBytes);
    espeak_Terminate();
    if (nWords == 0) {
        std::fprintf(stderr, "espeak_phonemes: no words in %s\n", argv[2]);
        return 1;
    }
    return 0;
}
