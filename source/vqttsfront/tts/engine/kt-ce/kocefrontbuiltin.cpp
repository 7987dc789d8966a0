// The Chinese front end of the instances TtsCreate makes.
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"

const CeFrontEndOps* const CeFrontEnd_Builtin = nullptr;
