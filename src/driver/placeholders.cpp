// Empty stand-ins until the table builder and the main loop land.
#include "driver/intro.h"
#include "driver/main_loop.h"
#include "driver/tables.h"

namespace q2 {

void BuildTables(Intro&) {}

}  // namespace q2
