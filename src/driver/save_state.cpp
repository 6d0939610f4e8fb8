/*
 * Turns the running program and its machine into a byte vector and back. A state is a header
 * naming the format, build, machine and moment, then a digest, then the payload, plain or packed.
 * The payload holds the Pc's state first and the Intro's records after it. Each record's members
 * are listed once, in a Fields function, and Saver and Loader walk the same lists, so both
 * directions agree on the order. RestoreState checks the header and the digest before it touches
 * the Intro.
 */
#include "driver/save_state.h"

#include <concepts>
#include <cstring>
#include <memory>
#include <sstream>
#include <type_traits>

#include "driver/divide_guard.h"
#include "driver/keyboard_handler.h"
#include "music/music_timer.h"
#include "pc/state_pack.h"
#include "pc/state_stream.h"
#include "state/intro.h"

#ifndef Q2_PROGRAM_VERSION
// The version text goes into the build id, so two builds with different texts refuse each other's
// states even when their records are laid out alike.
#define Q2_PROGRAM_VERSION "unversioned"
#endif

namespace q2 {
namespace {

constexpr std::array<uint8_t, 8> kMagic = {'Q', '2', 'S', 'T', 'A', 'T', 'E', 0x1A};
// Unpacked payloads beyond this are refused before anything is allocated.
constexpr uint64_t kMaxPayload = 64ull << 20;

// A field added to one of these records must be added to its field list
// below too: these sizes are there to make that impossible to miss.
static_assert(sizeof(Vec3) == 12);
// When one of these fails, extend the record's Fields list first and then put the new size here.
// Changing the number alone would leave the field out of the saved state.
static_assert(sizeof(SceneObject) == 124, "a SceneObject field is missing from its field list");
static_assert(sizeof(RaytraceState) == 3924,
              "a RaytraceState field is missing from its field list");
static_assert(sizeof(Settings) == 12, "a Settings field is missing from its field list");
static_assert(sizeof(DisplayState) == 1548, "a DisplayState field is missing from its field list");
static_assert(sizeof(LoopState) == 8, "a LoopState field is missing from its field list");
static_assert(sizeof(Tables) == 18660, "a Tables field is missing from its field list");
static_assert(sizeof(ChannelState) == 30, "a ChannelState field is missing from its field list");
// Counted in pointers, not bytes, so it holds on 32-bit and 64-bit hosts alike.
static_assert(sizeof(MemoryBlocks) == 4 * sizeof(void*), "a MemoryBlocks field is missing");

// Lets one Fields template serve both directions: R is deduced as const Vec3 when Saver passes a
// record and as Vec3 when Loader does. The constraint also tells the overloads apart, which
// otherwise have the same signature.
template <typename R, typename T>
concept Of = std::same_as<std::remove_const_t<R>, T>;

// Each record's fields, once for both directions. a(...) takes values,
// records and arrays of either; pointers and vectors go through the
// archive's own calls.
template <typename A, Of<Vec3> R>
void Fields(A& a, R& v) {
  // The order of the arguments is the order in the stream, here and in each list below. Moving one
  // changes the format for saving and loading together.
  a(v.x, v.y, v.z);
}

template <typename A, Of<SceneObject> R>
void Fields(A& a, R& o) {
  a(o.Centre, o.Radius, o.LowerY, o.UpperY, o.Kind, o.Diffuse, o.Ambient, o.Reflection,
    o.CastsShadow, o.Reflective, o.RadiusSquared, o.InverseRadius, o.CameraC, o.CameraRoot,
    o.CameraDistance, o.CameraOffset, o.LightC, o.LightRoot, o.LightDistance, o.LightOffset);
}

template <typename A, Of<SceneLight> R>
void Fields(A& a, R& l) {
  a(l.Position, l.Colour);
}

template <typename A, Of<CameraBasis> R>
void Fields(A& a, R& b) {
  a(b.U, b.V, b.W);
}

template <typename A, Of<GuardedBlockArray> R>
void Fields(A& a, R& g) {
  a(g.cells);
}

template <typename A, Of<RaytraceState> R>
void Fields(A& a, R& r) {
  a(r.Objects, r.LastObject, r.FirstCylinder, r.FogRipple, r.Background, r.Light, r.CameraPosition,
    r.Basis, r.CameraZoom);
  a(r.RayGain, r.RayGainPrevious, r.RayWeight, r.RayDeadline, r.RaysFloor, r.RaysTraced, r.RaySeed);
  a(r.BlockChangeSum, r.BlockChangeCount, r.BlockChangeMap);
}

template <typename A, Of<Settings> R>
void Fields(A& a, R& s) {
  a(s.FogEnabled, s.HiColorEnabled, s.HiColor15Bit, s.HiColorDacValue, s.DebugMode, s.FrameDelay,
    s.RaysMin, s.RaysMax);
}

template <typename A, Of<KeyboardState> R>
void Fields(A& a, R& k) {
  a(k.KeyRing, k.KeyRingHead, k.KeyRingTail, k.SavedKeyboardVector);
}

template <typename A, Of<DivideGuardState> R>
void Fields(A& a, R& d) {
  a(d.PreviousDivideVector);
}

template <typename A, Of<MemoryBlocks> R>
void Fields(A& a, R& b) {
  // These are host pointers, which mean nothing in another run, so the archive stores where each
  // block lies in the emulated heap.
  a.HeapBlock(b.RayBuffer);
  a.HeapBlock(b.FrameBuffer);
  a.HeapBlock(b.GlowMaps);
  a.HeapBlock(b.WarpTable);
}

template <typename A, Of<Tables> R>
void Fields(A& a, R& t) {
  a(t.WaveTable, t.AbsDiff, t.ChangeBonus, t.SqrtTable, t.GlowProfiles, t.DiscHalfWidths);
}

template <typename A, Of<LoopState> R>
void Fields(A& a, R& l) {
  a(l.SceneClock, l.PrevSceneClock);
}

template <typename A, Of<DisplayState> R>
void Fields(A& a, R& d) {
  a(d.ImageWidth, d.ImageHeight, d.ColorRamp, d.ChannelMap, d.ChannelMap5, d.DisplayPage,
    d.ImageEnergy);
}

template <typename A, Of<LayersState> R>
void Fields(A& a, R& l) {
  a(l.FontBitmap);
}

template <typename A, Of<ChannelState> R>
void Fields(A& a, R& c) {
  a(c.Level, c.Volume, c.Note, c.BaseNote, c.Period, c.TargetPeriod, c.Instrument, c.Pan, c.Effect,
    c.Param, c.PortaSpeed, c.PitchSlideMemory, c.PortaUpMemory, c.SlideDelta, c.VolumeSlideMemory,
    c.OffsetMemory, c.RetrigCount, c.ArpUp1, c.ArpUp2, c.ArpStep, c.TickDelay, c.SkipRowEffects);
}

// Module is the machine's configuration (checked by digest), not saved.
template <typename A, Of<MusicState> R>
void Fields(A& a, R& m) {
  a(m.GusBasePort, m.VoiceSelectPort, m.RegisterSelectPort, m.DataLowPort, m.DataHighPort,
    m.DramDataPort, m.FrequencyConstant);
  a(m.ModuleLoadFailed, m.ModuleLoaded, m.OrderTable, m.SongLength);
  // The table points into the module's data, so each entry is stored as a place within the module,
  // not as an address.
  for (auto& pattern : m.PatternTable) a.Pattern(pattern);
  a(m.InstrumentTable, m.SampleAddressTable, m.ChannelCount, m.InitialSpeed, m.InitialTempo,
    m.ChannelPan, m.PlayedChannelCount, m.InstrumentCount, m.CardMemoryBase, m.CardMemoryNext);
  a(m.CurrentOrder, m.CurrentRow, m.RowTick, m.NextOrder, m.NextRow, m.JumpPending, m.Speed,
    m.SpeedReload, m.Tempo, m.PatternDelay, m.LoopRow, m.LoopMarker, m.LoopCount, m.Channels);
  a(m.MusicTickCount, m.TimerTickCount, m.TickInterval, m.TickAccumulator, m.ChainAccumulator,
    m.ChainStep, m.OldTimerHandler, m.Playing, m.MusicPaused, m.SongEnded);
}

template <typename A, Of<Intro> R>
void Fields(A& a, R& intro) {
  a.Tag("INTR");
  a(intro.settings, intro.keyboard, intro.divide_guard, intro.blocks, intro.tables, intro.loop,
    intro.display, intro.raytrace, intro.layers, intro.music);
  a.Generator(intro.random);
}

// Pattern offsets and the module digest both go by this image. ReadHeader has matched the digests
// before an offset is resolved, so the offset meets the same bytes it was taken from.
const ModuleImage& ImageOf(const Intro& intro) {
  return intro.music.Module ? *intro.music.Module : EmbeddedModule();
}

// The handlers a vector can hold: the machine's, then the program's.
pc::VectorCatalog CatalogOf(const Intro& intro) {
  pc::VectorCatalog catalog;
  Intro& program = const_cast<Intro&>(intro);  // only compared, never written through
  program.pc.AddOwnHandlers(catalog);
  // The context is the Intro at hand, so Saver's catalogue holds the saved program's handlers and
  // Loader's those of the program being restored. A new handler that can end up in a saved vector
  // belongs in this list.
  for (const pc::InterruptHandler handler : {&DivideGuard, &KeyboardHandler, &MusicTimerHandler}) {
    catalog.Add({handler, &program});
  }
  return catalog;
}

// The writing archive. The One overloads sort each value by type: scalars and arrays of scalars go
// out through Field, other arrays element by element, interrupt vectors through the catalogue, and
// a record back into its Fields list with this same archive. Nested records thus need no code of
// their own here.
class Saver {
 public:
  Saver(pc::StateWriter& w, const Intro& intro)
      : w_(w), intro_(intro), catalog_(CatalogOf(intro)) {}

  // The comma fold runs from left to right, so the values go out in the order in which the list
  // names them.
  template <typename... T>
  void operator()(const T&... values) {
    (One(values), ...);
  }
  void Tag(std::string_view tag) { w_.Tag(tag); }
  void HeapBlock(const uint8_t* block) {
    // Both fields go out for a null block too: Loader reads both before it looks at the flag, and
    // the layout must not depend on the values.
    w_.Field(block != nullptr);
    w_.Field(block ? intro_.pc.heap.LinearOf(block) : uint32_t{0});
  }
  // 0: none; 1: in the first block; 2: in the second; then the offset.
  void Pattern(const uint8_t* pattern) {
    const ModuleImage& image = ImageOf(intro_);
    uint8_t where = 0;
    uint32_t offset = 0;
    // The end is exclusive. A pattern 100 bytes into the first block gives where = 1 and offset =
    // 100; one at the very start of the second gives 2 and 0.
    if (pattern && pattern >= image.first_block &&
        pattern < image.first_block + image.first_block_size) {
      where = 1;
      offset = static_cast<uint32_t>(pattern - image.first_block);
    } else if (pattern && pattern >= image.second_block &&
               pattern < image.second_block + image.second_block_size) {
      where = 2;
      offset = static_cast<uint32_t>(pattern - image.second_block);
    } else if (pattern) {
      where = 0xFF;  // outside the module: refused on restoring
    }
    w_.Field(where);
    w_.Field(offset);
  }
  void Generator(const Random& random) { w_.Field(random.State()); }

 private:
  template <pc::StateScalar T>
  void One(const T& v) {
    w_.Field(v);
  }
  template <pc::StateScalar T, size_t N>
  void One(const std::array<T, N>& v) {
    w_.Field(v);
  }
  // For an array of scalars the overload above is more constrained and wins, so this one gets the
  // arrays of records.
  template <typename T, size_t N>
  void One(const std::array<T, N>& records) {
    for (const T& r : records) One(r);
  }
  // Not a template, so it is preferred to the record overload below for a vector, which has no
  // Fields list of its own.
  void One(const pc::InterruptVector& v) { catalog_.Save(w_, v); }
  template <typename R>
  void One(const R& record) {
    Fields(*this, record);
  }

  pc::StateWriter& w_;
  const Intro& intro_;
  pc::VectorCatalog catalog_;
};

// The reading archive, with the same overloads as Saver but writing into the records. A failure is
// kept in the reader and the walk goes on, so code that uses a value just read asks Ok() first;
// RestoreState collects the error at the end.
class Loader {
 public:
  Loader(pc::StateReader& r, Intro& intro) : r_(r), intro_(intro), catalog_(CatalogOf(intro)) {}

  template <typename... T>
  void operator()(T&... values) {
    (One(values), ...);
  }
  void Tag(std::string_view tag) { r_.Tag(tag); }
  void HeapBlock(uint8_t*& block) {
    bool present = false;
    uint32_t linear = 0;
    r_.Field(present);
    r_.Field(linear);
    // Cleared first, so a block that was absent or could not be read ends up null instead of
    // keeping the pointer from before the restore.
    block = nullptr;
    if (!present || !r_.Ok()) return;
    // Asks for the whole kBlockSize range, not just its first byte, so the block has to fit in the
    // heap from its start address on.
    block = intro_.pc.heap.PointerAt(linear, kBlockSize);
    if (!block) r_.Fail("the state is damaged (a memory block outside the heap)");
  }
  void Pattern(const uint8_t*& pattern) {
    uint8_t where = 0;
    uint32_t offset = 0;
    r_.Field(where);
    r_.Field(offset);
    pattern = nullptr;
    if (where == 0 || !r_.Ok()) return;
    const ModuleImage& image = ImageOf(intro_);
    // Anything but 1 or 2, including the 0xFF that Saver writes for a foreign pointer, selects no
    // block and ends in the failure below.
    const uint8_t* block = where == 1   ? image.first_block
                           : where == 2 ? image.second_block
                                        : nullptr;
    const uint32_t size = where == 1 ? image.first_block_size : image.second_block_size;
    // The sum is made in 64 bits because in 32 an offset near the top, such as 0xFFFFFFFF, would
    // wrap to a small number and pass. The whole pattern has to fit, not only its first byte.
    if (!block || uint64_t{offset} + kPatternBytes > size) {
      r_.Fail("the state is damaged (a pattern outside the module)");
      return;
    }
    pattern = block + offset;
  }
  void Generator(Random& random) {
    uint64_t state = 0;
    r_.Field(state);
    random.SetState(state);
  }

 private:
  template <pc::StateScalar T>
  void One(T& v) {
    r_.Field(v);
  }
  template <pc::StateScalar T, size_t N>
  void One(std::array<T, N>& v) {
    r_.Field(v);
  }
  template <typename T, size_t N>
  void One(std::array<T, N>& records) {
    for (T& r : records) One(r);
  }
  void One(pc::InterruptVector& v) { catalog_.Load(r_, v); }
  template <typename R>
  void One(R& record) {
    Fields(*this, record);
  }

  pc::StateReader& r_;
  Intro& intro_;
  pc::VectorCatalog catalog_;
};

void SavePayload(pc::StateWriter& w, const Intro& intro) {
  // The Pc goes first and RestoreState reads it first; the two orders have to stay the same.
  intro.pc.SaveState(w, CatalogOf(intro));
  Saver saver(w, intro);
  Fields(saver, intro);
}

uint64_t ModuleDigest(const ModuleImage& image) {
  pc::StateWriter w;
  // The two blocks are hashed by content, so a copy of the same module loaded at another address
  // still matches.
  w.Bytes(std::span(image.first_block, image.first_block_size));
  w.Bytes(std::span(image.second_block, image.second_block_size));
  w.Field(image.sample_bodies);
  w.Field(image.instrument_headers);
  w.Field(image.first_block_patterns);
  w.Field(image.header);
  w.Field(image.pattern_count);
  return pc::StateDigest(w.Data());
}

// What the header says of the machine a state belongs to.
struct Machine {
  std::string cpu;
  bool sound_card = false;
  uint16_t sound_base = 0;
  uint32_t heap_base = 0, heap_end = 0;
  bool waits_for_retrace = false;
  uint64_t module = 0;
};

// Describes the machine for both sides: SaveState stores the result in the header, and ReadHeader
// compares the stored one with a fresh one. A new field here also needs a line in
// WriteHeaderUpToDigest, one in ReadHeader and a comparison there.
Machine MachineOf(const Intro& intro) {
  const pc::Pc& pc = intro.pc;
  return {.cpu = std::string(pc.cpu.Model().name),
          .sound_card = pc.gus.Attached(),
          .sound_base = pc.gus.Base(),
          .heap_base = pc.heap.Config().base_linear,
          .heap_end = pc.heap.Config().end_linear,
          .waits_for_retrace = pc.WaitsForRetrace(),
          .module = ModuleDigest(ImageOf(intro))};
}

// The members down to digest are stored in the stream. stored_size is the payload's length as it
// lies there and raw_size its length unpacked, so the two are equal for a plain state.
// payload_offset is not stored but found while reading.
struct Header {
  uint32_t format = 0;
  uint64_t build = 0;
  Machine machine;
  StateMoment moment;
  uint8_t compression = 0;
  uint64_t stored_size = 0;
  uint64_t raw_size = 0;
  uint64_t digest = 0;
  size_t payload_offset = 0;
};

std::string Hex(uint64_t v) {
  // Sixteen digits and the terminator take 17 of the 20 bytes; 0x1A gives 000000000000001a.
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string SoundCard(bool present, uint16_t base) {
  if (!present) return "no sound card";
  char text[40];
  std::snprintf(text, sizeof text, "the sound card at 0x%03X", base);
  return text;
}

// ReadHeader takes these fields one by one in the same order, so a change here needs the same
// change there and a new format number.
void WriteHeaderUpToDigest(pc::StateWriter& w, const Header& h) {
  w.Bytes(kMagic);
  w.Field(h.format);
  w.Field(h.build);
  // The length is one byte while the name goes out whole, so a processor name has to stay within
  // 255 characters.
  w.Field(static_cast<uint8_t>(h.machine.cpu.size()));
  w.Bytes(std::span(reinterpret_cast<const uint8_t*>(h.machine.cpu.data()), h.machine.cpu.size()));
  w.Field(h.machine.sound_card);
  w.Field(h.machine.sound_base);
  w.Field(h.machine.heap_base);
  w.Field(h.machine.heap_end);
  w.Field(h.machine.waits_for_retrace);
  w.Field(h.machine.module);
  w.Field(h.moment.machine_time);
  w.Field(h.moment.scene_clock);
  w.Field(h.compression);
  w.Field(h.stored_size);
  w.Field(h.raw_size);
}

// Reads and checks the header against intro's machine; empty on success.
std::string ReadHeader(std::span<const uint8_t> state, const Intro& intro, Header& h) {
  pc::StateReader r(state);
  std::array<uint8_t, 8> magic{};
  r.Bytes(magic);
  if (!r.Ok() || magic != kMagic) return "not a save state of this program";
  r.Field(h.format);
  // Format and build are checked as soon as they are read, because the fields after them can only
  // be understood if both agree. If the input ends early, these tests are skipped and the reader's
  // own error is returned further down.
  if (r.Ok() && h.format != kSaveStateFormat) {
    return "this state was saved by another version (state format " + std::to_string(h.format) +
           ", this program reads format " + std::to_string(kSaveStateFormat) + ")";
  }
  r.Field(h.build);
  if (r.Ok() && h.build != SaveStateBuildId()) {
    return "this state was saved by another build (build " + Hex(h.build) + ", this is " +
           Hex(SaveStateBuildId()) + ")";
  }
  uint8_t name_length = 0;
  r.Field(name_length);
  // A one-byte length bounds this allocation at 255 characters, whatever the input says.
  h.machine.cpu.assign(name_length, '\0');
  r.Bytes(std::span(reinterpret_cast<uint8_t*>(h.machine.cpu.data()), h.machine.cpu.size()));
  r.Field(h.machine.sound_card);
  r.Field(h.machine.sound_base);
  r.Field(h.machine.heap_base);
  r.Field(h.machine.heap_end);
  r.Field(h.machine.waits_for_retrace);
  r.Field(h.machine.module);
  r.Field(h.moment.machine_time);
  r.Field(h.moment.scene_clock);
  r.Field(h.compression);
  r.Field(h.stored_size);
  r.Field(h.raw_size);
  // Measured before the digest is read, since the digest covers the header up to this point and
  // cannot cover itself.
  const size_t digested = state.size() - r.Remaining();
  r.Field(h.digest);
  if (!r.Ok()) return r.Error();
  h.payload_offset = state.size() - r.Remaining();

  const Machine here = MachineOf(intro);
  if (h.machine.cpu != here.cpu) {
    return "this state was saved for another processor (" + h.machine.cpu + "; this machine has " +
           here.cpu + ")";
  }
  // The base address counts only where a card is present; two machines without one match whatever
  // their bases say.
  if (h.machine.sound_card != here.sound_card ||
      (here.sound_card && h.machine.sound_base != here.sound_base)) {
    return "this state was saved for another machine (" +
           SoundCard(h.machine.sound_card, h.machine.sound_base) + "; this one has " +
           SoundCard(here.sound_card, here.sound_base) + ")";
  }
  // Memory blocks are saved as linear addresses, which lead to the same places only in a heap with
  // the same bounds.
  if (h.machine.heap_base != here.heap_base || h.machine.heap_end != here.heap_end) {
    return "this state was saved for another machine (another heap range)";
  }
  if (h.machine.waits_for_retrace != here.waits_for_retrace) {
    return h.machine.waits_for_retrace
               ? "this state was saved on a machine that waits for the retrace each pass (--vsync)"
               : "this state was saved on a machine that does not wait for the retrace (no "
                 "--vsync)";
  }
  if (h.machine.module != here.module) return "this state was saved playing another module";
  // Takes kPacked as the highest known value; a compression added after it has to move this bound.
  if (h.compression > static_cast<uint8_t>(StateCompression::kPacked)) {
    return "the state is damaged (an unknown compression)";
  }
  // Has to match exactly: from here on the payload is taken to be everything after the digest,
  // with no length given.
  if (h.stored_size != r.Remaining()) {
    return h.stored_size > r.Remaining() ? "the state is truncated"
                                         : "the state is damaged (bytes left over after its end)";
  }
  if (h.raw_size > kMaxPayload) return "the state is damaged (its length)";
  // The header's digest is the starting value for the payload's, as in SaveState, so a change in
  // either part shows in the one number.
  const uint64_t digest =
      pc::StateDigest(state.subspan(h.payload_offset), pc::StateDigest(state.first(digested)));
  if (digest != h.digest) return "the state is damaged (its digest does not match)";
  return {};
}

}  // namespace

uint64_t SaveStateBuildId() {
  // A static local, so the spare machine is built and walked only on the first call and the id is
  // reused after that.
  static const uint64_t id = [] {
    // The layout of a payload does not depend on the values in it, so any
    // machine's will do: a fresh one, quiet.
    std::ostringstream quiet;
    auto machine = std::make_unique<pc::Pc>(pc::PcConfig{.console = pc::Console(quiet, false)});
    // Refers to the machine above and is declared after it, so it is destroyed first.
    auto intro = std::make_unique<Intro>(*machine);
    pc::StateWriter w;
    SavePayload(w, *intro);
    pc::StateWriter id;
    // Format, version text and payload layout all enter the hash, so a change in one of them gives
    // another id and older states are refused by their build.
    id.Field(kSaveStateFormat);
    const std::string_view version = Q2_PROGRAM_VERSION;
    id.Bytes(std::span(reinterpret_cast<const uint8_t*>(version.data()), version.size()));
    id.Field(w.Layout());
    return pc::Fnv1a64(id.Data());
  }();
  return id;
}

std::vector<uint8_t> SaveState(const Intro& intro, StateCompression compression) {
  // An empty vector means that no state was taken, so the caller has to test for it before storing
  // the result.
  if (intro.pc.clock.Dispatching()) return {};
  pc::StateWriter payload;
  // Only spares the buffer from growing step by step; a larger payload still fits.
  payload.Data().reserve(2u << 20);  // a state of this program is about 1.6 MB unpacked
  SavePayload(payload, intro);
  const std::vector<uint8_t>& raw = payload.Data();

  Header h{.format = kSaveStateFormat,
           .build = SaveStateBuildId(),
           .machine = MachineOf(intro),
           .moment = {intro.pc.Now(), intro.loop.SceneClock},
           .compression = static_cast<uint8_t>(compression),
           .raw_size = raw.size()};
  // Declared outside the branch because body becomes a view of it and is still read when the
  // output is put together.
  std::vector<uint8_t> packed;
  std::span<const uint8_t> body = raw;
  if (compression == StateCompression::kPacked) {
    packed = pc::PackState(raw);
    body = packed;
  }
  h.stored_size = body.size();

  pc::StateWriter out;
  WriteHeaderUpToDigest(out, h);
  std::vector<uint8_t>& bytes = out.Data();
  // bytes refers to out's own buffer, which holds just the header at this point. The digest is
  // therefore computed before it is appended itself, and the payload follows it.
  const uint64_t digest = pc::StateDigest(body, pc::StateDigest(bytes));
  out.Field(digest);
  bytes.insert(bytes.end(), body.begin(), body.end());
  // bytes is a reference, so without the move the whole state would be copied on return.
  return std::move(bytes);
}

// Fills moment only on success. The payload is checked by its digest but not unpacked, so
// RestoreState can still refuse a state that passes here.
std::string CheckState(std::span<const uint8_t> state, const Intro& intro, StateMoment& moment) {
  Header h;
  std::string error = ReadHeader(state, intro, h);
  if (error.empty()) moment = h.moment;
  return error;
}

std::string RestoreState(std::span<const uint8_t> state, Intro& intro) {
  Header h;
  if (std::string error = ReadHeader(state, intro, h); !error.empty()) return error;
  const std::span<const uint8_t> stored = state.subspan(h.payload_offset);
  std::vector<uint8_t> unpacked;
  std::span<const uint8_t> raw = stored;
  if (h.compression == static_cast<uint8_t>(StateCompression::kPacked)) {
    // ReadHeader has already held raw_size to kMaxPayload, so this allocates 64 MiB at most.
    unpacked.resize(h.raw_size);
    if (!pc::UnpackState(stored, unpacked)) return "the state is damaged (it does not unpack)";
    raw = unpacked;
  } else if (h.raw_size != stored.size()) {
    return "the state is damaged (its length)";
  }
  pc::StateReader r(raw);
  // Reads in SavePayload's order, the Pc and then the Intro, from one reader.
  intro.pc.LoadState(r, CatalogOf(intro));
  Loader loader(r, intro);
  Fields(loader, intro);
  // Bytes left over after the last field count as an error too, so a payload longer than the field
  // lists does not pass unnoticed.
  r.ExpectEnd();
  return r.Error();
}

}  // namespace q2
