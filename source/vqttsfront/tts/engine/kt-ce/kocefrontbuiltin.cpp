// The Chinese front end of the instances TtsCreate makes.
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"

#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"

const CeFrontEndOps* const CeFrontEnd_Builtin = &CeFrontEnd_Ops;
