/*
 * Estimates the bytes the process may still allocate and turns such a figure into a worker count.
 * The estimate is the minimum of four readings: system memory, control group, address space and
 * data segment. A reading that is missing or sets no bound comes back as kUnknown, the largest
 * uint64_t, so it drops out of the minimum by itself.
 */
#include "host/output/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace host {
namespace {

constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

// A "Name:   N kB" line of a /proc status file, in bytes.
uint64_t ProcField(const char* file, const std::string& name) {
  // The colon is part of the match, so a longer field name with the same beginning is not taken.
  // "VmSize:  100 kB" gives 100 * 1024 = 102400.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(name + ":")) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    uint64_t kib = 0;
    if (fields >> kib) return kib * 1024;
  }
  return kUnknown;
}

uint64_t ReadNumber(const std::string& path) {
  std::ifstream in(path);
  uint64_t value = 0;
  if (in >> value) return value;
  return kUnknown;  // missing, or "max"
}

// What the control group (version 2) this process is in may still take.
uint64_t ControlGroupRoom() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("0::")) continue;
    // The line "0::/a/b" leads to /sys/fs/cgroup/a/b, since substr(3) keeps the slash.
    const std::string dir = "/sys/fs/cgroup" + line.substr(3);
    const uint64_t limit = ReadNumber(dir + "/memory.max");
    const uint64_t used = ReadNumber(dir + "/memory.current");
    if (limit == kUnknown || used == kUnknown) return kUnknown;
    return limit > used ? limit - used : 0;
  }
  return kUnknown;
}

// What a resource limit leaves beyond what the process uses of it.
uint64_t LimitRoom(int resource, const char* used_field) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnknown;
  const uint64_t used = ProcField("/proc/self/status", used_field);
  if (used == kUnknown) return kUnknown;
  // The subtraction is unsigned: without the comparison, use above the limit would wrap to a huge
  // room.
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

uint64_t AvailableMemoryBytes() {
  return std::min({ProcField("/proc/meminfo", "MemAvailable"), ControlGroupRoom(),
                   LimitRoom(RLIMIT_AS, "VmSize"), LimitRoom(RLIMIT_DATA, "VmData")});
}

int WorkersThatFit(int requested, uint64_t per_worker_bytes, uint64_t fixed_bytes,
                   uint64_t available_bytes) {
  if (requested <= 1) return 1;
  if (available_bytes <= fixed_bytes || per_worker_bytes == 0) {
    return available_bytes <= fixed_bytes ? 1 : requested;
  }
  // With 1000 bytes available, 200 fixed and 300 per worker, 800 / 300 gives 2 workers. The clamp
  // runs in 64 bits before the cast, so even kUnknown as available_bytes yields just requested.
  const uint64_t fit = (available_bytes - fixed_bytes) / per_worker_bytes;
  return static_cast<int>(std::clamp<uint64_t>(fit, 1, static_cast<uint64_t>(requested)));
}

}  // namespace host
