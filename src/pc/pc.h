#pragma once
// The emulated PC: the devices the program talks to, the interrupt vector
// table with the processor's interrupt flag, DOS's console, heap and program
// end, and the BIOS video service. One Pc is one machine; a test builds a
// fresh one.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "pc/audio_out.h"
#include "pc/console.h"
#include "pc/cpu.h"
#include "pc/cpu_frame.h"
#include "pc/cpu_model.h"
#include "pc/fpu.h"
#include "pc/gus.h"
#include "pc/heap.h"
#include "pc/keyboard_controller.h"
#include "pc/machine_clock.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/program_exit.h"
#include "pc/vga_memory.h"
#include "pc/vga_registers.h"

namespace pc {

class StateWriter;
class StateReader;
class VectorCatalog;

struct PcConfig {
  bool sound_card = true;       // false: the chip stays off the bus (--mute)
  uint16_t sound_base = 0x220;  // the chip's base port
  HeapConfig heap;
  Console console;  // standard output unless a test gives a stream
  const CpuModel* cpu = &DefaultCpuModel();
  // Each pass of the main loop ends by waiting for the next refresh.
  bool wait_for_retrace = false;
};

// Services the host supplies to a running program.
struct HostHooks {
  // Called by the program once per pass of its main loop, after its work
  // (and the wait for the retrace, when the machine is set up so).
  std::function<void(class Pc&)> end_of_frame;
  // Called once when the program's start-up is complete, just before its
  // main loop begins (the offline renderer seeks here).
  std::function<void(class Pc&)> after_startup;
  // At the moment refresh `index` begins (machine time `time`): the picture
  // the monitor shows until the next one is Scanout(pc) now.
  std::function<void(const class Pc&, uint64_t index, uint64_t time)> refresh;
  // At the moment the host's alarm was set for (MachineClock::SetAlarm).
  std::function<void(class Pc&)> alarm;
};

class Pc {
 public:
  static constexpr uint8_t kVideoBiosVector = 0x10;

  explicit Pc(PcConfig config = {});
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Port I/O (IN/OUT).
  uint8_t In8(uint16_t port) { return bus.In8(port); }
  void Out8(uint16_t port, uint8_t value) { bus.Out8(port, value); }
  uint16_t In16(uint16_t port) { return bus.In16(port); }
  void Out16(uint16_t port, uint16_t value) { bus.Out16(port, value); }

  // Interrupt vectors (DOS get/set vector) and INT n.
  InterruptVector GetVector(uint8_t n) const { return vectors_[n]; }
  void SetVector(uint8_t n, InterruptVector v) { vectors_[n] = v; }
  // Runs vector n as an interrupt: flags pushed, interrupts off in the
  // handler, the flag restored on return. An empty vector returns at once.
  void Interrupt(uint8_t n, CpuFrame& frame);
  void Interrupt(uint8_t n);

  // CLI / STI. Hardware requests made while interrupts are off wait, and are
  // served when they are turned back on.
  void DisableInterrupts() { interrupt_flag_ = false; }
  void EnableInterrupts();
  bool InterruptsEnabled() const { return interrupt_flag_; }
  // A device asks for IRQ irq (0..7, vectors 8..15).
  void RequestIrq(uint8_t irq);
  // Serves every request that can be served now.
  void ServePendingIrqs();

  // Host side of the keyboard: a scan code byte arrives from the keyboard.
  void PressKeyByte(uint8_t code);

  // DOS services.
  [[noreturn]] void Exit(int code);
  [[noreturn]] void RuntimeError(int code, std::string_view message);
  // Takes memory from the heap; exhaustion is the runtime's heap overflow.
  uint8_t* Allocate(uint32_t size);
  // The runtime's start-up processing: it keeps the INT 0 vector and puts it
  // back on every exit (normal or fatal).
  void StartRuntime();

  // The main loop's pass is over: waits for the retrace if the machine is set
  // up so, then HostHooks::end_of_frame.
  void EndOfFrame();
  // Machine time in PIT clocks: the processor's.
  uint64_t Now() const { return cpu.Now(); }
  // Counts the writes that can change the picture (video memory, VGA
  // registers): equal counts, equal scanouts.
  uint64_t DisplayWrites() const { return vram.Writes() + vga.Writes(); }
  // Start-up is complete (see HostHooks::after_startup).
  void StartupDone();
  bool WaitsForRetrace() const { return wait_for_retrace_; }

  // Save states. The machine's own handlers (the BIOS's and the runtime's),
  // bound to this machine, for the catalogue the vectors are named by.
  void AddOwnHandlers(VectorCatalog& catalog);
  // Every device in a fixed order, then the vectors, the interrupt flag and
  // the requests waiting, the runtime's kept vector and the counts. Hooks
  // and the chip's observer belong to the host and stay as they are; the
  // console has no state of its own (what it wrote is the host's).
  void SaveState(StateWriter& w, const VectorCatalog& catalog) const;
  void LoadState(StateReader& r, const VectorCatalog& catalog);

  Cpu cpu;
  PortBus bus;
  Pic pic;
  KeyboardController keyboard;
  VgaRegisters vga;
  VideoMemory vram{vga};
  Pit pit;
  Gus gus;
  MachineClock clock;
  AudioOut audio;
  Fpu fpu;
  Heap heap;
  Console console;
  HostHooks hooks;
  uint32_t exit_count = 0;       // how often Exit ran (tests look at it)
  uint32_t bios_tick_count = 0;  // the BIOS timer handler's time-of-day count

 private:
  void InstallBios();
  void RestoreRuntimeVectors();

  std::array<InterruptVector, 256> vectors_{};
  bool interrupt_flag_ = true;
  uint8_t pending_irqs_ = 0;
  InterruptVector runtime_divide_vector_{};
  bool runtime_started_ = false;
  bool wait_for_retrace_ = false;
};

}  // namespace pc
