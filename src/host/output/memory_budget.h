#pragma once
// How much memory a render may still take, so its workers' buffers can be
// bounded by the machine rather than by --threads alone: the memory the
// system has available, the process's control group limit, and its own
// address space and data limits, whichever leaves least.
#include <cstdint>

namespace host {

// What a render says when an allocation fails.
inline constexpr const char* kOutOfMemory =
    "out of memory (a smaller --size or fewer --threads needs less)";

// Bytes this process may still allocate (as far as the system tells);
// UINT64_MAX when nothing says.
uint64_t AvailableMemoryBytes();

// Workers whose buffers fit: of requested, as many as leave fixed_bytes and
// per_worker_bytes each within available_bytes; at least one (which then
// works alone, and a failure to allocate is reported as such).
int WorkersThatFit(int requested, uint64_t per_worker_bytes, uint64_t fixed_bytes,
                   uint64_t available_bytes);

}  // namespace host
