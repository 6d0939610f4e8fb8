#include "driver/main_loop.h"

#include "driver/intro.h"
#include "driver/startup.h"

namespace q2 {

// Until the frame loop lands, start-up goes straight on to the shutdown.
void RunMainLoop(Intro& intro) { Shutdown(intro); }

}  // namespace q2
