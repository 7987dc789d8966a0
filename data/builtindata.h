#pragma once
// The build tool's built-in data, generated at build time from data/ and
// linked into the program: the data resource of type "RES_TEXT", id 119 (a
// KoResV4 container in the tool's layout holding the lexicon builder's
// identifier block) and the text front end's image served to the engine as
// "grm.vrf" (a "Corvane File" header and an engine-layout KoResV4
// container).

// Registers both with platform::RegisterBuiltinResources. Call once at start-up.
void RegisterBuiltinData();
