#pragma once
// An S3M module read from a file at run time (--module) and converted by the
// same code and checks as the build's converter.
#include <cstdint>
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

// Module files are at most this large (any real S3M is far smaller); the
// size is checked before anything is read.
inline constexpr uint64_t kModuleFileLimit = 16u << 20;

// Reads a whole module file: only a regular file of at most
// kModuleFileLimit bytes, without ever waiting on a pipe or device. False
// with one line ("FILE: cannot read: reason").
bool ReadModuleBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Converts a module file's bytes as LoadModuleFile does (path names it in
// the messages).
std::unique_ptr<LoadedModule> ConvertModuleBytes(const std::string& path,
                                                 const std::vector<uint8_t>& file,
                                                 std::vector<std::string>& warnings,
                                                 std::string& error);

// Reads and converts path. On failure returns null and sets error to one
// line ("FILE: what is wrong"); warnings get one line each ("FILE: warning: ...").
std::unique_ptr<LoadedModule> LoadModuleFile(const std::string& path,
                                             std::vector<std::string>& warnings,
                                             std::string& error);

// Makes the program play module in place of the embedded song; module must
// outlive the run.
void UseModule(q2::Intro& intro, const LoadedModule& module);

}  // namespace host
