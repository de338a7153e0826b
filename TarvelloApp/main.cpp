// The program's entry: the command-line modes first, before any window system is touched;
// otherwise the one running instance of the launcher.

#include "Localization/Localization.h"
#include "Shell/AppLaunch.h"
#include "Shell/CommandLineModes.h"
#include "Shell/ProcessServices.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Every text, the command-line modes' included, in the language the system's locale asks for.
    tarvello::l10n::setLanguage(tarvello::l10n::languageFromEnvironment());
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (auto mode = tarvello::commandline::parse(arguments)) {
        tarvello::ProcessServices services(argc, argv);
        return tarvello::commandline::run(*mode, std::cout, services);
    }
    return tarvello::launchApplication(argc, argv);
}
