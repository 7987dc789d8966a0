/*
 * Turns the letters of a word into phone ids and, as a separate step, gives the word's syllables
 * their stress. Opening a model ties each letter to its row of outputs and, where there is a
 * choice, to a decision tree. Conversion then goes through the word from left to right: the
 * neighbouring letters and the outputs so far form a feature vector, the tree turns it into a
 * class, and the class picks an output from the row. Stress works the same way over syllables,
 * with earlier results feeding later ones.
 */
#include "vqttsfront/tts/engine/kt-pe/lts.h"

#include "common/vqerrorcode.h"
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"

#include <cstring>

// An output of two phones: a first, b second.
static constexpr u16 pair(u16 a, u16 b) { return static_cast<u16>(a | b << 8); }

// An output's place in its row is the class number the letter's tree returns, so a row's order
// must match its tree. pair(47, 39) is stored as 10031, with 47 in the low byte and 39 in the high
// byte; a single phone leaves the high byte 0.
const LtsOutputTable LtsOutputTables[26] = {
    {11, {42, 28, 38, 32, 35, 29, 36, 48, 37, 34, 39}},                                  // a
    {2, {48, 18}},                                                                        // b
    {5, {48, 8, 2, 1, 3}},                                                                // c
    {4, {48, 19, 16, 7}},                                                                 // d
    {12, {42, 41, pair(47, 39), 44, 43, 38, pair(25, 47), 36, 48, 37, 47, 39}},           // e
    {2, {48, 5}},                                                                         // f
    {3, {48, 20, 16}},                                                                    // g
    {2, {48, 9}},                                                                         // h
    {9, {42, 41, 39, pair(31, 39), 44, 48, pair(25, 39), 31, 43}},                        // i
    {1, {16}},                                                                            // j
    {2, {48, 8}},                                                                         // k
    {3, {48, pair(39, 23), 23}},                                                          // l
    {3, {48, pair(39, 21), 21}},                                                          // m
    {3, {48, 22, 24}},                                                                    // n
    {12, {33, 41, 39, 40, 32, 47, 45, 30, 48, pair(26, 29), 29, 34}},                     // o
    {3, {48, 5, 6}},                                                                      // p
    {2, {8, pair(8, 26)}},                                                                // q
    {2, {48, 10}},                                                                        // r
    {5, {48, 1, 15, 13, 3}},                                                              // s
    {6, {14, 48, 2, 4, 3, 7}},                                                            // t
    {13, {42, 41, 39, 47, 26, pair(25, 47), pair(25, 39), 46, 48, pair(25, 45), 29, 45, pair(25, 46)}},  // u
    {1, {17}},                                                                            // v
    {2, {48, 26}},                                                                        // w
    {3, {pair(8, 3), pair(8, 1), pair(20, 15)}},                                          // x
    {5, {31, 42, 39, 48, 25}},                                                            // y
    {2, {1, 15}},                                                                         // z
};

// In the same letter order as the output tables. The entries for j and v are not opened, as those
// letters have one output and nothing to choose.
const vqResID LtsTreeGuids[26] = {
    {0xAD90D8F4, 0x52F9, 0x48F2, {0xAC, 0x6B, 0x3F, 0xBA, 0xB3, 0x8A, 0x1E, 0x65}},  // a
    {0xF8D061C7, 0x3935, 0x47A9, {0x94, 0xAB, 0xBC, 0x6A, 0x5A, 0x75, 0x33, 0x0A}},  // b
    {0x108329C0, 0xD1B2, 0x480A, {0x9F, 0xEB, 0x95, 0x9B, 0xF2, 0x35, 0x5B, 0xE2}},  // c
    {0x3B3490D9, 0xF6DE, 0x4684, {0x9A, 0x3F, 0xDD, 0xC0, 0x4F, 0x11, 0x2E, 0x6D}},  // d
    {0xDD1E45C6, 0x4DFB, 0x44B7, {0x8D, 0xE6, 0x9C, 0x20, 0xCC, 0x14, 0xBB, 0x12}},  // e
    {0x4787BDEC, 0xA941, 0x450B, {0xA2, 0xD7, 0xE1, 0x92, 0xE6, 0x90, 0xA5, 0xFC}},  // f
    {0x35BF6F6D, 0x8FF5, 0x4BDD, {0xA2, 0x39, 0x7C, 0x0F, 0x3C, 0xED, 0x96, 0x96}},  // g
    {0x59C46941, 0x3FCE, 0x4C82, {0xB5, 0x00, 0xB5, 0x16, 0x72, 0x57, 0x59, 0xC8}},  // h
    {0x7A1A9286, 0x216B, 0x4C0C, {0x9A, 0x38, 0xD7, 0x3F, 0x7D, 0xFC, 0xD1, 0xB0}},  // i
    {0xE4051B36, 0xD774, 0x428E, {0xA4, 0x4F, 0xE3, 0xC3, 0x56, 0x2A, 0xB8, 0x62}},  // j
    {0x84CA497A, 0x2C26, 0x4E06, {0xBA, 0x73, 0x71, 0x45, 0x2D, 0xF6, 0x7B, 0x6E}},  // k
    {0x2BFFADCF, 0x0559, 0x44D9, {0xB1, 0xCE, 0x0E, 0x07, 0x15, 0x4B, 0x5B, 0x97}},  // l
    {0x79223F86, 0xCB64, 0x4954, {0xB4, 0xD5, 0x61, 0xF9, 0xD6, 0xA2, 0xB2, 0x12}},  // m
    {0x42E4D4F0, 0x4A0A, 0x4276, {0x9E, 0x35, 0x28, 0x1D, 0x3F, 0xF5, 0x3C, 0xFC}},  // n
    {0x0FB9062F, 0x2D96, 0x4F33, {0x90, 0xE6, 0xE7, 0x76, 0x33, 0x6A, 0xE0, 0x20}},  // o
    {0x91419EB0, 0xB220, 0x4409, {0x9D, 0xC2, 0xE3, 0x1A, 0x27, 0x26, 0x5E, 0x8C}},  // p
    {0xA46A07F6, 0x1192, 0x4CC3, {0x91, 0xF3, 0xB4, 0x47, 0x91, 0x2B, 0x19, 0x6B}},  // q
    {0x4C5B1AA3, 0xC7A5, 0x479B, {0x9D, 0xB4, 0x3B, 0x26, 0xBB, 0x71, 0xF0, 0x17}},  // r
    {0x3CC941E1, 0xEC3E, 0x471D, {0xAC, 0xF8, 0xB2, 0x44, 0x1C, 0xC3, 0x67, 0x68}},  // s
    {0xA0AA6B23, 0x905B, 0x48D8, {0xAC, 0xA7, 0x3F, 0x0D, 0x04, 0x04, 0xF5, 0xA7}},  // t
    {0x302153D5, 0xD839, 0x4840, {0xB7, 0xBA, 0x8F, 0x1F, 0x5A, 0xE0, 0xD1, 0xC7}},  // u
    {0xED9A95EE, 0x14FE, 0x480B, {0xB7, 0x18, 0x9F, 0x6C, 0x9C, 0x9D, 0xC6, 0x96}},  // v
    {0x160A6278, 0x8DEA, 0x4ACF, {0xA4, 0x3F, 0xE5, 0x68, 0x82, 0x58, 0x9F, 0x99}},  // w
    {0x9D90A1DC, 0x02AB, 0x4840, {0x86, 0xAE, 0x3F, 0x5A, 0xEC, 0x2C, 0x9C, 0x87}},  // x
    {0x4D7B7811, 0xFA63, 0x4F35, {0x95, 0xC3, 0xF3, 0x7E, 0x4D, 0x97, 0xEB, 0x45}},  // y
    {0xE05D4DC5, 0x67C2, 0x4FC8, {0xBE, 0xB4, 0x69, 0xA9, 0x16, 0xF9, 0x16, 0x15}},  // z
};

static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

u32 Lts_Open(TtsHeapHolder* pHolder, LtsModel* pModel, vqResGroup* pGroup)
{
    *pModel = {};
    for (u32 i = 0; i < 26; i++) {
        pModel->aLetters[i].pTable = &LtsOutputTables[i];
        // The table pointer is set before this skip, so j and v can still be converted without a
        // tree.
        if (LtsOutputTables[i].nCount <= 1) continue;
        const u32 rc = C45Tree_Open(pHolder, &pModel->aLetters[i].tree, pGroup, &LtsTreeGuids[i]);
        if (rc != 0) {
            // This goes over slots the loop has not reached yet, which is why the model is cleared
            // before the loop.
            Lts_Close(pHolder, pModel);
            return rc;
        }
    }
    return 0;
}

void Lts_Close(TtsHeapHolder* pHolder, LtsModel* pModel)
{
    if (pModel == nullptr) return;
    C45Tree_Close(pHolder, &pModel->unused);
    for (u32 i = 26; i-- > 0;)
        if (LtsOutputTables[i].nCount > 1) C45Tree_Close(pHolder, &pModel->aLetters[i].tree);
}

void Lts_Features(const u8* aLetters, u32 nLetters, u32 i, const u8* pOut, u32 nOut, u8* aFeatures)
{
    // The letter itself is not a feature, since it has already chosen the tree. For the a in cat
    // the eight bytes are 26, 26, 26, 2, 19, 26, 26, 26.
    static constexpr int kOffsets[8] = {-4, -3, -2, -1, 1, 2, 3, 4};
    for (u32 k = 0; k < 8; k++) {
        const int j = static_cast<int>(i) + kOffsets[k];
        aFeatures[k] = j >= 0 && j < static_cast<int>(nLetters) ? aLetters[j] : kLtsOutside;
    }
    // Aligned to the right: with two bytes written, the slots hold 0 and then those two in order.
    for (u32 k = 0; k < 3; k++) aFeatures[8 + k] = nOut >= 3 - k ? pOut[nOut - (3 - k)] : 0;
    aFeatures[11] = 0;
    // Starts just before the three bytes taken above: with five written, it tries index 1, then 0.
    for (u32 j = nOut >= 3 ? nOut - 3 : 0; j-- > 0;)
        if (pOut[j] != kLtsSilent) {
            aFeatures[11] = pOut[j];
            break;
        }
}

static u32 writeOutput(u8* pOut, u32 n, u16 nOutput)
{
    pOut[n++] = static_cast<u8>(nOutput & 0xFF);
    // Phone ids start at 1, so a high byte of 0 can stand for no second phone.
    if ((nOutput >> 8) != 0) pOut[n++] = static_cast<u8>(nOutput >> 8);
    return n;
}

// The first output of a letter that is not silent.
static u16 firstSounding(const LtsOutputTable& table)
{
    for (u32 k = 0; k < table.nCount; k++)
        if ((table.aOutputs[k] & 0xFF) != kLtsSilent) return table.aOutputs[k];
    return table.aOutputs[0];
}

// Step 1 and 2: every letter's output by its tree, then the silent
// markers removed. A letter whose tree is missing or cannot classify takes
// its first non-silent output.
static u32 convertOnce(const LtsModel* pModel, u8* pOut, const u8* aLetters, u32 n)
{
    u32 nOut = 0;
    for (u32 i = 0; i < n; i++) {
        const LtsOutputTable& table = *pModel->aLetters[aLetters[i]].pTable;
        u16 nOutput = table.aOutputs[0];
        if (table.nCount > 1) {
            u8 aFeatures[kLtsFeatureBytes];
            // The features use the outputs of earlier letters, silent markers included, so the
            // markers must stay in pOut until this loop ends.
            Lts_Features(aLetters, n, i, pOut, nOut, aFeatures);
            u8 nSecond;
            const u32 c = C45Tree_Classify(&pModel->aLetters[aLetters[i]].tree, aFeatures, kLtsFeatureBytes, &nSecond);
            // The bound catches any class outside the row. For b, class 0 is silent, class 1 is
            // phone 18, and anything higher falls back to 18.
            nOutput = c < table.nCount ? table.aOutputs[c] : firstSounding(table);
        }
        nOut = writeOutput(pOut, nOut, nOutput);
    }
    u32 nKept = 0;
    // Compacts in place: nKept never passes k, so no byte is overwritten before it is read. Until
    // here each letter may take two bytes, so the buffer needs that room even when the result is
    // shorter.
    for (u32 k = 0; k < nOut; k++)
        if (pOut[k] != kLtsSilent) pOut[nKept++] = pOut[k];
    return nKept;
}

u32 Lts_Convert(const LtsModel* pModel, u8* pPhones, const char* pLetters, u32 nLetters)
{
    if (pModel == nullptr || pPhones == nullptr || pLetters == nullptr) return 0;
    u8 aLetters[255];
    u32 n = 0;
    while (n < nLetters && n < 255 && isLetter(pLetters[n])) {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so C and c both become 2.
        // This holds only because isLetter has let the character through.
        aLetters[n] = static_cast<u8>((pLetters[n] | 0x20) - 'a');
        n++;
    }
    // A cleared model that was never opened has no table for a, and gives no phones.
    if (n == 0 || pModel->aLetters[0].pTable == nullptr) return 0;
    u32 nOut = convertOnce(pModel, pPhones, aLetters, n);
    if (nOut > 0) return nOut;

    // All silent: collapse runs of one letter and try again.
    u32 nCollapsed = 1;
    for (u32 i = 1; i < n; i++)
        if (aLetters[i] != aLetters[nCollapsed - 1]) aLetters[nCollapsed++] = aLetters[i];
    // The same letters would give the same silence, so the second pass needs a shorter word, in
    // which the trees see other neighbours. It writes from the start of pPhones again.
    if (nCollapsed < n) {
        nOut = convertOnce(pModel, pPhones, aLetters, nCollapsed);
        if (nOut > 0) return nOut;
    }
    // Still silent: every letter of the (collapsed) word takes its first
    // non-silent output, so a word never reads as nothing.
    for (u32 i = 0; i < nCollapsed; i++) nOut = writeOutput(pPhones, nOut, firstSounding(*pModel->aLetters[aLetters[i]].pTable));
    return nOut;
}

void Lts_PredictStress(const C45Tree* pTree, const u8* aPhones, u32 nPhones, EnglishSyllableEntry* aSyllables,
                       u32 nSyllables)
{
    if (nSyllables == 0) return;
    if (nSyllables == 1) {
        // Returns before the final pass, which would take this 1 for class 1 and turn it into 10.
        aSyllables[0].nStress = kEnglishStressOneSyl;
        return;
    }
    // The index is signed so that places before the word read as 0: with v at 2, v - 5 is -3.
    auto phoneAt = [&](i64 i) -> u8 { return i >= 0 && i < static_cast<i64>(nPhones) ? aPhones[i] : 0; };
    for (u32 s = 0; s < nSyllables; s++) {
        // If no vowel id from 27 to 47 follows, v ends at nPhones and the vowel feature is 0.
        u32 v = aSyllables[s].nFirstPhone;
        while (v < nPhones && !(aPhones[v] >= 27 && aPhones[v] <= 47)) v++;
        u8 f[kStressFeatureBytes];
        f[0] = phoneAt(v);
        for (u32 k = 0; k < 4; k++) f[1 + k] = phoneAt(k);
        // Filled from the back: f[8] is the last phone and f[5] the fourth from the end. In a word
        // of six phones, phones 2 and 3 appear in both groups.
        for (u32 k = 0; k < 4; k++) f[8 - k] = phoneAt(static_cast<i64>(nPhones) - 1 - k);
        for (u32 k = 0; k < 5; k++) f[9 + k] = phoneAt(static_cast<i64>(v) - 5 + k);
        for (u32 k = 0; k < 5; k++) f[14 + k] = phoneAt(static_cast<i64>(v) + 1 + k);
        // Reads the raw classes 0 to 2 stored by earlier turns of this loop, so syllables must go
        // in order; 3 cannot be mistaken for a class.
        f[19] = s >= 1 ? aSyllables[s - 1].nStress : 3;
        f[20] = s >= 2 ? aSyllables[s - 2].nStress : 3;
        // Capped to fit the byte; 300 would otherwise be stored as 44.
        f[21] = static_cast<u8>(nSyllables > 255 ? 255 : nSyllables);
        f[22] = static_cast<u8>(nPhones > 255 ? 255 : nPhones);
        u8 nSecond;
        const u32 c = C45Tree_Classify(pTree, f, kStressFeatureBytes, &nSecond);
        aSyllables[s].nStress = static_cast<u8>(c <= 2 ? c : 0);
    }
    // Classes become stress values only after the last syllable is classified. Converting them
    // inside the loop above would feed 10 and 9 to the tree in place of 1 and 2.
    for (u32 s = 0; s < nSyllables; s++) {
        const u8 c = aSyllables[s].nStress;
        aSyllables[s].nStress = c == 1 ? kEnglishStressStress : c == 2 ? kEnglishStressSecond : kEnglishStressLight;
    }
}
