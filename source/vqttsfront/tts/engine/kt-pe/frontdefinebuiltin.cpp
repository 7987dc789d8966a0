// The pure-English front end of the instances TtsCreate makes.
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"

#include "vqttsfront/tts/engine/kt-pe/splitword.h"

const EnglishFrontOps* const EnglishFront_Builtin = &EnglishFront_Ops;
