#pragma once
// The ordinary start of the program: one QApplication, one running instance per user, the
// application delegate and its launch sequence, then the event loop until "Quit Tarvello"
// or a termination signal. Returns the exit status.

namespace tarvello {

int launchApplication(int& argc, char** argv);

} // namespace tarvello
