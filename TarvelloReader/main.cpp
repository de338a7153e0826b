// The document reader's helper program: reads one document per run, so that the program
// can end a reading that hangs by ending this process. Started by the program only.

#include "Indexing/ReaderHelper.h"
#include "Platform/Linux/HelperLimits.h"
#include "Platform/Linux/ThreadPriority.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Far beyond any reading the program waits for; a backstop should the program be gone.
constexpr int cpuSecondsAtMost = 120;

} // namespace

int main(int argc, char** argv) {
    // A program killed while this reads (and so unable to stop it) takes this along.
    tarvello::platform::bindToParent(cpuSecondsAtMost);
    // As nice as the program's own utility work.
    tarvello::platform::lowerCurrentThreadPriority(4);
    // The time the program gives a reading counts from here.
    tarvello::platform::announceStarted();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int code = tarvello::ReaderHelper::serve(arguments, std::cout);
    std::cout.flush();
    // The reading is over once its text is out, and its time is counted until this process
    // has ended: nothing the exit would do (destructors, a checked build's leak scan) is
    // worth it. (The readers' leaks are looked for where they run in the test programs.)
    std::_Exit(code);
}
