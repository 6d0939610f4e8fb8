#pragma once
// The pictures of the display's refreshes as the host takes them: a scanout
// at the refresh's moment, made only when something that shows has been
// written since the last one (a raytraced frame spans many refreshes of one
// picture). Pictures are shared and their buffers reused once nobody holds
// them.
#include <memory>
#include <vector>

#include "pc/pc.h"
#include "pc/vga_scanout.h"

namespace host {

class RefreshPictures {
 public:
  // The picture the monitor shows from now on.
  std::shared_ptr<const pc::Picture> Scan(const pc::Pc& pc);
  // The machine was put back to a state: the next Scan scans.
  void Forget() { last_.reset(); }
  // True when Scan would give a new picture.
  bool Changed(const pc::Pc& pc) const { return !last_ || pc.DisplayWrites() != last_writes_; }

 private:
  std::vector<std::shared_ptr<pc::Picture>> pool_;
  std::shared_ptr<pc::Picture> last_;
  uint64_t last_writes_ = 0;
};

}  // namespace host
