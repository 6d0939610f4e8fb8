#pragma once
// An S3M module read from a file at run time (--module) and converted by the
// same code and checks as the build's converter.
#include <memory>
#include <string>
#include <vector>

#include "state/module_image.h"

namespace q2 {
struct Intro;
}

namespace host {

struct LoadedModule {
  q2::ModuleImageData data;
  q2::ModuleImage image;  // views data; the object stays where it was made
};

// Reads and converts path. On failure returns null and sets error to one
// line ("FILE: what is wrong"); warnings get one line each ("FILE: warning: ...").
std::unique_ptr<LoadedModule> LoadModuleFile(const std::string& path,
                                             std::vector<std::string>& warnings,
                                             std::string& error);

// Makes the program play module in place of the embedded song; module must
// outlive the run.
void UseModule(q2::Intro& intro, const LoadedModule& module);

}  // namespace host
