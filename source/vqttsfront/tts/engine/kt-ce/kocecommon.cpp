#include "vqttsfront/tts/engine/kt-ce/kocecommon.h"

// Mandarin finals 22-80 and the English vowels (el 107 and aa 108 to uw
// 127) are nuclei and sonorants; r, m, n, l, ng, y, w are sonorants. The
// Cantonese ids above 127 share numbers between initials and finals, so
// they are given no class.
u8 PhoneClass_Of(u8 nPhone)
{
    if (nPhone >= 22 && nPhone <= 80) return kPhoneClassNucleus | kPhoneClassSonorant;
    if (nPhone >= kEnEl && nPhone <= kEnUw) return kPhoneClassNucleus | kPhoneClassSonorant;
    if (nPhone == kEnR || (nPhone >= kEnM && nPhone <= kEnW)) return kPhoneClassSonorant;
    return 0;
}
