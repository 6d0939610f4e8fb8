/*
 * Turns a file's bytes into a heap-allocated module and points the intro's music state at it; a
 * failure gives null and an error that starts with the path.
 */
#include "host/module_file.h"

#include <fstream>
#include <iterator>

#include "music/s3m_convert.h"
#include "state/intro.h"

namespace host {

std::unique_ptr<LoadedModule> LoadModuleFile(const std::string& path,
                                             std::vector<std::string>& warnings,
                                             std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the file";
    return nullptr;
  }
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  q2::S3mConversion result = q2::ConvertS3m(file.data(), file.size());
  // Passed on before the result is checked, so a failed conversion still reports its warnings.
  for (const std::string& w : result.warnings) warnings.push_back(path + ": warning: " + w);
  if (!result.ok) {
    error = path + ": " + result.error;
    return nullptr;
  }
  auto module = std::make_unique<LoadedModule>();
  module->data = std::move(result.image);
  // Taken after the move, so the view refers to the data where it stays.
  module->image = module->data.View();
  return module;
}

void UseModule(q2::Intro& intro, const LoadedModule& module) {
  intro.music.Module = &module.image;
}

}  // namespace host
