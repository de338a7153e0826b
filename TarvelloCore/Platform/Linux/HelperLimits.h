#pragma once
// Limits a helper process puts on itself at start, so that nothing it does can outlive
// the program that started it or run without end, even when that program was killed
// (SIGKILL at logout, the out-of-memory killer) and could not stop it.

namespace tarvello::platform {

// Ends the calling process with SIGKILL as soon as its parent goes (at once when it has
// gone already), and after `cpuSeconds` of processor time whatever happens. The kernel
// counts the parent gone when the thread that started the process ends, so that thread
// must wait for it (as the child-process launcher does).
void bindToParent(int cpuSeconds);

// Tells the program that started this process that its start-up is over (the loader, the
// libraries and any sanitizer have done their work), by closing the descriptor the
// child-process launcher hands over for it; nothing when there is none.
void announceStarted();

} // namespace tarvello::platform
