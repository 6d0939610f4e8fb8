#include "host/offline/ending_signals.h"

#include <initializer_list>

namespace host {
namespace {

volatile std::sig_atomic_t ending_signal = 0;

void OnEndingSignal(int number) {
  if (ending_signal == 0) ending_signal = number;
}

}  // namespace

void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: waits end early and look at the flag
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(number, &action, nullptr);
}

const volatile std::sig_atomic_t* EndingSignal() {
  return &ending_signal;
}

}  // namespace host
