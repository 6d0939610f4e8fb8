/*
 * Turns a hang-up or a broken pipe into a flag that the run can poll.
 */
#include "host/live/end_signals.h"

#include <signal.h>

#include <initializer_list>

namespace host {
namespace {

// A handler can interrupt code at any point, so it only sets this flag; nothing resets it.
volatile sig_atomic_t end_signalled = 0;

void OnEndSignal(int) {
  end_signalled = 1;
}

}  // namespace

void WatchEndSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGHUP, SIGPIPE}) sigaction(number, &action, nullptr);
}

bool EndSignalled() {
  return end_signalled != 0;
}

}  // namespace host
