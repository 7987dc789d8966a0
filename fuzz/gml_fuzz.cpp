// The engine's GML grammar parser (GrmParserGml) on one grammar text, on
// the build tool's engine object (made once, as the tool makes it).

#include "resforge/buildengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/gmlparser.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static BuildEngine* pEngine = CreateBuildEngine();
    if (pEngine == nullptr) std::abort();
    // Four zero bytes end the text in every code page, as gmlc ends it: a
    // UTF-16 text of odd length needs a whole zero unit after its last byte.
    std::vector<u8> text(pData, pData + nSize);
    text.insert(text.end(), 4, 0);
    GmlParser parser{};
    (void)GrmParserGml(&parser, text.data(), pEngine->pObj);
    (void)GmlParserFree(&parser);
    return 0;
}
