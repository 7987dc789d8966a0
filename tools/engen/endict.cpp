#include "tools/engen/endict.h"

#include "vqttsfront/tts/engine/kt-pe/dictionary.h"

#include <algorithm>
#include <stdexcept>

namespace engen {

static constexpr u32 kEmptyLeaf = 0x80000000u;  // a letter under which no word is stored
static constexpr u32 kNoWord = 0xFFFFFFFFu;
static constexpr size_t kMaxListU16 = 2047;      // 11 bits of list length
static constexpr size_t kMaxAreaU16 = 1u << 20;  // 20 bits of list offset
static constexpr size_t kMaxTail = 15;           // 4 bits of tail length

// CMU's pronunciation without its stress digits.
static std::string unstressed(const std::string& cmu)
{
    std::string out;
    for (char c : cmu)
        if (c < '0' || c > '9') out += c;
    return out;
}

// True when one of CMU's readings of a two-letter word is its letters'
// names one after the other (ac, tv, ok: a word said as its letters).
static bool spokenAsLetters(const CmuWord& c, const std::map<std::string, const CmuWord*>& letters)
{
    if (c.text.size() != 2) return false;
    const auto a = letters.find(c.text.substr(0, 1)), b = letters.find(c.text.substr(1, 1));
    if (a == letters.end() || b == letters.end()) return false;
    for (const auto& p : c.prons)
        for (const auto& pa : a->second->prons)
            for (const auto& pb : b->second->prons)
                if (unstressed(p) == unstressed(pa + " " + pb)) return true;
    return false;
}

static const std::string& textOf(const DictWord& w) { return w.text; }
static const std::string& textOf(const std::string& s) { return s; }

std::vector<DictWord> ChooseDictionaryWords(const EnglishData& d, const std::set<std::string>* pLeaveOut)
{
    std::set<std::string> keepShort(d.shortWords.begin(), d.shortWords.end());
    for (const char* w : {"a", "i", "one", "two", "six", "ten"}) keepShort.insert(w);
    std::map<std::string, const CmuWord*> letters;
    for (const CmuWord& c : d.cmu)
        if (c.text.size() == 1) letters[c.text] = &c;
    const std::set<std::string> capitals(d.capitalWords.begin(), d.capitalWords.end());
    std::vector<DictWord> out;
    for (const CmuWord& c : d.cmu) {
        if (pLeaveOut != nullptr && pLeaveOut->count(c.text)) continue;
        if (c.text.size() < 4 && !keepShort.count(c.text) && !(c.text.size() == 3 && d.brill.count(c.text)) &&
            !spokenAsLetters(c, letters))
            continue;
        DictWord w;
        w.text = c.text;
        const std::string first = ReadingsInOrder(d, c)[0];
        w.phones = d.phones.Map(c.text, first);
        if (w.phones.empty() || w.phones.size() > kEnglishPronPhones) continue;
        w.nStressRow = StressRow(StressPattern(first));
        const auto b = d.brill.find(c.text);
        w.nPosSet = b != d.brill.end() ? PosSetOf(b->second) : 1;
        if (capitals.count(c.text)) w.nClass = kEnglishClassCapitalWord;
        out.push_back(std::move(w));
    }
    // A word read as a word in capitals must have a stored reading to read.
    for (const std::string& cap : d.capitalWords) {
        if (pLeaveOut != nullptr && pLeaveOut->count(cap)) continue;
        const bool bStored = std::binary_search(out.begin(), out.end(), cap,
                                                [](const auto& a, const auto& b) { return textOf(a) < textOf(b); });
        if (!bStored) throw std::runtime_error("capitals.txt: \"" + cap + "\" is not a stored dictionary word");
    }
    return out;
}

namespace {

struct Group {
    size_t nTags;
    std::vector<DictWord> records;
};

// A word's records: each CMU pronunciation of at most 16 phones once, in
// CMU's order.
Group groupOf(const EnglishData& d, const CmuWord& c, const std::vector<std::string>& tags)
{
    Group g{tags.size(), {}};
    const bool bCapital = std::find(d.capitalWords.begin(), d.capitalWords.end(), c.text) != d.capitalWords.end();
    for (const auto& p : ReadingsInOrder(d, c)) {
        DictWord w;
        w.text = c.text;
        w.phones = d.phones.Map(c.text, p);
        if (w.phones.empty() || w.phones.size() > kEnglishPronPhones) continue;
        const bool bSeen =
            std::any_of(g.records.begin(), g.records.end(), [&](const DictWord& r) { return r.phones == w.phones; });
        if (bSeen) continue;
        w.nStressRow = StressRow(StressPattern(p));
        w.nPosSet = PosSetOf(tags);
        if (bCapital) w.nClass = kEnglishClassCapitalWord;
        g.records.push_back(std::move(w));
    }
    return g;
}

// A contraction: n't; 'll, 'm, 've, 'd or 're after a word Brill knows;
// 's after a word Brill knows and never tags as a noun (it's, let's, not
// the possessive of a name), or tags as a pronoun, a wh-word or existential
// there, whose 's is is or has (he's, who's, where's, there's) even where
// Brill also tags it as a noun; not after one letter (a's, s's: the
// letters' plurals).
bool isContraction(const EnglishData& d, const std::string& text)
{
    const size_t k = text.find('\'');
    if (k == std::string::npos) return false;
    const std::string base = text.substr(0, k), clitic = text.substr(k + 1);
    if (clitic == "t") return base.back() == 'n';
    const auto b = d.brill.find(base);
    if (b == d.brill.end()) return false;
    if (clitic == "ll" || clitic == "m" || clitic == "ve" || clitic == "d" || clitic == "re") return true;
    if (clitic != "s") return false;
    const auto& tags = b->second;
    const bool bNoun = std::any_of(tags.begin(), tags.end(), [](const std::string& t) { return t.rfind("NN", 0) == 0; });
    const bool bPronoun = std::any_of(tags.begin(), tags.end(), [](const std::string& t) {
        return t == "PRP" || t == "WP" || t == "WRB" || t == "WDT" || t == "EX";
    });
    return !bNoun || (bPronoun && base.size() >= 2);
}

// o' standing for of before a word (o'clock): CMU reads that o' as an
// unstressed AH0, where the o' of a name (O'Brien) is OW.
bool isOfJoined(const CmuWord& c)
{
    return c.text.rfind("o'", 0) == 0 && c.prons[0].rfind("AH0 ", 0) == 0;
}

}  // namespace

std::vector<DictWord> ChooseExceptions(const EnglishData& d)
{
    std::vector<Group> joined, groups;
    // Words with an apostrophe or hyphens: the dictionary holds letters
    // only, so these readings live here. Hyphenated words are kept when a
    // part is not a stored word (x-ray, wi-fi); the others read well
    // from their parts.
    std::set<std::string> stored;
    for (const DictWord& w : ChooseDictionaryWords(d, nullptr)) stored.insert(w.text);
    for (const CmuWord& c : d.joined) {
        if (c.text.size() > kEnglishExceptionMaxText) continue;
        bool bKeep = isContraction(d, c.text) || isOfJoined(c);
        if (c.text.find('-') != std::string::npos) {
            size_t b = 0;
            for (size_t e; !bKeep && b <= c.text.size(); b = e + 1) {
                e = c.text.find('-', b);
                if (e == std::string::npos) e = c.text.size();
                bKeep = stored.count(c.text.substr(b, e - b)) == 0;
            }
        }
        if (!bKeep) continue;
        Group g = groupOf(d, c, {});
        if (!g.records.empty()) joined.push_back(std::move(g));
    }
    // Homographs: Brill words with readings that differ. One-letter words
    // stay out: a lone capital A is read as the letter's name, which needs
    // the dictionary's single reading.
    for (const CmuWord& c : d.cmu) {
        const auto b = d.brill.find(c.text);
        if (b == d.brill.end() || c.prons.size() < 2 || c.text.size() > kEnglishExceptionMaxText || c.text.size() < 2)
            continue;
        Group g = groupOf(d, c, b->second);
        if (g.records.size() >= 2) groups.push_back(std::move(g));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.nTags > b.nTags; });
    std::vector<DictWord> out;
    size_t nHomographs = 0;
    for (const Group& g : groups) {
        if (nHomographs + g.records.size() > kMaxHomographRecords) continue;
        out.insert(out.end(), g.records.begin(), g.records.end());
        nHomographs += g.records.size();
    }
    for (const Group& g : joined) out.insert(out.end(), g.records.begin(), g.records.end());
    if (out.size() > kMaxExceptionRecords) throw std::runtime_error("more exception records than the front end's budget");
    std::stable_sort(out.begin(), out.end(), [](const DictWord& a, const DictWord& b) { return a.text < b.text; });
    return out;
}

std::vector<u16> EncodePron(const DictWord& w, bool bException)
{
    const u32 n = static_cast<u32>(w.phones.size());
    if (n < 1 || n > kEnglishPronPhones) throw std::runtime_error("\"" + w.text + "\": 1 to 16 phones expected");
    if (w.nPosSet < 1 || w.nPosSet > 142) throw std::runtime_error("\"" + w.text + "\": bad part-of-speech set");
    const u32 P = w.nPosSet - 1;
    u32 p0, p1 = 0x8000 | static_cast<u32>(w.nClass) << 7;
    bool bExtended;
    if (bException) {
        bExtended = P >= 31;
        p0 = 0x8000 | (n - 1) << 11 | (bExtended ? 31 : P) << 6 | w.nStressRow;
        if (bExtended) p1 |= P - 30;
    } else {
        bExtended = P >= 15;
        p0 = 0x8000 | (n - 1) << 10 | (bExtended ? 15 : P) << 6 | w.nStressRow;
        if (bExtended) p1 |= P - 14;
    }
    // The phone bits, 6 per phone (id - 1), most significant first: 7 in the
    // second u16 unless it holds the set's extension, then 15 per u16.
    std::vector<u16> out{static_cast<u16>(p0), 0};
    u64 acc = 0;
    u32 nBits = 0, nRoom = bExtended ? 0 : 7;
    std::vector<u16> tail;
    auto flush = [&](u32 nWidth) {
        const u32 v = static_cast<u32>(acc >> (nBits - nWidth)) & ((1u << nWidth) - 1);
        nBits -= nWidth;
        acc &= (1ull << nBits) - 1;
        return v;
    };
    for (u8 ph : w.phones) {
        acc = acc << 6 | (ph - 1u);
        nBits += 6;
        if (nRoom != 0 && nBits >= nRoom) {
            p1 |= flush(nRoom);
            nRoom = 0;
        }
        while (nRoom == 0 && nBits >= 15) tail.push_back(static_cast<u16>(0x8000 | flush(15)));
    }
    if (nRoom != 0) {  // fewer than 7 bits in all
        p1 |= static_cast<u32>(acc << (nRoom - nBits));
        nBits = 0;
    }
    if (nBits > 0) tail.push_back(static_cast<u16>(0x8000 | (acc << (15 - nBits))));
    out[1] = static_cast<u16>(p1);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

namespace {

struct TrieBuilder {
    const std::vector<DictWord>& words;
    std::vector<u32> slots;
    std::vector<u16> area;

    static std::vector<u16> letters(const std::string& tail)
    {
        auto at = [&](size_t i) -> u16 { return i < tail.size() ? static_cast<u16>(tail[i] - 'a') : 0; };
        std::vector<u16> v{static_cast<u16>(tail.size() << 10 | at(0) << 5 | at(1))};
        for (size_t k = 0; k < tail.size() / 3; k++)
            v.push_back(static_cast<u16>(at(2 + 3 * k) << 10 | at(3 + 3 * k) << 5 | at(4 + 3 * k)));
        return v;
    }

    static bool inflects(const std::string& text)
    {
        const char c = text.back();
        return c == 'e' || c == 'y' || c == 'f';
    }

    // The word list of words [b, e), all starting with the nPath letters of
    // the path: S, first section (words that may be inflected), the path
    // word, the second section sorted, one last u16.
    std::vector<u16> list(size_t b, size_t e, size_t nPath) const
    {
        std::vector<u16> first, path, second;
        for (size_t i = b; i < e; i++) {
            const DictWord& w = words[i];
            const std::string tail = w.text.substr(nPath);
            std::vector<u16> entry = letters(tail);
            const auto pron = EncodePron(w, false);
            entry.insert(entry.end(), pron.begin(), pron.end());
            auto& to = inflects(w.text) ? first : tail.empty() ? path : second;
            to.insert(to.end(), entry.begin(), entry.end());
        }
        std::vector<u16> v{static_cast<u16>(first.size())};
        v.insert(v.end(), first.begin(), first.end());
        v.insert(v.end(), path.begin(), path.end());
        v.insert(v.end(), second.begin(), second.end());
        v.push_back(0);
        return v;
    }

    u32 place(const std::vector<u16>& v)
    {
        if (v.size() > kMaxListU16 || area.size() + v.size() > kMaxAreaU16)
            throw std::runtime_error("word list does not fit the dictionary layout");
        const u32 nOffset = static_cast<u32>(area.size());
        area.insert(area.end(), v.begin(), v.end());
        return 0x80000000u | nOffset << 11 | static_cast<u32>(v.size());
    }

    // A node for the words [b, e) that start with prefix; returns its index.
    u32 node(const std::string& prefix, size_t b, size_t e)
    {
        const u32 k = static_cast<u32>(slots.size());
        slots.resize(k + kEnglishTrieNodeSlots, kEmptyLeaf);
        slots[k] = kNoWord;
        if (b < e && words[b].text == prefix) {
            std::vector<u16> mini = letters("");
            mini.insert(mini.begin(), 0);
            const auto pron = EncodePron(words[b], false);
            mini.insert(mini.end(), pron.begin(), pron.end());
            slots[k] = place(mini);
            b++;
        }
        for (char c = 'a'; c <= 'z'; c++) {
            const std::string p = prefix + c;
            size_t j = b;
            while (j < e && words[j].text.compare(0, p.size(), p) == 0) j++;
            if (j == b) continue;
            bool bLeaf = true;
            for (size_t i = b; i < j && bLeaf; i++) bLeaf = words[i].text.size() - p.size() <= kMaxTail;
            std::vector<u16> v;
            if (bLeaf) {
                v = list(b, j, p.size());
                bLeaf = v.size() <= kMaxListU16;
            }
            if (bLeaf) {
                slots[k + 1 + (c - 'a')] = place(v);
            } else {
                const u32 child = node(p, b, j);
                slots[k + 1 + (c - 'a')] = child << 5 | 27;
            }
            b = j;
        }
        return k;
    }
};

void putU16(std::vector<u8>* p, u16 v)
{
    p->push_back(static_cast<u8>(v));
    p->push_back(static_cast<u8>(v >> 8));
}

}  // namespace

std::vector<u8> WriteDictionary(const std::vector<DictWord>& words, u32* pnSlots)
{
    for (size_t i = 1; i < words.size(); i++)
        if (!(words[i - 1].text < words[i].text)) throw std::runtime_error("dictionary words must be sorted and unique");
    TrieBuilder t{words, {0}, {}};
    (void)t.node("", 0, words.size());
    std::vector<u8> out;
    const u32 N = static_cast<u32>(t.slots.size());
    for (int i = 0; i < 4; i++) out.push_back(static_cast<u8>(N >> (8 * i)));
    for (u32 s : t.slots)
        for (int i = 0; i < 4; i++) out.push_back(static_cast<u8>(s >> (8 * i)));
    for (u16 v : t.area) putU16(&out, v);
    if (pnSlots != nullptr) *pnSlots = N;
    return out;
}

std::vector<u8> WriteExceptions(const std::vector<DictWord>& records)
{
    if (records.size() > 0xFFFF) throw std::runtime_error("too many exception records");
    std::vector<u8> out;
    putU16(&out, static_cast<u16>(records.size()));
    for (const DictWord& w : records) {
        const size_t T = w.text.size();
        if (T < 1 || T > kEnglishExceptionMaxText) throw std::runtime_error("\"" + w.text + "\": exception text of 1-20 letters expected");
        const auto pron = EncodePron(w, true);
        putU16(&out, static_cast<u16>(T << 8 | pron.size()));
        for (size_t k = 0; k < T; k += 2)
            putU16(&out, k + 1 < T ? static_cast<u16>(w.text[k] << 8 | w.text[k + 1]) : static_cast<u16>(w.text[k]));
        for (u16 v : pron) putU16(&out, v);
    }
    return out;
}

}  // namespace engen
