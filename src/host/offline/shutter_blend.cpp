/*
 * Blends timed pictures into frames of fixed length. A wrapper sink times each incoming picture by
 * its refresh number and saves its sound; the blender queues pictures until one reaches the end of
 * the current frame, then mixes that frame and hands it to a callback, which passes it on with the
 * saved sound. A false from the callback travels back to the caller. Flushing comes last, since it
 * emits the frame still open and empties the queue.
 */
#include "host/offline/shutter_blend.h"

#include <algorithm>
#include <array>
#include <string>

#include "host/offline/frame_clock.h"

namespace host {
namespace {

constexpr uint32_t kWeightOne = 65536;  // a whole frame's weight
constexpr uint32_t kMaxSquare = 255 * 255;
// Weighted sums of squares stay within 32 bits.
static_assert(uint64_t{kWeightOne} * kMaxSquare + kWeightOne / 2 <= UINT32_MAX);

// The largest entry, 255 * 255 = 65025, still fits 16 bits.
constexpr std::array<uint16_t, 256> kSquares = [] {
  std::array<uint16_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[static_cast<size_t>(v)] = static_cast<uint16_t>(v * v);
  return t;
}();

// Mean square -> the nearest 8-bit value, in integers: r is the largest value
// with r * r <= m, and m lies above (r + 1/2)^2 = r * r + r + 1/4 exactly
// when m > r * r + r.
const std::vector<uint8_t>& RootTable() {
  // Built once, on first use. For m = 6, r is 2 and 6 is not above 2 * 2 + 2, so the entry is 2;
  // for m = 7 it is 3.
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(kMaxSquare + 1);
    uint32_t r = 0;
    for (uint32_t m = 0; m <= kMaxSquare; ++m) {
      while ((r + 1) * (r + 1) <= m) ++r;
      t[m] = static_cast<uint8_t>(m > r * r + r ? r + 1 : r);
    }
    return t;
  }();
  return table;
}

class ShutterSink final : public FrameSink {
 public:
  ShutterSink(std::unique_ptr<FrameSink> frames, uint32_t fps)
      : frames_(std::move(frames)), blend_(fps) {}

  bool WantsPictures() const override { return frames_->WantsPictures(); }
  bool Begin(uint32_t audio_rate_hz, std::string& error) override {
    return frames_->Begin(audio_rate_hz, error);
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio,
             std::string& error) override {
    // A refresh may complete no frame, so its sound waits here for the next one emitted.
    audio_.insert(audio_.end(), audio.begin(), audio.end());
    const uint64_t start = pc::RefreshClock::At(refreshes_);
    const uint64_t end = pc::RefreshClock::At(++refreshes_);
    return blend_.Add(picture, start, end, Emit(error));
  }
  bool Finish(std::string& error) override {
    // A failed flush never reaches the inner sink's Finish, so the inner sink is abandoned here.
    if (!blend_.Flush(Emit(error))) {
      frames_->Abandon();
      return false;
    }
    return frames_->Finish(error);
  }
  void Abandon() override { frames_->Abandon(); }

 private:
  // The callback keeps references to this sink and to error, so it must not outlive the call it is
  // made for.
  ShutterBlend::Emit Emit(std::string& error) {
    return [this, &error](const pc::Picture& frame) {
      const bool ok = frames_->Frame(frame, audio_, error);
      audio_.clear();
      return ok;
    };
  }

  std::unique_ptr<FrameSink> frames_;
  ShutterBlend blend_;
  uint64_t refreshes_ = 0;
  std::vector<int16_t> audio_;  // since the last frame
};

}  // namespace

ShutterBlend::ShutterBlend(uint32_t fps) : fps_(fps) {}

bool ShutterBlend::Add(const pc::Picture& picture, uint64_t start, uint64_t end, const Emit& emit) {
  Shown shown{nullptr, start, end};
  if (spare_.empty()) {
    shown.picture = std::make_unique<pc::Picture>(picture);
  } else {
    shown.picture = std::move(spare_.back());
    spare_.pop_back();
    *shown.picture = picture;
  }
  shown_.push_back(std::move(shown));
  // One picture can complete several frames when fps is above the refresh rate, or none when it
  // ends inside the current frame.
  while (end >= FrameStartClock(frame_ + 1, fps_)) {
    if (!EmitFrame(FrameStartClock(frame_, fps_), FrameStartClock(frame_ + 1, fps_), emit)) {
      return false;
    }
    ++frame_;
    // Pictures that end before the next frame are done with.
    const uint64_t next = FrameStartClock(frame_, fps_);
    // A picture that runs past the boundary stays queued, as it also counts towards the next
    // frame.
    while (!shown_.empty() && shown_.front().end <= next) {
      spare_.push_back(std::move(shown_.front().picture));
      shown_.erase(shown_.begin());
    }
  }
  return true;
}

bool ShutterBlend::Flush(const Emit& emit) {
  const uint64_t start = FrameStartClock(frame_, fps_);
  if (shown_.empty() || shown_.back().end <= start) return true;
  // Ending at the last picture rather than the frame's end makes the weights add up to a whole
  // over the covered part.
  const bool ok = EmitFrame(start, shown_.back().end, emit);
  ++frame_;
  for (Shown& s : shown_) spare_.push_back(std::move(s.picture));
  shown_.clear();
  return ok;
}

bool ShutterBlend::EmitFrame(uint64_t frame_start, uint64_t frame_end, const Emit& emit) {
  // Each picture's share of the time covered, in 1/65536, the rounding
  // remainder going to the largest share.
  std::vector<const pc::Picture*> pictures;
  std::vector<uint32_t> weights;
  uint64_t covered = 0;
  for (const Shown& s : shown_) {
    const uint64_t from = std::max(s.start, frame_start), to = std::min(s.end, frame_end);
    if (to <= from) continue;
    pictures.push_back(s.picture.get());
    weights.push_back(static_cast<uint32_t>(to - from));  // below a second's clocks
    covered += to - from;
  }
  // Past this point covered is above zero and front() is valid.
  if (pictures.empty()) return true;
  uint32_t total = 0;
  size_t largest = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] > weights[largest]) largest = i;
  }
  for (uint32_t& w : weights) {
    w = static_cast<uint32_t>(uint64_t{w} * kWeightOne / covered);
    total += w;
  }
  // The divisions round down, so total cannot exceed kWeightOne. Three equal shares get 21845
  // each, and the first is raised to 21846.
  weights[largest] += kWeightOne - total;

  // A lone picture also passes, since the range to compare is then empty.
  const bool all_same =
      std::all_of(pictures.begin() + 1, pictures.end(),
                  [&](const pc::Picture* p) { return p->rgb == pictures.front()->rgb; });
  if (all_same) return emit(*pictures.front());
  const std::vector<uint8_t>& root = RootTable();
  for (size_t b = 0; b < frame_picture_.rgb.size(); ++b) {
    // Starting at half a unit rounds the shift to nearest. Values 0 and 255 at equal weights give
    // a mean square of 32513 and so 180, not 128.
    uint32_t sum = kWeightOne / 2;
    for (size_t i = 0; i < pictures.size(); ++i) sum += weights[i] * kSquares[pictures[i]->rgb[b]];
    frame_picture_.rgb[b] = root[sum >> 16];
  }
  // The next blend overwrites this picture, so the callback must use or copy it before returning.
  return emit(frame_picture_);
}

std::unique_ptr<FrameSink> MakeShutterSink(std::unique_ptr<FrameSink> frames, uint32_t fps) {
  return std::make_unique<ShutterSink>(std::move(frames), fps);
}

}  // namespace host
