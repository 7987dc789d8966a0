#include "vqttsfront/tts/engine/kt-pe/dictionary.h"

#include "common/vqres.h"

const vqResID EnglishDictionary = {0x4B8B5553, 0xFB88, 0x41AF, {0xAB, 0xFB, 0x20, 0xA8, 0x74, 0x09, 0x47, 0x1F}};
const vqResID EnglishExceptionList = {0x6DDD7E81, 0x6F3F, 0x47AA, {0x91, 0xDA, 0x22, 0xB5, 0x80, 0x48, 0x6C, 0xBB}};

i32 EnglishDictionary_Probe(TtsHeapHolder*, vqResGroup* pGroup)
{
    if (pGroup == nullptr) return 0;
    ResReader* pReader = vqResGroup_OpenResource(pGroup, &EnglishDictionary);
    if (pReader == nullptr) return 0;
    ResReader_Destroy(pReader);
    return -1;
}
