/*
 * Joins the processor and devices on one port bus and carries hardware requests to their handlers.
 * RequestIrq sets a waiting bit, ServePendingIrqs asks the Pic whether it may go and runs vector 8
 * + irq, and the handler's end-of-interrupt write lets equal and lower priorities in again. A
 * program ends through Exit, which restores vector 0 and then throws ProgramExit.
 */
#include "pc/pc.h"

#include "pc/refresh_clock.h"
#include "pc/state_stream.h"
#include "pc/video_bios.h"

namespace pc {
namespace {

// The BIOS's own handlers, as far as anything can notice them.
void BiosKeyboard(void* context, CpuFrame&) {
  Pc& pc = *static_cast<Pc*>(context);
  (void)pc.In8(KeyboardController::kDataPort);  // the key goes to the BIOS buffer, unread
  pc.Out8(Pic::kCommandPort, Pic::kEndOfInterrupt);
}

// IRQ 0 before a program takes it over: the BIOS counts the time of day.
void BiosTimer(void* context, CpuFrame&) {
  Pc& pc = *static_cast<Pc*>(context);
  ++pc.bios_tick_count;
  // Until this write IRQ 0 counts as in service, and CanServe would refuse all eight requests.
  pc.Out8(Pic::kCommandPort, Pic::kEndOfInterrupt);
}

void BiosDivideError(void* context, CpuFrame&) {
  // The BIOS's INT 0 before any program hooks it: DOS ends the program.
  static_cast<Pc*>(context)->RuntimeError(runtime_error::kDivisionByZero,
                                          runtime_error::kDivisionByZeroText);
}

void RuntimeDivideError(void* context, CpuFrame&) {
  static_cast<Pc*>(context)->RuntimeError(runtime_error::kDivisionByZero,
                                          runtime_error::kDivisionByZeroText);
}

}  // namespace

Pc::Pc(PcConfig config)
    : heap(config.heap), console(config.console), wait_for_retrace_(config.wait_for_retrace) {
  cpu.Attach(*this);
  cpu.SetModel(*config.cpu);
  pic.Attach(bus);
  keyboard.Attach(bus);
  vga.Attach(bus);
  pit.Attach(bus, cpu);
  if (config.sound_card) gus.Attach(bus, config.sound_base);
  InstallBios();
}

void Pc::InstallBios() {
  vectors_[0] = {&BiosDivideError, this};
  vectors_[8] = {&BiosTimer, this};
  vectors_[9] = {&BiosKeyboard, this};
  vectors_[kVideoBiosVector] = {&VideoBiosService, this};
  vga.LoadStandardMode(0x03);
}

void Pc::AddOwnHandlers(VectorCatalog& catalog) {
  // The order is the ids' order in a state: append, never reorder.
  for (const InterruptHandler handler :
       {&BiosDivideError, &BiosTimer, &BiosKeyboard, &VideoBiosService, &RuntimeDivideError}) {
    catalog.Add({handler, this});
  }
}

void Pc::Interrupt(uint8_t n, CpuFrame& frame) {
  // A copy, so a handler may replace its own vector while it runs.
  const InterruptVector v = vectors_[n];
  if (!v.handler) return;
  const bool saved_flag = interrupt_flag_;
  interrupt_flag_ = false;
  // A destructor restores the flag because a handler can also leave by exception, as the divide
  // error handlers do through Exit.
  struct Restore {
    Pc& pc;
    bool flag;
    ~Restore() { pc.interrupt_flag_ = flag; }
  } restore{*this, saved_flag};
  v.handler(v.context, frame);
}

void Pc::Interrupt(uint8_t n) {
  CpuFrame frame;
  Interrupt(n, frame);
}

void Pc::EnableInterrupts() {
  interrupt_flag_ = true;
  ServePendingIrqs();
}

// One bit per IRQ: a repeat made while the first still waits merges with it.
void Pc::RequestIrq(uint8_t irq) {
  pending_irqs_ |= static_cast<uint8_t>(1u << irq);
  ServePendingIrqs();
}

// Each pass serves the lowest-numbered request allowed and then scans again from 0, so with IRQ 0
// and 1 both waiting, vector 8 runs before vector 9. A handler that enables interrupts re-enters
// here.
void Pc::ServePendingIrqs() {
  bool served = true;
  while (interrupt_flag_ && served) {
    served = false;
    for (uint8_t irq = 0; irq < 8; ++irq) {
      const uint8_t bit = static_cast<uint8_t>(1u << irq);
      if (!(pending_irqs_ & bit) || !pic.CanServe(irq)) continue;
      // Cleared before the handler runs, so a request made during it is kept as a new one.
      pending_irqs_ = static_cast<uint8_t>(pending_irqs_ & ~bit);
      if (irq == KeyboardController::kIrq) {
        keyboard.LatchNext();
        if (keyboard.HasPending()) pending_irqs_ |= bit;  // the next byte asks again
      }
      pic.BeginService(irq);
      Interrupt(static_cast<uint8_t>(8 + irq));
      served = true;
      break;
    }
  }
}

void Pc::PressKeyByte(uint8_t code) {
  keyboard.Push(code);
  RequestIrq(KeyboardController::kIrq);
}

// Call once per run: a second call would keep the runtime's own handler as the vector to restore.
void Pc::StartRuntime() {
  runtime_divide_vector_ = vectors_[0];
  vectors_[0] = {&RuntimeDivideError, this};
  runtime_started_ = true;
}

void Pc::RestoreRuntimeVectors() {
  if (runtime_started_) vectors_[0] = runtime_divide_vector_;
  runtime_started_ = false;
}

void Pc::Exit(int code) {
  ++exit_count;
  RestoreRuntimeVectors();
  console.Flush();
  throw ProgramExit{code};
}

void Pc::RuntimeError(int code, std::string_view message) {
  console.WriteLine(message);
  Exit(code);
}

uint8_t* Pc::Allocate(uint32_t size) {
  uint8_t* block = heap.TryAllocate(size);
  // RuntimeError throws, so callers do not see a null block.
  if (!block) RuntimeError(runtime_error::kHeapOverflow, runtime_error::kHeapOverflowText);
  return block;
}

void Pc::StartupDone() {
  if (hooks.after_startup) hooks.after_startup(*this);
}

void Pc::EndOfFrame() {
  // The target is later than now even when a refresh begins at this moment: from time 0 the wait
  // is until 17,024, from 17,024 until 34,048.
  if (wait_for_retrace_) cpu.IdleUntil(RefreshClock::At(RefreshClock::ShownAt(Now()) + 1));
  if (hooks.end_of_frame) hooks.end_of_frame(*this);
}

}  // namespace pc
