/*
 * Lets the sound run ahead of the picture by holding pictures back in a queue while their sound is
 * gathered at once. With a lead of 2 frames, the third Add emits the first picture with the sound
 * of all three; after that each Add emits one picture with the newest sound.
 */
#include "host/output/sound_lead.h"

namespace host {

size_t SoundLeadFrames(uint64_t numerator, uint64_t denominator) {
  if (denominator == 0) return 0;
  // Rounded up: at least the lead, at any rate.
  const double frames =
      kSoundLeadSeconds * static_cast<double>(numerator) / static_cast<double>(denominator);
  const auto whole = static_cast<size_t>(frames);
  // The cast cuts off the fraction, so 2.1 frames become 3 while exactly 2.0 stay 2.
  return static_cast<double>(whole) < frames ? whole + 1 : whole;
}

bool SoundLead::Add(const pc::Picture& picture, const std::vector<int16_t>& audio,
                    std::string& error) {
  // A standing picture shares the copy already held.
  if (!held_.empty() && held_.back()->rgb == picture.rgb) {
    held_.push_back(held_.back());
  } else {
    held_.push_back(std::make_shared<const pc::Picture>(picture));
  }
  sound_.insert(sound_.end(), audio.begin(), audio.end());
  if (held_.size() <= lead_frames_) return true;
  return EmitFront(error);
}

bool SoundLead::EmitFront(std::string& error) {
  // Taken out of the queue first, so the picture stays alive through emit_ after its entry is
  // popped.
  const std::shared_ptr<const pc::Picture> front = std::move(held_.front());
  held_.pop_front();
  const bool ok = emit_(*front, sound_, error);
  sound_.clear();
  return ok;
}

bool SoundLead::Flush(std::string& error) {
  // The first picture takes whatever sound is left; the others go out with none.
  while (!held_.empty()) {
    if (!EmitFront(error)) return false;
  }
  return true;
}

}  // namespace host
