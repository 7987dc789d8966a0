/*
 * Translates between the numeric parameters a host sets and reads and the named parameters
 * broadcast to an instance's observers. TtsSetParam checks a value, then either stores it in the
 * instance or broadcasts it under its name. TtsOnParam is the observer that turns such a broadcast
 * back into instance fields, and it reports changes that did not come from TtsSetParam to the
 * host's callback. TtsGetParam reads the same fields. The flag bInsideSet separates the two
 * origins, so it has to be set around every broadcast made for the host.
 */
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"

#include "vqttsfront/tts/textparser/komixtextparser.h"

#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_input0.h"
#include "vqttsfront/tts/kernel/vqtts_input1.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/kernel/vqtts_voicecurve.h"

// Speakers are identified by the address of their entry here, not by the GUID's contents:
// TtsOnParam ignores an equal GUID stored elsewhere. The order must match TtsSpeakerNumbers.
const vqResID TtsSpeakerGuids[kTtsSpeakerCount] = {
    {0x7B175112, 0xC9D7, 0x4F0B, {0x92, 0x96, 0x5E, 0x74, 0x54, 0xFE, 0xD0, 0x0D}},  // speaker 1
    {0x003C1F36, 0xBC27, 0x48A2, {0x9C, 0xF3, 0x27, 0x9F, 0xF8, 0xD3, 0xBB, 0x0D}},  // speaker 2
    {0xD4CCA58D, 0x745F, 0x4BEA, {0x8F, 0x51, 0x42, 0x8E, 0x4C, 0xA7, 0xBA, 0xC6}},  // speaker 3
    {0xA9E8D4BC, 0x3B0A, 0x4654, {0x85, 0x39, 0xCE, 0x51, 0xE4, 0x06, 0x37, 0xA2}},  // speaker 4
    {0xCD1DB11C, 0x0418, 0x4AFB, {0x97, 0xF1, 0x15, 0xAA, 0x5F, 0xFA, 0x8C, 0xD7}},  // speaker 5
    {0x14CDEE9A, 0x9230, 0x48A7, {0xB8, 0x11, 0x2A, 0x46, 0x60, 0xE0, 0x0E, 0x59}},  // speaker 6
    {0xC582C3AD, 0xD9EE, 0x494F, {0x84, 0x9E, 0x21, 0xCB, 0xA8, 0x82, 0x3F, 0xB9}},  // speaker 7
    {0x77332C52, 0xACF7, 0x4140, {0x84, 0x51, 0x65, 0x71, 0x1A, 0x75, 0x65, 0x7F}},  // speaker 8
    {0x6E685F51, 0x71BF, 0x416F, {0x8F, 0x3A, 0xC4, 0xA7, 0x98, 0x17, 0xA3, 0x71}},  // speaker 9
    {0x63E404A5, 0xFA84, 0x4527, {0xAB, 0x17, 0xBF, 0xEA, 0x05, 0x88, 0xD8, 0x76}},  // speaker 10
    {0xB9575A63, 0x8C42, 0x4DF6, {0xA6, 0xB8, 0xBB, 0x03, 0x7F, 0x29, 0xB6, 0x4B}},  // speaker 11
    {0xD4A96AF5, 0x11A6, 0x4AD3, {0x91, 0xE3, 0x3F, 0x80, 0xCF, 0x4A, 0xF9, 0x6B}},  // speaker 12
    {0xEC44CB36, 0x1E7B, 0x4586, {0x80, 0x21, 0xEF, 0x41, 0x5B, 0x50, 0x5D, 0xE3}},  // speaker 13
    {0x9722D017, 0x96A9, 0x400A, {0xB3, 0xF9, 0xFC, 0x6A, 0x4F, 0x0D, 0xD5, 0xCA}},  // speaker 14
    {0xFA5EDF55, 0x71B6, 0x4703, {0x8C, 0x01, 0x6E, 0x22, 0x12, 0x5F, 0x84, 0x8B}},  // speaker 15
    {0xF31D7446, 0x8DC5, 0x4053, {0x85, 0xF2, 0x69, 0xBB, 0x41, 0xB0, 0x30, 0x2A}},  // speaker 16
    {0x4439FE8E, 0xD458, 0x481A, {0xB8, 0xAD, 0xB1, 0xF0, 0xF6, 0x45, 0x34, 0xC4}},  // speaker 17
    {0x7F896968, 0x298F, 0x4E87, {0x93, 0x8D, 0xF5, 0x3B, 0x15, 0xEA, 0x60, 0x42}},  // speaker 18
    {0x70B675F5, 0xCBC6, 0x45A3, {0xBD, 0x9B, 0xC9, 0x04, 0x29, 0xA1, 0x2B, 0xC9}},  // speaker 19
    {0xB69E6B5F, 0x3565, 0x474D, {0xB6, 0x71, 0x24, 0xE5, 0xC9, 0x00, 0xA8, 0xA2}},  // speaker 20
    {0x07589BB0, 0x456E, 0x4A2A, {0x96, 0x5D, 0x62, 0x7B, 0xC8, 0x31, 0xF8, 0x40}},  // speaker 99
};

// Entry i is the number of the GUID at index i, so both tables change together. Index 20 holds 99,
// so a number cannot be computed from its index.
const u8 TtsSpeakerNumbers[kTtsSpeakerCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                12, 13, 14, 15, 16, 17, 18, 19, 20, 99};

// Host language n is entry n - 1. The entries must differ from each other, because TtsOnParam
// finds the number again by comparing all three fields.
const LanguageDescriptor TtsLanguageDescriptors[3] = {{0, 1, 1}, {1, 1, 1}, {1, 1, 2}};

// Voice-change presets 1 to 5: all speak as speaker 3.
struct VoicePreset {
    // Goes through TtsCurve_Timbre in TtsOnParam; the instance keeps the resulting ratio, not this
    // number.
    i16 nTimbre;
    i16 nSpeed;
    i16 nPitch;
};
// Preset n is entry n - 1, and the host selects it as speaker 50 + n. Speaker 52 is preset 2:
// timbre -13600, speed 0, pitch -32768.
static const VoicePreset kVoicePresets[kTtsVoicePresetCount] = {
    {-10549, 0, -24149}, {-13600, 0, -32768}, {-4981, 0, -3942}, {9786, 0, -13600}, {9786, 0, 9401},
};

// "文本范围" values of the text ranges 0 to 3.
static const u32 kTextRangeValues[4] = {0, 0x10001, 0x10002, 0x10005};

// Code pages the text parser can read.
static const u16 kCodePages[] = {437, 936, 950, 1200, 1201, 23456, 65001};

// Signed parameters (speed, pitch, volume) come as the two's complement of
// the number in a pointer-sized word.
static bool isInt16(uintptr_t nValue)
{
    // The sign must fill the whole word. A host that passes 0xFFFF for -1 is read as 65535 and
    // refused.
    const intptr_t v = static_cast<intptr_t>(nValue);
    return v >= -32768 && v <= 32767;
}

static uintptr_t signedWord(i32 v)
{
    // Widening while still signed copies the sign into the upper bits: on a 64-bit host -10549
    // becomes 0xFFFFFFFFFFFFD6CB.
    return static_cast<uintptr_t>(static_cast<intptr_t>(v));
}

// Finds a speaker's table entry by its number, or null for a number not in the table, such as 0 or
// 21. Callers must pass on the returned pointer itself, since a copy of the GUID would not be
// recognised.
const vqResID* TtsSpeaker_Guid(u32 nSpeaker)
{
    for (u32 i = 0; i < kTtsSpeakerCount; i++) {
        if (TtsSpeakerNumbers[i] == nSpeaker) return &TtsSpeakerGuids[i];
    }
    return nullptr;
}

// Starts preset 1 to 5, or ends a voice change with 0, by broadcasting each value it consists of.
// Both paths overwrite timbre, speed and pitch, so a speed or pitch set before a speaker is lost
// and has to be set again afterwards. Ending a change sends no speaker, which leaves the one
// already selected in force.
void TtsApplyVoiceChange(TtsHeapHolder* pHolder, vqParamObserver* const* ppList, u8 nPreset)
{
    if (pHolder != nullptr) pHolder->bVoiceChanged = 0;
    // A preset above the table's end counts as 0, which also keeps the index below in range.
    if (nPreset > kTtsVoicePresetCount) nPreset = 0;
    if (nPreset != 0) {
        const VoicePreset& preset = kVoicePresets[nPreset - 1];
        TtsParam_Broadcast(pHolder, ppList, kTtsNameSpeaker,
                           reinterpret_cast<uintptr_t>(TtsSpeaker_Guid(kTtsDefaultSpeaker)));
        TtsParam_Broadcast(pHolder, ppList, kTtsNameTimbre, signedWord(preset.nTimbre));
        TtsParam_Broadcast(pHolder, ppList, kTtsNameSpeed, signedWord(preset.nSpeed));
        TtsParam_Broadcast(pHolder, ppList, kTtsNamePitch, signedWord(preset.nPitch));
    } else {
        TtsParam_Broadcast(pHolder, ppList, kTtsNameTimbre, 0);
        TtsParam_Broadcast(pHolder, ppList, kTtsNameSpeed, 0);
        TtsParam_Broadcast(pHolder, ppList, kTtsNamePitch, 0);
    }
    // Sent last and on both paths. TtsOnParam stores it as nVoicePreset, which decides how
    // TtsGetParam reports speaker, speed and pitch.
    TtsParam_Broadcast(pHolder, ppList, kTtsNameVoiceChangeSpeaker, nPreset);
}

// Compares the name's address with each known name, updates the matching field, and leaves in nId
// and nStored the number and value the host knows it by. Unknown names and values without a host
// equivalent return early, so the callback is not called for them.
void TtsOnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    TtsInstance* p = static_cast<TtsInstance*>(pUser);
    if (p == nullptr) return;
    TtsHeapHolder* pHolder = static_cast<TtsHeapHolder*>(pOwner);

    // Names that only update the instance and never reach the host.
    if (TtsParam_IsName(nParamId, kTtsNameTimbre)) {
        // Only the low 16 bits are used, read as signed.
        p->nTimbreRatio = TtsCurve_Timbre(static_cast<i16>(nValue));
        // The next format change reprograms the resampler for the new ratio.
        p->nFormatCode = 0;
        p->bResampling = 0;
        return;
    }
    if (TtsParam_IsName(nParamId, kTtsNameVoiceChangeSpeaker)) {
        p->nVoicePreset = static_cast<u8>(nValue);
        return;
    }
    if (TtsParam_IsName(nParamId, kTtsNameState)) {
        p->nRunState = static_cast<u32>(nValue);
        return;
    }
    if (TtsParam_IsName(nParamId, kTtsNameSoundEffect)) {
        // Passed on as the sound-effect id, which is not supported.
        (void)TtsSetParam(p, 0x600, nValue);
        return;
    }

    u32 nId = 0;
    u32 nStored = 0;
    if (TtsParam_IsName(nParamId, kTtsNameLanguage)) {
        // The value is a pointer to a descriptor. It is matched by contents, so unlike a speaker
        // it need not point into the table.
        const LanguageDescriptor* pDesc = reinterpret_cast<const LanguageDescriptor*>(nValue);
        if (pDesc == nullptr) return;
        for (u32 i = 0; i < 3; i++) {
            const LanguageDescriptor& d = TtsLanguageDescriptors[i];
            if (pDesc->nReadLanguage == d.nReadLanguage && pDesc->bChineseEngine == d.bChineseEngine &&
                pDesc->nPureEnglish == d.nPureEnglish) {
                nStored = i + 1;
            }
        }
        if (nStored == 0) return;  // not a language this interface can name
        p->nLanguage = static_cast<u8>(nStored);
        nId = TtsParam_Language;
    } else if (TtsParam_IsName(nParamId, kTtsNameSpeaker)) {
        for (u32 i = 0; i < kTtsSpeakerCount; i++) {
            // 0 can mean "not found" because no speaker has that number.
            if (nValue == reinterpret_cast<uintptr_t>(&TtsSpeakerGuids[i])) nStored = TtsSpeakerNumbers[i];
        }
        // An unknown GUID leaves the stored speaker alone and is not reported.
        if (nStored == 0) return;
        p->nSpeaker = static_cast<u8>(nStored);
        nId = TtsParam_Speaker;
    } else if (TtsParam_IsName(nParamId, kTtsNameStyle)) {
        p->nStyle = static_cast<u8>(nValue);
        // Read back from the field, so the host is told the narrowed value that TtsGetParam would
        // return.
        nStored = p->nStyle;
        nId = TtsParam_Style;
    } else if (TtsParam_IsName(nParamId, kTtsNameTextMark)) {
        p->nTextMark = static_cast<u8>(nValue);
        nStored = p->nTextMark;
        nId = TtsParam_TextMark;
    } else if (TtsParam_IsName(nParamId, kTtsNameTextRange)) {
        // For 0x10005 the low byte gives 5, then the table match replaces it with range 3. A value
        // not in the table, such as 0x10007, stays 7.
        nStored = static_cast<u8>(nValue);  // other ranges (from marks) keep their low byte
        for (u32 i = 0; i < 4; i++) {
            if (nValue == kTextRangeValues[i]) nStored = i;
        }
        p->nTextRange = static_cast<u8>(nStored);
        nId = TtsParam_TextRange;
    } else if (TtsParam_IsName(nParamId, kTtsNameNumberStrategy)) {
        p->nNumberStrategy = static_cast<u8>(nValue);
        nStored = p->nNumberStrategy;
        nId = TtsParam_NumberStrategy;
    } else if (TtsParam_IsName(nParamId, kTtsNameChineseOneReading)) {
        p->nChineseOneReading = static_cast<u8>(nValue);
        nStored = p->nChineseOneReading;
        nId = TtsParam_ChineseOneReading;
    } else if (TtsParam_IsName(nParamId, kTtsNameProsodyMark)) {
        // Any nonzero value is stored and reported as 1.
        p->bProsodyMark = nValue != 0 ? 1 : 0;
        nStored = p->bProsodyMark;
        nId = TtsParam_ProsodyMark;
    } else if (TtsParam_IsName(nParamId, kTtsNameOutputVoice)) {
        p->bOutputVoice = nValue != 0 ? 1 : 0;
        nStored = p->bOutputVoice;
        nId = TtsParam_OutputVoice;
    } else if (TtsParam_IsName(nParamId, kTtsNameVolume)) {
        p->nVolume = static_cast<i16>(nValue);
        // Through u16 a negative value is reported in 16 bits, -1 as 65535, the same form
        // TtsGetParam gives.
        nStored = static_cast<u16>(p->nVolume);
        nId = TtsParam_Volume;
    } else if (TtsParam_IsName(nParamId, kTtsNameSpeed)) {
        p->nSpeed = static_cast<i16>(nValue);
        nStored = static_cast<u16>(p->nSpeed);
        nId = TtsParam_Speed;
    } else if (TtsParam_IsName(nParamId, kTtsNamePitch)) {
        p->nPitch = static_cast<i16>(nValue);
        nStored = static_cast<u16>(p->nPitch);
        nId = TtsParam_Pitch;
    } else {
        return;
    }

    // Changes made inside TtsSetParam are the host's own; others (in-text
    // marks during a run) are reported.
    if (p->bInsideSet == 0 && p->lpfnChange != nullptr) {
        // The field already holds the new value here. A nonzero answer is recorded as the run's
        // error and does not undo the change.
        const u16 rc = p->lpfnChange(p->nUser, nId, nStored);
        if (rc != 0) TtsInstance_SetRunError(pHolder, p, rc);
    }
}

// --- TtsSetParam and TtsGetParam ---

static bool isRefusedWhileBusy(u32 nId)
{
    // These are the ids that setParam writes straight into the instance. Those it broadcasts, such
    // as speed and volume, can still be changed while the instance is busy.
    switch (nId) {
    case TtsParam_ChangeCallback:
    case TtsParam_CodePage:
    case TtsParam_InputMode:
    case TtsParam_InputText:
    case TtsParam_InputTextLength:
    case TtsParam_InputCallback:
    case TtsParam_OutputCallback:
        return true;
    default:
        return false;
    }
}

static void broadcast(TtsInstance* p, const char* szName, uintptr_t nValue)
{
    // Reached only from within TtsSetParam, so bInsideSet is set and TtsOnParam stores the value
    // without calling the host back.
    TtsParam_Broadcast(p->pHolder, &p->pObservers, szName, nValue);
}

// Accepts a number from the speaker table or 51 to 55 for a voice preset. For example, 53 is no
// speaker, so it becomes preset 3 and broadcasts timbre -4981, speed 0 and pitch -3942. A value
// such as 21 is refused, yet still resets timbre, speed and pitch to 0.
static u32 setSpeaker(TtsInstance* p, uintptr_t nValue)
{
    u32 rc = 0;
    u8 nPreset = 0;
    p->nVoicePreset = 0;
    // The range test comes before the narrowing: on a 64-bit host 0x100000001 would otherwise turn
    // into speaker 1.
    const vqResID* pGuid = nValue <= 0xFF ? TtsSpeaker_Guid(static_cast<u32>(nValue)) : nullptr;
    if (pGuid != nullptr) {
        broadcast(p, kTtsNameSpeaker, reinterpret_cast<uintptr_t>(pGuid));
    } else if (nValue >= 51 && nValue <= 50 + kTtsVoicePresetCount) {
        nPreset = static_cast<u8>(nValue - 50);
    } else {
        rc = TtsErr_OutOfRange;
    }
    // Selecting a speaker, and even a refused value, ends a voice change.
    TtsApplyVoiceChange(p->pHolder, &p->pObservers, nPreset);
    return rc;
}

// Handles one id by storing its value, broadcasting it or refusing it. The busy test comes first,
// so a busy instance answers TtsErr_Busy for a listed id even if the value is also out of range.
static u32 setParam(TtsInstance* p, u32 nId, uintptr_t nValue)
{
    if (p->bBusy != 0 && isRefusedWhileBusy(nId)) return TtsErr_Busy;
    switch (nId) {
    case TtsParam_ChangeCallback:
        // Zero is accepted and turns change reports off, as TtsOnParam tests the pointer before
        // calling.
        p->lpfnChange = reinterpret_cast<TtsChangeCallback>(nValue);
        return 0;
    case TtsParam_Language:
        // The check must precede the subtraction that forms the table index.
        if (nValue < 1 || nValue > 3) return TtsErr_OutOfRange;
        broadcast(p, kTtsNameLanguage, reinterpret_cast<uintptr_t>(&TtsLanguageDescriptors[nValue - 1]));
        return 0;
    case TtsParam_CodePage:
        // The text parser switches, keeping its position.
        for (u16 nCodePage : kCodePages) {
            // The whole word is compared, so a larger value whose low 16 bits happen to equal a
            // code page is refused.
            if (nValue == nCodePage) {
                p->nCodePage = nCodePage;
                if (p->pParser != nullptr) (void)MixedTextParser_SetCodePage(p->pHolder, p->pParser, nCodePage);
                return 0;
            }
        }
        return TtsErr_OutOfRange;
    case TtsParam_TextMark:
        // Tested before the general range check, which would hide this value's own error code.
        if (nValue == 2) return TtsErr_TextMarkNotApplied;
        if (nValue > 1) return TtsErr_OutOfRange;
        broadcast(p, kTtsNameTextMark, nValue);
        return 0;
    case TtsParam_TextRange:
        if (nValue > 3) return TtsErr_OutOfRange;
        // Range 3 travels as 0x10005, and TtsOnParam turns it back into 3.
        broadcast(p, kTtsNameTextRange, kTextRangeValues[nValue]);
        return 0;
    case 0x104:
    case 0x105:
        return TtsErr_NotSupported;
    case TtsParam_InputMode:
        // A refused mode is not stored, so the mode read back is the one in
        // force.
        if (nValue > 1) return TtsErr_OutOfRange;
        p->nInputMode = static_cast<u32>(nValue);
        // The mode and its table must change together: 0 reads from memory, 1 through the host's
        // callback.
        p->pInputTable = nValue == 0 ? TtsInput_MemoryTable() : TtsInput_CallbackTable();
        return 0;
    case TtsParam_InputText:
        // Only the address is kept, so the text must stay valid for as long as the instance reads
        // it.
        p->pInputText = reinterpret_cast<const u8*>(nValue);
        return 0;
    case TtsParam_InputTextLength:
        // Prevents silent truncation where a word is 64 bits wide: 0x100000010 would be stored as
        // 16.
        if (nValue > 0xFFFFFFFFu) return TtsErr_OutOfRange;
        p->nInputTextLength = static_cast<u32>(nValue);
        return 0;
    case TtsParam_InputCallback:
        p->lpfnInput = reinterpret_cast<TtsInputCallback>(nValue);
        return 0;
    case 0x204:
    case 0x205:
        return TtsErr_UnknownParam;
    case 0x206:
    case 0x300:
    case 0x301:
        return TtsErr_NotSupported;
    case TtsParam_NumberStrategy:
        if (nValue > 2) return TtsErr_OutOfRange;
        broadcast(p, kTtsNameNumberStrategy, nValue);
        return 0;
    case TtsParam_ChineseOneReading:
        if (nValue > 1) return TtsErr_OutOfRange;
        broadcast(p, kTtsNameChineseOneReading, nValue);
        return 0;
    case TtsParam_ProsodyMark:
        // No range check is needed, because TtsOnParam reduces the value to 0 or 1.
        broadcast(p, kTtsNameProsodyMark, nValue);
        return 0;
    case TtsParam_OutputVoice:
        broadcast(p, kTtsNameOutputVoice, nValue);
        return 0;
    case TtsParam_OutputCallback:
        p->lpfnOutput = reinterpret_cast<TtsOutputCallback>(nValue);
        return 0;
    case 0x402:
    case 0x403:
        return TtsErr_NotSupported;
    case TtsParam_Speaker:
        return setSpeaker(p, nValue);
    case TtsParam_Style:
        if (nValue > 2) return TtsErr_OutOfRange;
        broadcast(p, kTtsNameStyle, nValue);
        return 0;
    case TtsParam_Speed:
    case TtsParam_Pitch:
        // The voice counts as changed even when the value is then refused.
        p->pHolder->bVoiceChanged = 1;
        if (!isInt16(nValue)) return TtsErr_OutOfRange;
        // This does not end a voice preset. While one is active the new value is stored, but
        // TtsGetParam keeps returning 0 for it.
        broadcast(p, nId == TtsParam_Speed ? kTtsNameSpeed : kTtsNamePitch, nValue);
        return 0;
    case TtsParam_Volume:
        if (!isInt16(nValue)) return TtsErr_OutOfRange;
        broadcast(p, kTtsNameVolume, nValue);
        return 0;
    case 0x600:
    case 0x601:
    case 0x602:
    case 0x603:
    case 0x604:
    case 0x605:
        return TtsErr_NotSupported;
    default:
        return TtsErr_UnknownParam;
    }
}

// Marks the instance as being inside a host call for the length of setParam, so the host gets no
// callback for its own change.
u32 TtsSetParam(TtsInstance* pInstance, u32 nParamId, uintptr_t nValue)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    // Restored rather than cleared: the sound-effect observer calls in here
    // from a broadcast that may itself come from TtsSetParam.
    const u32 bWasInside = pInstance->bInsideSet;
    pInstance->bInsideSet = 0xFFFFFFFFu;
    const u32 rc = setParam(pInstance, nParamId, nValue);
    // A nested call saved a nonzero flag and puts it back, so the outer call's remaining
    // broadcasts still count as the host's own.
    pInstance->bInsideSet = bWasInside;
    return rc;
}

// Returns the value in the host's numbering. On any error *pnValue is left untouched.
u32 TtsGetParam(TtsInstance* pInstance, u32 nParamId, uintptr_t* pnValue)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    if (pnValue == nullptr) return TtsErr_NullPointer;
    const TtsInstance* p = pInstance;
    uintptr_t v = 0;
    switch (nParamId) {
    case TtsParam_ChangeCallback: v = reinterpret_cast<uintptr_t>(p->lpfnChange); break;
    case TtsParam_Language: v = p->nLanguage; break;
    case TtsParam_CodePage:
        // The parser's own code page takes precedence; the stored one is the answer while there is
        // no parser.
        v = p->pParser != nullptr ? MixedTextParser_GetCodePage(p->pHolder, p->pParser) : p->nCodePage;
        break;
    case TtsParam_TextMark: v = p->nTextMark; break;
    case TtsParam_TextRange: v = p->nTextRange; break;
    case TtsParam_InputMode: v = p->nInputMode; break;
    case TtsParam_InputText: v = reinterpret_cast<uintptr_t>(p->pInputText); break;
    case TtsParam_InputTextLength: v = p->nInputTextLength; break;
    case TtsParam_InputCallback: v = reinterpret_cast<uintptr_t>(p->lpfnInput); break;
    case TtsParam_NumberStrategy: v = p->nNumberStrategy; break;
    case TtsParam_ChineseOneReading: v = p->nChineseOneReading; break;
    case TtsParam_ProsodyMark: v = p->bProsodyMark; break;
    case TtsParam_OutputVoice: v = p->bOutputVoice; break;
    case TtsParam_OutputCallback: v = reinterpret_cast<uintptr_t>(p->lpfnOutput); break;
    // Mirrors setSpeaker: with preset 3 active this gives 53, although nSpeaker holds the speaker
    // that the preset broadcast.
    case TtsParam_Speaker: v = p->nVoicePreset != 0 ? p->nVoicePreset + 50u : p->nSpeaker; break;
    case TtsParam_Style: v = p->nStyle; break;
    // An active preset hides its own numbers behind 0. Otherwise the value comes as 16 bits, -1 as
    // 65535, and the host must sign-extend it before passing it to TtsSetParam again.
    case TtsParam_Speed: v = p->nVoicePreset != 0 ? 0 : static_cast<u16>(p->nSpeed); break;
    case TtsParam_Pitch: v = p->nVoicePreset != 0 ? 0 : static_cast<u16>(p->nPitch); break;
    // Has the same 16-bit form as speed and pitch, but no preset hides it.
    case TtsParam_Volume: v = static_cast<u16>(p->nVolume); break;
    case 0x104:
    case 0x105:
    case 0x204:
    case 0x205:
    case 0x206:
    case 0x300:
    case 0x301:
    case 0x402:
    case 0x403:
    case 0x601:
    case 0x602:
    case 0x603:
    case 0x604:
    case 0x605:
        return TtsErr_NotSupported;
    default:
        return TtsErr_UnknownParam;  // 0x600 among them
    }
    *pnValue = v;
    return 0;
}
