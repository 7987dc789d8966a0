/*
 * Passes the command-line words after the program name on and returns the status.
 */
#include "tools/speechnoise/speechnoise.h"

#include <iostream>

int main(int argc, char** argv)
{
    return speechnoise::RunSpeechNoise(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
