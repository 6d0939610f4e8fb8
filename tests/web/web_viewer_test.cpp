// The viewer's entry points as the page calls them: the song as the run
// plays it, the scene marks by index (any index), and the seek between steps.
#include "web/web_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run/scene_marks.h"
#include "host/run/scene_time.h"
#include "music/module_loader.h"

namespace {

void Start(Page& page, const std::vector<std::string>& args) {
  std::string error;
  ASSERT_TRUE(page.session.Start(args, error)) << error;
  ASSERT_FALSE(page.session.Ended());
}

TEST(WebViewer, SongIsTheOneTheRunPlays) {
  Page before;  // no run yet: nothing to tell, nothing to seek
  EXPECT_EQ(q2_song_patterns(&before), 0);
  EXPECT_EQ(q2_seconds_per_pattern(&before), 0);
  EXPECT_EQ(q2_debug_mode(&before), 0);
  EXPECT_EQ(q2_latest_number(&before), -1);
  q2_seek(&before, 3);

  Page page;
  Start(page, {});
  EXPECT_EQ(q2_song_patterns(&page), q2::SongLengthOf(q2::EmbeddedModule()));
  EXPECT_EQ(q2_seconds_per_pattern(&page),
            host::SecondsPerPattern(page.session.Core()->intro().music));
  EXPECT_EQ(q2_debug_mode(&page), 0);
  Page debug;
  Start(debug, {"-debug"});
  EXPECT_EQ(q2_debug_mode(&debug), 1);
}

TEST(WebViewer, SceneMarksAnswerEveryIndex) {
  const auto& marks = host::SceneMarks();
  ASSERT_EQ(q2_scene_mark_count(), static_cast<int>(marks.size()));
  for (int i = 0; i < q2_scene_mark_count(); ++i) {
    const host::SceneMark& m = marks[static_cast<size_t>(i)];
    EXPECT_EQ(q2_scene_mark_start(i), m.start);
    EXPECT_EQ(q2_scene_mark_end(i), m.end);
    EXPECT_EQ(q2_scene_mark_kind(i), static_cast<int>(m.kind));
    EXPECT_EQ(std::string(q2_scene_mark_name(i)), m.name);
  }
  for (const int outside : {-1, q2_scene_mark_count(), 1 << 30}) {
    EXPECT_EQ(std::string(q2_scene_mark_name(outside)), "") << outside;
    EXPECT_EQ(q2_scene_mark_kind(outside), -1) << outside;
  }
  EXPECT_EQ(std::string(q2_scene_mark_name(q2_scene_at(6.2))), "title card");
  EXPECT_EQ(q2_scene_at(-1), -1);
}

// The pictures after a seek come to show its row: forwards, back, and back
// to the song's very start.
TEST(WebViewer, SeekShowsTheNewMomentWithinAFewPasses) {
  Page page;
  Start(page, {"--from", "1"});
  for (int i = 0; i < 3; ++i) page.session.Step();
  for (const double target : {14.0, 5.5, 0.0}) {
    q2_seek(&page, target);
    EXPECT_EQ(page.shown, nullptr) << "the page chooses its picture again";
    const double seen_before = q2_latest_number(&page);
    double shown = -1;
    for (int pass = 0; pass < 8 && !(shown >= target - 1.0 / 64 && shown < target + 0.05); ++pass) {
      page.session.Step();
      if (q2_latest_number(&page) > seen_before) shown = q2_latest_scene_time(&page);
    }
    EXPECT_GE(shown, target - 1.0 / host::kRowsPerPattern) << target;
    EXPECT_LT(shown, target + 0.05) << target;
  }
}

}  // namespace
