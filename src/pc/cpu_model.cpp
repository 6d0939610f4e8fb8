/*
 * Holds the fixed table of processor models and looks them up by position or by name. Each entry
 * joins a clock rate to instruction and bus costs in cycles of that clock, so a cost means a time
 * only together with its own clock_hz. The lookups hand out views, references and pointers into
 * one constant table, which stay valid for the whole run; Cpu relies on this when it keeps a
 * pointer to its model.
 */
#include "pc/cpu_model.h"

#include <array>

namespace pc {
namespace {

// Two ISA memory cycles of 0.72 us are 47.5 cycles at 33 MHz, entered as a video_write of 48.
constexpr std::string_view kSource386 =
    "Intel 386 DX and 387 DX programmer's reference timings; ISA 16-bit VGA at 8.33 MHz";
constexpr std::string_view kSource486 =
    "Intel i486 microprocessor programmer's reference timings; VL-Bus VGA at 33 MHz";
// Five clocks of the 33 MHz bus last about 0.15 us, which is the video_write of 15 at 100 MHz.
constexpr std::string_view kSourcePentium =
    "Intel Pentium processor family developer's manual timings; PCI VGA at 33 MHz";
// At 3 GHz that microsecond is the port_access of 3000 cycles.
constexpr std::string_view kSourceModern =
    "Intel 64 and IA-32 optimization reference manual latencies (scalar SSE2); legacy I/O at 1 us";

// Bus figures. Video writes: a 32-bit write is two 16-bit ISA memory cycles
// of about 0.72 us each, four or five clocks of a 33 MHz local bus, and a
// posted write on PCI or PCI Express. Port accesses: the instruction plus an
// ISA I/O cycle of about 1 us, which no faster processor shortens.
struct BusTimings {
  // Both are in processor cycles, so they grow with the clock: a video write of 5 at 33 MHz and of
  // 10 at 66 MHz both take about 0.15 us. A port access is 16 + 33 = 49 and 16 + 66 = 82.
  uint16_t video_write, port_access;
};

// The i486's own timings, shared by both clock speeds; its bus figures are
// its machine's.
constexpr InstructionTimings I486(BusTimings bus) {
  // Designated initializers must follow the declaration order of InstructionTimings, and a field
  // left out would become 0, a free instruction.
  return {.fadd = 10,
          .fmul = 16,
          .fdiv = 73,
          .fsqrt = 85,
          .fcos = 290,
          .fld = 3,
          .fst = 7,
          .fcom = 9,
          .fist = 40,
          .fild = 14,
          .alu = 1,
          .load = 1,
          .store = 1,
          .imul = 15,
          .idiv = 27,
          .branch = 2,
          .video_write = bus.video_write,
          .port_access = bus.port_access};
}

// The first entry is the default machine, so reordering changes it. clock_hz must not be 0,
// because Cpu::ClocksAt divides by it.
constexpr auto kModels = std::to_array<CpuModel>({
    {.name = "486dx-33",
     .title = "Intel 486DX, VL-Bus VGA",
     .clock_hz = 33'000'000,
     .timings = I486({.video_write = 5, .port_access = 49}),
     .source = kSource486},
    {.name = "386dx-33",
     .title = "Intel 386DX with 387DX, ISA VGA",
     .clock_hz = 33'000'000,
     .timings = {.fadd = 28,
                 .fmul = 46,
                 .fdiv = 89,
                 .fsqrt = 125,
                 .fcos = 250,
                 .fld = 20,
                 .fst = 44,
                 .fcom = 40,
                 .fist = 124,
                 .fild = 48,
                 .alu = 2,
                 .load = 4,
                 .store = 2,
                 .imul = 15,
                 .idiv = 27,
                 .branch = 6,
                 .video_write = 48,
                 .port_access = 44},
     .source = kSource386},
    {.name = "486dx2-66",
     .title = "Intel 486DX2, VL-Bus VGA",
     .clock_hz = 66'000'000,
     .timings = I486({.video_write = 10, .port_access = 82}),
     .source = kSource486},
    {.name = "pentium-100",
     .title = "Intel Pentium, PCI VGA",
     .clock_hz = 100'000'000,
     .timings = {.fadd = 3,
                 .fmul = 3,
                 .fdiv = 39,
                 .fsqrt = 70,
                 .fcos = 100,
                 .fld = 1,
                 .fst = 2,
                 .fcom = 9,
                 .fist = 22,
                 .fild = 3,
                 .alu = 1,
                 .load = 1,
                 .store = 1,
                 .imul = 10,
                 .idiv = 22,
                 .branch = 1,
                 .video_write = 15,
                 .port_access = 112},
     .source = kSourcePentium},
    {.name = "modern",
     .title = "an x86-64 core, PCI Express graphics",
     .clock_hz = 3'000'000'000,
     .timings = {.fadd = 4,
                 .fmul = 4,
                 .fdiv = 14,
                 .fsqrt = 18,
                 .fcos = 60,
                 .fld = 1,
                 .fst = 1,
                 .fcom = 3,
                 .fist = 6,
                 .fild = 4,
                 .alu = 1,
                 .load = 1,
                 .store = 1,
                 .imul = 3,
                 .idiv = 25,
                 .branch = 1,
                 .video_write = 1,
                 .port_access = 3000},
     .source = kSourceModern},
});

}  // namespace

std::span<const CpuModel> CpuModels() {
  return kModels;
}

// Relies on the table not being empty. Cpu's member initializers call this, so a processor has a
// model before SetModel.
const CpuModel& DefaultCpuModel() {
  return kModels.front();
}

// The match is exact and case-sensitive: "486dx-33" is found, "486DX-33" gives nullptr.
const CpuModel* FindCpuModel(std::string_view name) {
  for (const CpuModel& model : kModels) {
    if (model.name == name) return &model;
  }
  return nullptr;
}

}  // namespace pc
