// esrfeat: the recogniser's speech front end over a WAV file.
#include "tools/esrfeat/esrfeatcli.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return esrfeat::RunEsrFeat(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
