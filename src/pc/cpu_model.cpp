#include "pc/cpu_model.h"

#include <array>

namespace pc {
namespace {

constexpr std::string_view kSource386 =
    "Intel 386 DX and 387 DX programmer's reference timings; ISA 16-bit VGA at 8.33 MHz";
constexpr std::string_view kSource486 =
    "Intel i486 microprocessor programmer's reference timings; VL-Bus VGA at 33 MHz";
constexpr std::string_view kSourcePentium =
    "Intel Pentium processor family developer's manual timings; PCI VGA at 33 MHz";
constexpr std::string_view kSourceModern =
    "Intel 64 and IA-32 optimization reference manual latencies (scalar SSE2); legacy I/O at 1 us";

// The i486's own timings (both clock speeds) with the bus figures of its
// machine. Columns: fadd fmul fdiv fsqrt fcos fld fst fcom fist fild, alu
// load store imul idiv branch, video_write port_access.
constexpr InstructionTimings I486(uint16_t video_write, uint16_t port_access) {
  return {10, 16, 73, 85, 290, 3, 7, 9, 40, 14, 1, 1, 1, 15, 27, 2, video_write, port_access};
}

// Video writes: a 32-bit write is two 16-bit ISA memory cycles of about
// 0.72 us each, four or five clocks of a 33 MHz local bus, and a posted
// write on PCI or PCI Express. Port accesses: the instruction plus an ISA
// I/O cycle of about 1 us, which no faster processor shortens.
constexpr std::array<CpuModel, 5> kModels = {{
    {"486dx-33", "Intel 486DX, VL-Bus VGA", 33'000'000, I486(5, 49), kSource486},
    {"386dx-33",
     "Intel 386DX with 387DX, ISA VGA",
     33'000'000,
     {28, 46, 89, 125, 250, 20, 44, 40, 124, 48, 2, 4, 2, 15, 27, 6, 48, 44},
     kSource386},
    {"486dx2-66", "Intel 486DX2, VL-Bus VGA", 66'000'000, I486(10, 82), kSource486},
    {"pentium-100",
     "Intel Pentium, PCI VGA",
     100'000'000,
     {3, 3, 39, 70, 100, 1, 2, 9, 22, 3, 1, 1, 1, 10, 22, 1, 15, 112},
     kSourcePentium},
    {"modern",
     "an x86-64 core, PCI Express graphics",
     3'000'000'000,
     {4, 4, 14, 18, 60, 1, 1, 3, 6, 4, 1, 1, 1, 3, 25, 1, 1, 3000},
     kSourceModern},
}};

}  // namespace

std::span<const CpuModel> CpuModels() {
  return kModels;
}

const CpuModel& DefaultCpuModel() {
  return kModels.front();
}

const CpuModel* FindCpuModel(std::string_view name) {
  for (const CpuModel& model : kModels) {
    if (model.name == name) return &model;
  }
  return nullptr;
}

}  // namespace pc
