// The pure-English front end of the instances TtsCreate makes.
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"

const EnglishFrontOps* const EnglishFront_Builtin = nullptr;
