/*
 * Reads the English source texts into one EnglishData and derives phone ids, stress patterns and
 * part-of-speech sets from their entries. The readers share eachLine for the lines, split for the
 * fields and badLine for refusals, so the first malformed line ends the whole read with an
 * exception. The plain CMU list has to be read before the command verbs, which are checked against
 * it and found by binary search in its sorted order.
 */
#include "tools/engen/endata.h"

#include "vqttsfront/tts/engine/kt-pe/dictionary.h"
#include "vqttsfront/tts/engine/kt-pe/posset.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace engen {

[[noreturn]] static void badLine(const std::string& path, size_t nLine, const std::string& why)
{
    throw std::runtime_error(path + ":" + std::to_string(nLine) + ": " + why);
}

// A space separator splits at any run of white space and gives no empty fields. Other separators
// keep empty fields in the middle but lose one at the end: with tabs, "a", tab, tab, "b" gives
// three fields, and "a", tab gives one.
static std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(line);
    if (sep == ' ') {
        while (in >> cur) out.push_back(cur);
        return out;
    }
    while (std::getline(in, cur, sep)) out.push_back(cur);
    return out;
}

// Calls f(line, number) for each line that is not empty or a comment.
template <typename F>
static void eachLine(const std::string& path, F f)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::string line;
    // Skipped lines are counted too, so the number in a message is the one an editor shows.
    for (size_t n = 1; std::getline(in, line); n++) {
        // Lets files with CRLF line ends read the same; a line holding only the '\r' then counts
        // as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        f(line, n);
    }
}

static bool isWord(const std::string& w)
{
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Letters joined by one apostrophe, or by hyphens: each part a word.
static bool isJoined(const std::string& w)
{
    // The test of the last character is needed because split drops an empty last field: "a'b'"
    // would otherwise pass as two words. "rock'n'roll" has three parts and is refused, as is a mix
    // of apostrophe and hyphen.
    const auto apostrophe = split(w, '\'');
    if (apostrophe.size() == 2 && w.back() != '\'' && isWord(apostrophe[0]) && isWord(apostrophe[1])) return true;
    const auto parts = split(w, '-');
    return parts.size() >= 2 && w.back() != '-' && std::all_of(parts.begin(), parts.end(), isWord);
}

PhoneTable ReadPhoneTable(const std::string& path)
{
    PhoneTable t;
    eachLine(path, [&](const std::string& line, size_t n) {
        const auto f = split(line, ' ');
        if (f.size() != 3 && f.size() != 5) badLine(path, n, "expected: CMU phone, English name, id [, final-y name, id]");
        auto id = [&](const std::string& s) {
            const int v = std::atoi(s.c_str());
            // Converting the number back catches what atoi lets through, such as "07" or "7x".
            if (v < 1 || v > 47 || std::to_string(v) != s) badLine(path, n, "phone id \"" + s + "\" is not 1-47");
            return static_cast<u8>(v);
        };
        std::string name = f[0];
        std::vector<std::string> keys;
        // A phone name can stand for several stress digits: "AH*" lists AH0, AH1 and AH2, and
        // "AH12" lists AH1 and AH2. All of them get the ids of the line.
        if (name.back() == '*') {
            name.pop_back();
            keys = {name + "0", name + "1", name + "2"};
        } else if (name.size() > 2 && std::isdigit(static_cast<unsigned char>(name[name.size() - 1])) &&
                   std::isdigit(static_cast<unsigned char>(name[name.size() - 2]))) {
            const std::string base = name.substr(0, name.size() - 2);
            keys = {base + name[name.size() - 2], base + name[name.size() - 1]};
        } else {
            keys = {name};
        }
        for (const auto& k : keys) {
            if (t.ids.count(k)) badLine(path, n, "phone " + k + " listed twice");
            t.ids[k] = id(f[2]);
            // Only phones listed with five fields have an entry here; Map falls back to the
            // ordinary id for the rest.
            if (f.size() == 5) t.finalY[k] = id(f[4]);
        }
    });
    return t;
}

std::vector<u8> PhoneTable::Map(const std::string& word, const std::string& cmu) const
{
    std::vector<u8> out;
    const auto phones = split(cmu, ' ');
    for (size_t i = 0; i < phones.size(); i++) {
        const auto it = ids.find(phones[i]);
        if (it == ids.end()) throw std::runtime_error("phone " + phones[i] + " of \"" + word + "\" is not in the phone table");
        u8 id = it->second;
        // The spelling decides: only the last phone of a word written with a final "y" can take
        // the other id. The result keeps one id per phone, in order, so its positions match those
        // in the CMU reading.
        if (i + 1 == phones.size() && !word.empty() && word.back() == 'y') {
            const auto y = finalY.find(phones[i]);
            if (y != finalY.end()) id = y->second;
        }
        out.push_back(id);
    }
    return out;
}

std::vector<CmuWord> ReadCmu(const std::string& path, bool bJoined)
{
    std::vector<CmuWord> out;
    eachLine(path, [&](const std::string& line, size_t n) {
        const auto f = split(line, '\t');
        // At least one field must follow the word, so prons[0] exists for every word returned.
        if (f.size() < 2 || !(bJoined ? isJoined(f[0]) : isWord(f[0])))
            badLine(path, n, bJoined ? "expected: letters joined by ' or -, tab, pronunciations"
                                     : "expected: word of letters a-z, tab, pronunciations");
        // Strictly ascending byte order, which also refuses a word listed twice. The binary search
        // in ReadCommandVerbs depends on it.
        if (!out.empty() && out.back().text >= f[0]) badLine(path, n, "words out of order");
        CmuWord w{f[0], {}};
        for (size_t i = 1; i < f.size(); i++) {
            for (const auto& p : split(f[i], ' '))
                if (p.empty() || !std::isupper(static_cast<unsigned char>(p[0]))) badLine(path, n, "bad phone \"" + p + "\"");
            w.prons.push_back(f[i]);
        }
        out.push_back(std::move(w));
    });
    return out;
}

std::map<std::string, std::vector<std::string>> ReadBrill(const std::string& path)
{
    std::map<std::string, std::vector<std::string>> out;
    eachLine(path, [&](const std::string& line, size_t n) {
        const auto f = split(line, '\t');
        if (f.size() < 2 || !isWord(f[0])) badLine(path, n, "expected: word of letters a-z, tab, tags");
        // A word listed again replaces its earlier tags. The tags stay in file order.
        out[f[0]] = std::vector<std::string>(f.begin() + 1, f.end());
    });
    return out;
}

std::vector<std::string> ReadWordList(const std::string& path)
{
    std::vector<std::string> out;
    eachLine(path, [&](const std::string& line, size_t n) {
        if (!isWord(line)) badLine(path, n, "expected a word of letters a-z");
        // File order and repeated words are kept.
        out.push_back(line);
    });
    return out;
}

std::map<std::string, std::string> ReadCommandVerbs(const std::string& path, const std::vector<CmuWord>& cmu)
{
    std::map<std::string, std::string> out;
    eachLine(path, [&](const std::string& line, size_t n) {
        const auto f = split(line, '\t');
        if (f.size() != 2 || !isWord(f[0])) badLine(path, n, "expected: word of letters a-z, tab, its verb reading");
        const auto it = std::lower_bound(cmu.begin(), cmu.end(), f[0],
                                         [](const CmuWord& c, const std::string& w) { return c.text < w; });
        if (it == cmu.end() || it->text != f[0]) badLine(path, n, "\"" + f[0] + "\" is not a CMU word");
        // The reading must match one of the word's CMU readings character for character, stress
        // digits included, since ReadingsInOrder later compares the same strings.
        if (std::find(it->prons.begin(), it->prons.end(), f[1]) == it->prons.end())
            badLine(path, n, "\"" + f[1] + "\" is not a CMU reading of \"" + f[0] + "\"");
        if (!out.emplace(f[0], f[1]).second) badLine(path, n, "\"" + f[0] + "\" listed twice");
    });
    return out;
}

std::vector<std::string> ReadingsInOrder(const EnglishData& d, const CmuWord& c)
{
    const auto verb = d.commandVerbs.find(c.text);
    if (verb == d.commandVerbs.end()) return c.prons;
    // The verb reading moves to the front and the others keep their order: readings A, B, C with
    // verb reading B give B, A, C. A word without an entry keeps its CMU order.
    std::vector<std::string> out{verb->second};
    for (const auto& p : c.prons)
        if (p != verb->second) out.push_back(p);
    return out;
}

std::string StressPattern(const std::string& cmu)
{
    std::string s;
    for (const auto& p : split(cmu, ' ')) {
        // The last character of a vowel is its stress digit, and phones without one add nothing:
        // "HH AH0 L OW1" gives "ay", one letter per syllable.
        const char d = p.back();
        if (d == '1') s += 'y';
        else if (d == '2') s += 'z';
        else if (d == '0') s += 'a';
    }
    return s;
}

u32 StressRow(const std::string& pattern)
{
    u32 nBest = 4, nScore = 0;  // "y" when nothing fits
    bool bFound = false;
    for (u32 r = 0; r < 64; r++) {
        const std::string row = StressPatternTable[r].szPattern;
        // An exact match wins at once, even after a near one was noted.
        if (row == pattern) return r;
        if (row.size() != pattern.size()) continue;
        u32 score = 1;
        // One point per place that agrees, on top of 1: "yaz" against a row "yaa" scores 3. Only
        // rows of the same length compete, and on a tie the earlier row stays because a later one
        // must score higher.
        for (size_t i = 0; i < row.size(); i++) score += row[i] == pattern[i];
        if (!bFound || score > nScore) {
            nBest = r, nScore = score, bFound = true;
        }
    }
    return nBest;
}

u32 PosSetOf(const std::vector<std::string>& penn)
{
    std::vector<u32> tags;
    for (std::string t : penn) {
        // These Penn tags are folded into their base tag, so "VB" and "VBP" together count once.
        if (t == "VBP") t = "VB";
        else if (t == "PRP$") t = "PRP";
        else if (t == "WP$") t = "WP";
        const u32 id = PosTag_FromName(("SM_E_" + t).c_str());
        // Names PosTag_FromName gives 0 for are dropped. The place of a tag in this list is its
        // rank below, so the caller's order matters.
        if (id != 0 && std::find(tags.begin(), tags.end(), id) == tags.end()) tags.push_back(id);
    }
    // Set 1 is the answer when no tag is known, and also at the end when no set fits. Set 0 is not
    // tried, which leaves 0 free to mean that nothing was found.
    if (tags.empty()) return 1;
    u32 nBest = 0;
    size_t nBestSize = 0, nBestRank = 0;
    for (u32 s = 1; s < kPosSetCount; s++) {
        const PosSet& set = PosSets[s];
        size_t nRank = 0;
        bool bSubset = true;
        for (u32 i = 0; i < set.nTags && bSubset; i++) {
            const auto it = std::find(tags.begin(), tags.end(), set.aTags[i]);
            bSubset = it != tags.end();
            // Adds up the ranks of the set's tags. For a missing tag the sum is meaningless, but
            // the set is then skipped.
            nRank += static_cast<size_t>(it - tags.begin());
        }
        if (!bSubset) continue;
        if (set.nTags == tags.size()) return s;
        // The largest set contained in the tags wins, then the one with the lowest rank sum. With
        // tags NN, VB, JJ, a set of NN and VB (0 + 1) beats one of VB and JJ (1 + 2).
        if (set.nTags > nBestSize || (set.nTags == nBestSize && nRank < nBestRank)) {
            nBest = s, nBestSize = set.nTags, nBestRank = nRank;
        }
    }
    return nBest != 0 ? nBest : 1;
}

EnglishData ReadEnglishData(const std::string& dir)
{
    EnglishData d;
    d.phones = ReadPhoneTable(dir + "/phones.txt");
    d.cmu = ReadCmu(dir + "/cmudict.txt");
    // Joined words stay in their own list, so d.cmu holds only words of a-z, which the
    // letter-indexed tables in TrainCeLts need.
    d.joined = ReadCmu(dir + "/cmujoined.txt", true);
    d.brill = ReadBrill(dir + "/brill.txt");
    d.shortWords = ReadWordList(dir + "/short.txt");
    d.commandVerbs = ReadCommandVerbs(dir + "/commandverbs.txt", d.cmu);
    d.capitalWords = ReadWordList(dir + "/capitals.txt");
    return d;
}

}  // namespace engen
