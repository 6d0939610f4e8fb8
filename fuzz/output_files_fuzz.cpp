// Fuzzes what the render does with output names and with the files the
// encoder leaves: the input is a path, a NUL, and the bytes of a finished
// video file (its first byte picks the container). Temporary names stay in
// the output's directory and short; messages naming a path stay one line
// and show it as given; the encoder is only ever given the path behind
// "file:"; the read-back of a container ends on any bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/output/container_check.h"
#include "host/output/output_file.h"
#include "host/output/video_encoding.h"
#include "host/run/render_target.h"

namespace {

bool HasControl(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

void CheckNames(const std::string& path) {
  const std::string temp = host::TemporaryNameFor(path);
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  if (temp.compare(0, directory.size(), directory) != 0) std::abort();
  const std::string name = temp.substr(directory.size());
  if (name.find('/') != std::string::npos || name.size() > 64 ||
      name.find(".part") == std::string::npos) {
    std::abort();
  }
  const std::string shown = host::ShownPath(path);
  if (HasControl(shown) || (!HasControl(path) && shown != path)) std::abort();
  const std::string line = host::OneLine("cannot write " + path + ": reason");
  if (HasControl(line)) std::abort();
  const host::PendingOutput output(path);
  if (HasControl(output.Named("cannot write " + path + ": reason"))) std::abort();

  host::RenderTarget target;
  if (host::ClassifyRenderPath(path, target) && target.kind == host::OutputKind::kVideo) {
    host::VideoEncoding encoding;
    encoding.container = target.container;
    encoding.size = {64, 48};
    encoding.output_path = path;
    const std::vector<std::string> args = host::FfmpegArguments(encoding);
    if (args.back() != "file:" + path) std::abort();
    for (size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == path) std::abort();
    }
  }
}

void CheckContainer(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const host::VideoContainer containers[] = {host::VideoContainer::kMp4, host::VideoContainer::kMkv,
                                             host::VideoContainer::kWebm};
  const host::VideoContainer container = containers[data[0] % 3];
  const int fd = memfd_create("container", MFD_CLOEXEC);
  if (fd < 0) return;
  size_t written = 0;
  while (written < size - 1) {
    const ssize_t n = write(fd, data + 1 + written, size - 1 - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  std::string reason;
  const bool complete = host::ContainerIsComplete(fd, container, reason);
  if (complete != reason.empty() || (complete && written == 0)) std::abort();
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  size_t end = 0;
  while (end < size && data[end] != 0) ++end;
  CheckNames(std::string(text, end));
  if (end < size) CheckContainer(data + end + 1, size - end - 1);
  return 0;
}
