#pragma once
// The recogniser's model as the esrrec and esrtrain targets use it: trained
// once per process by esrtrain on the three sample recordings of
// examples/esrrec (their units as the sample's README gives them) and
// written, with the sample's word list as the lexicon "cmds", into a model
// directory inside the scratch directory.

#include "tools/esrtrain/esrtrain.h"

#include <string>
#include <vector>

// The sample recordings' samples with their units, read once.
const std::vector<esrtrain::TrainItem>& FuzzEsrSampleItems();

// The model directory's path; the first call trains and writes it (and
// aborts when it cannot: a target without it would test nothing).
const std::string& FuzzEsrModelDir();
