/*
 * Scans the display into a pooled buffer only when its write count has moved; otherwise the
 * previous picture is handed out again.
 */
#include "host/run/refresh_pictures.h"

namespace host {

std::shared_ptr<const pc::Picture> RefreshPictures::Scan(const pc::Pc& pc) {
  if (!Changed(pc)) return last_;
  std::shared_ptr<pc::Picture> picture;
  for (const std::shared_ptr<pc::Picture>& p : pool_) {
    // A count of 1 is the pool's own reference, so no holder sees its picture overwritten.
    if (p.use_count() == 1 && p != last_) {
      picture = p;
      break;
    }
  }
  if (!picture) {
    picture = std::make_shared<pc::Picture>();
    pool_.push_back(picture);
  }
  pc::Scanout(pc, *picture);
  last_ = picture;
  last_writes_ = pc.DisplayWrites();
  return last_;
}

}  // namespace host
