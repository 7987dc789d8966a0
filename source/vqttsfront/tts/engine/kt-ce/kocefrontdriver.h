#pragma once
// The Chinese front end (CeFrontEnd) behind the Chinese-English engine's
// session: it owns the dictionary, the word lexicon and the name model,
// collects runs of text of one kind at a time in the 126-byte segment
// buffer and, whenever a run of Chinese text is complete, has it split into
// words and syllables (kocefront_chssplitword), appends their word records
// and applies the personal-name rules (kocefront_chsnamerule). The session
// reaches it through CeFrontEnd_Builtin (kocefront.h).
//
// The pending sentence's areas (text, syllable records, phone pairs) are
// checked on every append: text that would not fit them is refused like
// text that does not fit the segment buffer, so the session writes the
// pending words first.
//
// CeFrontEnd_ReadEnglish is the way in to the front end's own reading of
// English inside Chinese text (kocefront_engsplitword); nothing in the
// system calls it, as the flush leaves letter runs unread.

#include "common/vqres.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chsdict.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_engdict.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_englts.h"
#include "vqttsfront/tts/engine/kt-ce/kolwuserdict.h"

#include <cstddef>

struct TtsHeapHolder;

struct CeFrontEnd {
    ChineseDictionary tDict;   // first: its mode and alternative-reading switch are the CeFrontEndHead
    WordLexicon tLexicon;      // the word lexicon (Mandarin mode only)
    ResReader* pNameModel;     // the name model, null when missing or refused
    u16 nNameStartArcs;        // its start-arc count
    CeSentence* pSentence;     // the sentence the latest EndSentence worked on, null before
    vqResGroup* pGroup;        // the resource group it was created over (not owned)
    CeEnglishDictionary tEnglish;  // the English dictionary, opened by the first ReadEnglish
    CeEnglishLts tEnglishLts;      // the letter-to-sound model, likewise
    u8 bEnglishOpen;               // 1 once ReadEnglish has opened the two
};
static_assert(offsetof(CeFrontEnd, tDict) == 0 && offsetof(ChineseDictionary, nMode) == offsetof(CeFrontEndHead, nMode) &&
              offsetof(ChineseDictionary, bAltReading) == offsetof(CeFrontEndHead, bAltReading));

// Syllables the pending sentence can hold: its records less the two
// boundary records, and its phone area less the two boundary phones.
inline constexpr u32 kCeSyllableCapacity = kCeSentenceRecords - kCeBoundaryRecords < (kCePhoneAreaBytes - 2) / 2
                                               ? kCeSentenceRecords - kCeBoundaryRecords
                                               : (kCePhoneAreaBytes - 2) / 2;

// Opens the dictionary (choosing the mode from pSpeaker's data), the name
// model and, in Mandarin mode, the word lexicon over pGroup (In).
void CeFrontEnd_Create(TtsHeapHolder* pHolder, CeFrontEnd* pFront, vqResGroup* pGroup, const vqResID* pSpeaker);
// Closes the English readers when ReadEnglish opened them, the lexicon, the
// name model and the dictionary.
void CeFrontEnd_Destroy(TtsHeapHolder* pHolder, CeFrontEnd* pFront);
// Empties the segment state and the pending sentence.
void CeFrontEnd_Reset(CeSegment* pSegment, CeSentence* pSentence);
// Offers nLength bytes of text of nKind (kCeKind*). Returns the bytes
// taken: 0 when text is pending and the run does not fit (the caller
// writes the pending words and offers it again); of a run longer than the
// empty buffer, its first 126 bytes (an even count for Chinese text).
[[nodiscard]] u32 CeFrontEnd_Append(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment, u8 nKind,
                                    const u8* pText, u32 nLength);
// Processes the open run when it is Chinese text; a processed run is not
// processed again.
void CeFrontEnd_Flush(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment);
// Flushes, then starts a new run of kind 0 at the buffer end.
void CeFrontEnd_FlushRun(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment);
// Segmentation, then the name rules from the run's first syllable.
void CeFrontEnd_Process(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment);
// Flushes; with syllables pending, empties the buffer and the syllables,
// keeping the flag byte of the syllable after the last as flag 0, and moves
// the buffer and the syllable records behind the sentence's.
void CeFrontEnd_EndSentence(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment, CeSentence* pSentence,
                            u32 nUnused1, u32 nUnused2);
// Reads the nLength bytes at pText (In) of a letters run as English: a word
// (letters and apostrophes) through the English dictionary, its
// inflections and the letter-to-sound model, or, when it holds phonetic
// symbols (bytes 0xC0 and above), symbol by symbol. The phones and
// syllables go into pSegment (In/Out) behind the pending ones. The first
// call opens the English dictionary and the model over the front end's
// resource group (either may be missing: words are then spelled). Returns
// nLength.
u32 CeFrontEnd_ReadEnglish(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment, const u8* pText,
                           u32 nLength);

// The table the session calls.
extern const CeFrontEndOps CeFrontEnd_Ops;
