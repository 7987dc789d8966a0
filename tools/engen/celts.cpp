/*
 * Trains one decision tree per letter and one stress tree from the CMU words, then packs them into
 * a single byte resource. Words are aligned to outputs, the alignments become samples, the trees
 * are grown from these and each is read back from its bytes as a check before packing. A letter
 * tree answers with a class, which is an index into that letter's list in m.outputs, so the list
 * must be stored in the order the samples were numbered by. The arrays of words, stress patterns
 * and alignments share one index.
 */
#include "tools/engen/celts.h"

#include "vqttsfront/tts/engine/kt-ce/kocecommon.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_englts.h"
#include "vqttsfront/tts/engine/kt-pe/c45.h"
#include "vqttsfront/tts/engine/kt-pe/lts.h"

#include <stdexcept>

namespace engen {

namespace {

// The English front end's phone ids (1-47) are the engine's ids less 80.
constexpr u8 kIdOffset = 80;

// The number of values each feature can take: eight neighbouring letters with 26 letters plus the
// edge mark, then three earlier outputs with 56 outputs plus the mark for none.
const std::vector<u32> kLetterValues = {27, 27, 27, 27, 27, 27, 27, 27, 57, 57, 57};
// Each feature is a phone class or one extra value for a place outside the word.
const std::vector<u32> kStressValues(kCeLtsStressFeatures, kCeLtsPhoneClasses + 1);

// The model's output giving the phones of an English front-end output, or
// -1 when the model has none such.
int modelOutput(u16 nOutput)
{
    // An output packs up to two phones, the first in the low byte and 0 in the high byte for no
    // second. 0x0503 means ids 3 and 5, looked up as 83 and 85.
    const u8 lo = static_cast<u8>(nOutput & 0xFF), hi = static_cast<u8>(nOutput >> 8);
    if (lo == kLtsSilent) return kCeLtsSilent;
    const u8 a = static_cast<u8>(lo + kIdOffset), b = hi != 0 ? static_cast<u8>(hi + kIdOffset) : 0;
    for (u32 k = 0; k < kCeLtsOutputCount; k++)
        if (k != kCeLtsSilent && kCeLtsOutputs[k][0] == a && kCeLtsOutputs[k][1] == b) return static_cast<int>(k);
    return -1;
}

void putU32(std::vector<u8>* p, u32 v)
{
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; i++) p->push_back(static_cast<u8>(v >> (8 * i)));
}

void checkTree(const LtsTree& t, u32 nFeatures, const char* szWhat)
{
    if (t.bytes.empty()) return;
    C45Tree tree;
    if (C45Tree_Attach(&tree, t.bytes.data(), static_cast<u32>(t.bytes.size())) != 0)
        throw std::runtime_error(std::string(szWhat) + ": the tree does not read back");
    for (size_t i = 0; i < t.samples.size(); i++) {
        u8 nSecond;
        // Compares with predicted, not with the sample's true class: a tree may misjudge a sample,
        // but its bytes must misjudge it the same way.
        const u32 c = C45Tree_Classify(&tree, t.samples[i].features.data(), nFeatures, &nSecond);
        if (c != t.predicted[i])
            throw std::runtime_error(std::string(szWhat) + ": sample " + std::to_string(i) + " classified " +
                                     std::to_string(c) + " from its bytes, " + std::to_string(t.predicted[i]) +
                                     " in memory");
    }
}

}  // namespace

CeLtsModel TrainCeLts(const EnglishData& d, const std::set<std::string>* pLeaveOut)
{
    CeLtsModel m;
    std::vector<LtsWord> words;
    std::vector<std::string> patterns;
    for (const CmuWord& c : d.cmu) {
        if (pLeaveOut != nullptr && pLeaveOut->count(c.text)) continue;
        // Both lists grow together, so patterns[w] belongs to words[w]. Only the first reading is
        // used.
        words.push_back({c.text, d.phones.Map(c.text, c.prons[0])});
        patterns.push_back(StressPattern(c.prons[0]));
    }
    m.nWords = words.size();
    // Each letter's outputs: those of its English front-end table the model
    // has, in the table's order; aClass maps a table index to a class.
    m.outputs.resize(26);
    // If a table's outputs map to 7, none and 3, its aClass row is {0, -1, 1} and the letter's
    // outputs are {7, 3}.
    std::vector<std::vector<int>> aClass(26);
    for (u32 l = 0; l < 26; l++) {
        const LtsOutputTable& t = LtsOutputTables[l];
        aClass[l].assign(t.nCount, -1);
        for (u32 k = 0; k < t.nCount; k++) {
            const int o = modelOutput(t.aOutputs[k]);
            if (o < 0) continue;
            aClass[l][k] = static_cast<int>(m.outputs[l].size());
            m.outputs[l].push_back(static_cast<u8>(o));
        }
    }
    const std::vector<std::vector<u8>> align = AlignWords(words);
    m.letters.resize(26);
    for (size_t w = 0; w < words.size(); w++) {
        if (align[w].empty()) continue;
        const std::string& t = words[w].text;
        bool bOk = true;
        // The whole word is tested before any sample is made, so a word with one letter the model
        // cannot express leaves no samples behind. Indexing by t[i] - 'a' needs words of a-z only,
        // which ReadCmu enforces for plain words.
        for (size_t i = 0; i < t.size() && bOk; i++) bOk = aClass[t[i] - 'a'][align[w][i]] >= 0;
        if (!bOk) continue;
        m.nAligned++;
        std::vector<u8> decisions;
        for (size_t i = 0; i < t.size(); i++) {
            const u32 l = static_cast<u32>(t[i] - 'a');
            const u8 nClass = static_cast<u8>(aClass[l][align[w][i]]);
            if (m.outputs[l].size() > 1) {
                LtsSample s{};
                static constexpr int kOffsets[8] = {-4, -3, -2, -1, 1, 2, 3, 4};
                for (u32 k = 0; k < 8; k++) {
                    const int j = static_cast<int>(i) + kOffsets[k];
                    // For the "a" of "cat", offset -1 gives 2 (c), offset 1 gives 19 (t), and the
                    // other six are the edge mark.
                    s.features[k] = j >= 0 && j < static_cast<int>(t.size()) ? static_cast<u8>(t[j] - 'a') : kCeLtsEdgeLetter;
                }
                // Oldest first: feature 8 is the output three letters back, feature 10 the
                // previous one. For the second letter only feature 10 holds an output. These come
                // from the alignment, not from a tree's answer.
                for (u32 k = 0; k < 3; k++) s.features[8 + k] = i >= 3 - k ? decisions[i - (3 - k)] : kCeLtsNoOutput;
                s.nClass = nClass;
                m.letters[l].samples.push_back(s);
            }
            // Done for letters without a tree too, so decisions[i] stays the output of letter i.
            // It stores the output number, not the class, because classes differ in meaning from
            // letter to letter.
            decisions.push_back(m.outputs[l][nClass]);
        }
    }
    for (u32 l = 0; l < 26; l++) {
        if (m.outputs[l].size() <= 1) continue;
        GrowTree(&m.letters[l], static_cast<u32>(m.outputs[l].size()), kLetterValues, kMaxTreeBytes, false);
        checkTree(m.letters[l], kCeLtsLetterFeatures, (std::string("letter ") + char('a' + l)).c_str());
    }
    // Stress: one sample per nucleus of every word of two syllables or
    // more, class 1 for the primary one.
    for (size_t w = 0; w < words.size(); w++) {
        std::vector<u8> p = words[w].phones;
        for (u8& ph : p) ph = static_cast<u8>(ph + kIdOffset);
        std::vector<size_t> nuclei;
        for (size_t i = 0; i < p.size(); i++)
            if (PhoneClass_Nucleus(p[i]) != 0) nuclei.push_back(i);
        // Nuclei and stress marks are paired by position, so their counts must agree. Words the
        // letter loop passed over still take part here.
        if (nuclei.size() < 2 || nuclei.size() != patterns[w].size()) continue;
        for (size_t s = 0; s < nuclei.size(); s++) {
            LtsSample x{};
            for (u32 k = 0; k < kCeLtsStressFeatures; k++) {
                // Feature 4 is the nucleus itself. With the nucleus at index 1, feature 0 looks at
                // -3 and gets the outside value.
                const int j = static_cast<int>(nuclei[s] + k) - 4;
                x.features[k] = j >= 0 && j < static_cast<int>(p.size()) ? CeLts_PhoneClass(p[j])
                                                                          : static_cast<u8>(kCeLtsPhoneClasses);
            }
            // Secondary stress ('z') counts as class 0, like no stress.
            x.nClass = patterns[w][s] == 'y' ? 1 : 0;
            m.stress.samples.push_back(x);
        }
    }
    GrowTree(&m.stress, 2, kStressValues, kCeStressTreeBytes, true);
    checkTree(m.stress, kCeLtsStressFeatures, "stress");

    // The resource: offsets, then a block per letter and the stress block.
    std::vector<u8>& b = m.bytes;
    // The header is reserved first and filled in as each block starts. It needs room for 27
    // offsets of 4 bytes, counted from the start of the resource.
    b.assign(kCeLtsHeaderBytes, 0);
    auto setOffset = [&](u32 k) {
        const u32 v = static_cast<u32>(b.size());
        for (int i = 0; i < 4; i++) b[4 * k + i] = static_cast<u8>(v >> (8 * i));
    };
    for (u32 l = 0; l < 26; l++) {
        setOffset(l);
        // A block is the tree size (4 bytes), the output count (1), the outputs and the tree: 5
        // outputs and a 200-byte tree take 210 bytes. A letter with a single output has tree size
        // 0.
        putU32(&b, static_cast<u32>(m.letters[l].bytes.size()));
        b.push_back(static_cast<u8>(m.outputs[l].size()));
        b.insert(b.end(), m.outputs[l].begin(), m.outputs[l].end());
        b.insert(b.end(), m.letters[l].bytes.begin(), m.letters[l].bytes.end());
    }
    // The stress block uses the slot after the letters, bytes 104 to 107, and has no output list.
    setOffset(26);
    putU32(&b, static_cast<u32>(m.stress.bytes.size()));
    b.insert(b.end(), m.stress.bytes.begin(), m.stress.bytes.end());
    return m;
}

}  // namespace engen
