/*
 * Chooses the output kind and container by comparing a path's ending with a small table, after
 * testing for a trailing slash. When nothing matches, target is left as it was.
 */
#include "host/run/render_target.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace host {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // A shorter text would make the subtraction below point before its beginning.
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    // tolower needs an unsigned char value; a plain char may be negative.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

struct Ending {
  std::string_view suffix;
  RenderTarget target;
};

constexpr std::array<Ending, 5> kEndings = {{
    {".mp4", {OutputKind::kVideo, VideoContainer::kMp4}},
    {".mkv", {OutputKind::kVideo, VideoContainer::kMkv}},
    {".webm", {OutputKind::kVideo, VideoContainer::kWebm}},
    {".png", {OutputKind::kStill, VideoContainer::kMp4}},
    {".wav", {OutputKind::kWav, VideoContainer::kMp4}},
}};

}  // namespace

bool ClassifyRenderPath(std::string_view path, RenderTarget& target) {
  if (!path.empty() && path.back() == '/') {
    target = {OutputKind::kFrameDirectory, VideoContainer::kMp4};
    return true;
  }
  // "clip.MP4" matches, as index 8 - 4 - 1 = 3 holds 'p'; "out/.mp4" has the slash there and is
  // refused.
  for (const Ending& ending : kEndings) {
    // A bare ".mp4" names no file.
    if (path.size() > ending.suffix.size() && EndsWithNoCase(path, ending.suffix) &&
        path[path.size() - ending.suffix.size() - 1] != '/') {
      target = ending.target;
      return true;
    }
  }
  return false;
}

}  // namespace host
