/*
 * Passes the arguments without the program name to RunEsrTrain, whose result becomes the exit
 * code.
 */
#include "tools/esrtrain/esrtrain.h"

#include <iostream>

int main(int argc, char** argv)
{
    return esrtrain::RunEsrTrain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
