#include "host/run_extras.h"

#include <cstdio>

#include "driver/intro.h"

namespace host {

bool PrepareRun(const std::string& module_path, const std::string& trace_path, pc::Pc& machine,
                q2::Intro& intro, RunExtras& extras, std::string& error) {
  if (!module_path.empty()) {
    std::vector<std::string> warnings;
    extras.module = LoadModuleFile(module_path, warnings, error);
    for (const std::string& w : warnings) std::fprintf(stderr, "quellorbinade: %s\n", w.c_str());
    if (!extras.module) return false;
    UseModule(intro, *extras.module);
  }
  if (!trace_path.empty()) {
    if (!extras.trace.Open(trace_path, error)) return false;
    extras.trace.Attach(machine, intro);
  }
  return true;
}

}  // namespace host
