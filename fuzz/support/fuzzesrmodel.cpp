/*
 * Trains a recogniser model from fixed sample recordings and writes it to the scratch directory
 * for the process to share. The model directory is built on the sample items, which are copied and
 * read on first use. Both results sit in function-local statics, so later calls return the same
 * objects without repeating the work.
 */
#include "support/fuzzesrmodel.h"

#include "support/fuzzbuild.h"
#include "support/fuzzscratch.h"
#include "tools/common/wavreader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

struct Sample {
    const char* szFile;
    std::vector<std::string> units;
};

// What the sample recordings say (examples/esrrec, rendered by
// tools/synthwav.py with these units).
const Sample kSamples[] = {
    {"lmh.wav", {"lo", "mid", "hi"}},
    {"ml_sh.wav", {"mid", "lo", "hiss", "hi"}},
    {"other.wav", {"hi", "hiss", "mid"}},
};

// The sample's word list (examples/esrrec/words.tsv).
const std::vector<esrtrain::Word> kWords = {
    {u"LM", {"lo", "mid"}}, {u"LH", {"lo", "hi"}},     {u"LMH", {"lo", "mid", "hi"}},
    {u"ML", {"mid", "lo"}}, {u"SH", {"hiss", "hi"}}, {u"SL", {"hiss", "lo"}},
};

[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "fuzz: the recogniser's model cannot be made: %s\n", why.c_str());
    std::abort();
}

} // namespace

const std::vector<esrtrain::TrainItem>& FuzzEsrSampleItems()
{
    static const std::vector<esrtrain::TrainItem> items = [] {
        std::vector<esrtrain::TrainItem> v;
        for (const Sample& s : kSamples) {
            // ReadWav opens the copy in the scratch directory, so the copying has to come first.
            FuzzCopySample(std::string("examples/esrrec/") + s.szFile, s.szFile);
            const esrfeat::WavSamples wav = esrfeat::ReadWav(FuzzScratchDir() + "/" + s.szFile);
            // The item gets its own vector of samples, since wav ends with each pass of the loop.
            v.push_back({s.szFile, std::vector<i16>(wav.pData, wav.pData + wav.nSamples), s.units});
        }
        return v;
    }();
    return items;
}

const std::string& FuzzEsrModelDir()
{
    static const std::string dir = [] {
        const std::string path = FuzzScratchDir() + "/esrmodel";
        std::filesystem::create_directories(path);
        esrtrain::Model model;
        esrtrain::TrainReport report;
        std::string why;
        // die does not return, so the path is stored only after both training and writing have
        // succeeded.
        if (!esrtrain::TrainModel(FuzzEsrSampleItems(), esrtrain::TrainOptions{}, &model, &report, &why)) die(why);
        std::vector<std::string> written;
        if (!esrtrain::WriteOutputs(model, kWords, "cmds", path, &written, &why)) die(why);
        return path;
    }();
    return dir;
}
