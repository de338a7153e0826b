// The document reader's helper program: reads one document per run, so that the program
// can end a reading that hangs by ending this process. Started by the program only.

#include "Indexing/ReaderHelper.h"
#include "Platform/Linux/ThreadPriority.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // As nice as the program's own utility work.
    tarvello::platform::lowerCurrentThreadPriority(4);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tarvello::ReaderHelper::serve(arguments, std::cout);
}
