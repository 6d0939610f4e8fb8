/*
 * Builds the machine and intro for a run and adds an optional module and sound trace. Prepare
 * loads the module first, then creates the trace's pending output, opens the trace on its writing
 * path and attaches it. FinishTrace closes the trace and hands the pending output to the caller.
 */
#include "host/run_extras.h"

#include <cstdio>
#include <iostream>

#include "state/intro.h"

namespace host {

namespace {

pc::PcConfig ConfigFor(const MachineSetup& setup, RunMachine::Console console, std::ostream& kept) {
  pc::PcConfig config;
  config.sound_card = setup.sound_card;
  config.cpu = setup.cpu;
  config.wait_for_retrace = setup.wait_for_retrace;
  // With kKept the console is given the caller's stream, which is console_text, the buffer
  // PassOnConsoleText empties; otherwise PcConfig's own default console stays.
  if (console == RunMachine::Console::kKept) config.console = pc::Console(kept, false);
  return config;
}

}  // namespace

RunMachine::RunMachine(const MachineSetup& setup, Console console)
    : machine(ConfigFor(setup, console, console_text)), intro(machine) {}

void RunMachine::PassOnConsoleText() {
  const std::string text = console_text.str();
  // Emptied before the check below, so text made only of line breaks is dropped instead of being
  // printed with the next batch.
  console_text.str({});
  if (text.find_first_not_of("\r\n") == std::string::npos) return;
  std::cout << text << std::flush;
}

bool RunMachine::Prepare(const std::string& module_path, const std::string& trace_path,
                         std::string& error) {
  if (!module_path.empty()) {
    std::vector<std::string> warnings;
    extras.module = LoadModuleFile(module_path, warnings, error);
    for (const std::string& w : warnings) std::fprintf(stderr, "quellorbinade: %s\n", w.c_str());
    if (!extras.module) return false;
    UseModule(intro, *extras.module);
  }
  if (!trace_path.empty()) {
    extras.trace_output = PendingOutput(trace_path);
    if (!extras.trace_output.Create(error)) return false;
    if (!extras.trace.Open(extras.trace_output.writing_path(), error)) {
      error = extras.trace_output.Named(error);
      extras.trace_output.Abandon();
      return false;
    }
    extras.trace.Attach(machine, intro);
  }
  return true;
}

bool RunMachine::FinishTrace(PendingOutput& trace_output, std::string& error) {
  if (!extras.trace.Close(error)) {
    error = extras.trace_output.Named(error);
    extras.trace_output.Abandon();
    return false;
  }
  // Reached only after a successful Close; on failure the caller's trace_output is left as it was.
  trace_output = std::move(extras.trace_output);
  return true;
}

}  // namespace host
