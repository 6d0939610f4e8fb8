#pragma once
// Signals that would end the process (Ctrl-C, a termination request, a hang-up,
// a broken pipe), caught during an offline render so that it stops at the
// next frame, removes what it wrote and exits with 128 + the signal number.
// A signal can only reach a plain flag, so this one is the process's.
#include <csignal>

namespace host {

// Installs the handlers; blocking calls then return early (EINTR) when a
// signal arrives.
void CatchEndingSignals();

// 0, or the number of the first ending signal caught.
const volatile std::sig_atomic_t* EndingSignal();

}  // namespace host
