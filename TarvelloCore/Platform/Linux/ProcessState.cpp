#include "Platform/Linux/ProcessState.h"

#include "Support/FileIO.h"

namespace tarvello::ProcessState {

bool runs(long pid, const std::string& procRoot) {
    if (pid <= 0) return false;
    const auto stat = fileio::readRegularFileStart(procRoot + "/" + std::to_string(pid) + "/stat", 4096);
    if (!stat) return false;
    // "PID (NAME) STATE …": the name may hold spaces and ")", so the state follows its last ")".
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return false;
    const char state = (*stat)[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

} // namespace tarvello::ProcessState
