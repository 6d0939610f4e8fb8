#pragma once
// SDL turns Ctrl-C and a termination request into a quit event, which the
// window takes as its close. A hang-up (the terminal closed) and a broken
// pipe (its standard output read by a program that ended) would otherwise
// kill the process by default, leaving its temporary files behind; they
// end the run the same way.
namespace host {

void WatchEndSignals();
// One of them has come since WatchEndSignals.
bool EndSignalled();

}  // namespace host
