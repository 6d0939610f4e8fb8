/*
 * Checks how ClassifyRenderPath sorts an output path by its ending alone: the last extension
 * counts in either case, a trailing slash means a directory of frames, and a bare extension with
 * no name before it is refused.
 */
#include "host/run/render_target.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(RenderTarget, PathEndingPicksTheOutput) {
  const struct {
    const char* path;
    bool ok;
    OutputKind kind;
    VideoContainer container;
  } cases[] = {
      {"intro.mp4", true, OutputKind::kVideo, VideoContainer::kMp4},
      {"a/b/INTRO.MKV", true, OutputKind::kVideo, VideoContainer::kMkv},
      {"x.webm", true, OutputKind::kVideo, VideoContainer::kWebm},
      {"frames/", true, OutputKind::kFrameDirectory, VideoContainer::kMp4},
      {"/", true, OutputKind::kFrameDirectory, VideoContainer::kMp4},
      {"still.Png", true, OutputKind::kStill, VideoContainer::kMp4},
      {"song.wav", true, OutputKind::kWav, VideoContainer::kMp4},
      {"-rf.mp4", true, OutputKind::kVideo, VideoContainer::kMp4},
      {"frames", false, {}, {}},
      {"intro.mp4.txt", false, {}, {}},
      {".wav", false, {}, {}},
      {"dir/.png", false, {}, {}},
      {"", false, {}, {}},
  };
  for (const auto& c : cases) {
    RenderTarget target;
    ASSERT_EQ(ClassifyRenderPath(c.path, target), c.ok) << c.path;
    // A refused path is checked for its result only, so the empty kind and container in those rows
    // are never compared.
    if (!c.ok) continue;
    EXPECT_EQ(target.kind, c.kind) << c.path;
    // The container matters for video alone; kMp4 in the still, sound and directory rows just
    // fills the column.
    if (c.kind == OutputKind::kVideo) {
      EXPECT_EQ(target.container, c.container) << c.path;
    }
  }
}

}  // namespace
}  // namespace host
