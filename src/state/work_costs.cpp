/*
 * Prices the program's units of work in processor cycles: fixed instruction counts for each unit,
 * weighted by the timings of one processor model. CostsFor runs each count record through CyclesOf
 * and returns the finished WorkCosts, so code that charges work needs only a ready cycle number.
 * The records are compile-time constants and nothing is kept between calls, so another processor
 * changes the timings and not the counts. A class left out of a record counts as zero, and the
 * named initialisers must follow the field order of OperationCounts.
 */
#include "state/work_costs.h"

namespace q2 {
namespace {

// Instruction counts of each unit of work, from the routines' arithmetic as
// the 16-bit x87 program executes it: operands loaded from singles, results
// stored back, compares through the status word; per-pixel code in
// registers with byte tables in memory.
constexpr OperationCounts kRay{.fadd = 12,
                               .fmul = 26,
                               .fdiv = 3,
                               .fsqrt = 1,
                               .fld = 24,
                               .fst = 9,
                               .fcom = 3,
                               .fist = 3,
                               .fild = 2,
                               .alu = 330,
                               .load = 130,
                               .store = 45,
                               .branch = 80};
// Cheap because the camera's offset and CameraC are cached per object: three multiplications and
// two additions are one dot product with the ray's direction.
constexpr OperationCounts kPrimarySphere{
    .fadd = 2, .fmul = 3, .fld = 5, .fcom = 2, .alu = 4, .branch = 3};
constexpr OperationCounts kPrimaryCylinder{
    .fadd = 2, .fmul = 5, .fld = 6, .fcom = 2, .alu = 4, .branch = 3};
// A ray from any other origin has no cached terms. The eight additions fit three for the offset,
// two for its dot product with the direction and three for its squared length less the squared
// radius.
constexpr OperationCounts kSecondarySphere{
    .fadd = 8, .fmul = 7, .fld = 7, .fcom = 1, .alu = 4, .branch = 2};
constexpr OperationCounts kSecondaryCylinder{
    .fadd = 6, .fmul = 7, .fld = 6, .fcom = 1, .alu = 4, .branch = 2};
// The object tests count no fsqrt; the square root is priced here, apart from them.
constexpr OperationCounts kSphereRoot{
    .fadd = 2, .fmul = 1, .fsqrt = 1, .fld = 2, .fst = 1, .fcom = 2, .alu = 2, .branch = 2};
// One square root serves both roots. The six compares, against two for a sphere, include the
// height checks of the finite cylinder.
constexpr OperationCounts kCylinderRoots{
    .fadd = 4, .fmul = 2, .fsqrt = 1, .fld = 4, .fst = 1, .fcom = 6, .alu = 4, .branch = 6};
// The division is paid here once per search, which is why neither cylinder test counts an fdiv.
constexpr OperationCounts kCylinderSetup{.fadd = 1, .fmul = 2, .fdiv = 1, .fld = 2, .fst = 1};
constexpr OperationCounts kShadowSphere{
    .fadd = 2, .fmul = 4, .fld = 5, .fcom = 2, .alu = 3, .load = 1, .branch = 3};
constexpr OperationCounts kShadowCylinder{
    .fadd = 2, .fmul = 5, .fld = 5, .fcom = 2, .alu = 3, .load = 1, .branch = 3};
// Unlike kSphereRoot this has no fst: the shadow test stores no distance.
constexpr OperationCounts kShadowSphereRoot{
    .fadd = 2, .fmul = 1, .fsqrt = 1, .fld = 2, .fcom = 2, .branch = 2};
constexpr OperationCounts kShadowCylinderRoots{
    .fadd = 4, .fmul = 2, .fsqrt = 1, .fld = 4, .fcom = 8, .branch = 8};
constexpr OperationCounts kShade{.fadd = 21,
                                 .fmul = 25,
                                 .fdiv = 1,
                                 .fld = 20,
                                 .fst = 12,
                                 .fcom = 2,
                                 .alu = 10,
                                 .load = 4,
                                 .branch = 4};
constexpr OperationCounts kReflection{
    .fadd = 3, .fmul = 3, .fld = 3, .fst = 3, .alu = 10, .store = 6, .branch = 1};
// One square root for the length, then three divisions, one per component of the direction.
constexpr OperationCounts kLightVisible{
    .fadd = 3, .fmul = 3, .fdiv = 3, .fsqrt = 1, .fld = 6, .fst = 3, .alu = 6, .store = 3};
constexpr OperationCounts kFogSetup{.fmul = 1, .fld = 2, .fcom = 1, .fist = 1, .alu = 2};
// Fog costs build up by stages. A lit sample in reach takes this, kFogNear and kFogLit, so 8 + 1 +
// 3 = 12 additions and 7 + 0 + 6 = 13 multiplications, besides its shadow tests.
constexpr OperationCounts kFogSample{
    .fadd = 8, .fmul = 7, .fld = 8, .fst = 6, .fcom = 1, .fild = 1, .alu = 3, .branch = 2};
constexpr OperationCounts kFogNear{.fadd = 1, .fdiv = 1, .fsqrt = 1, .fld = 1, .fst = 2};
constexpr OperationCounts kFogLit{
    .fadd = 3, .fmul = 6, .fdiv = 1, .fld = 6, .fst = 3, .alu = 2, .branch = 1};
// Holds the cosine on its own, so that kFogLit stays free of it.
constexpr OperationCounts kFogRipple{.fadd = 1, .fmul = 3, .fcos = 1, .fld = 2};
constexpr OperationCounts kFogShadowed{.fmul = 3, .fld = 3, .fst = 3};
// LoadSceneSet's 720-byte copy, UpdateCameraPath's key frames and
// PrepareObjects' cached terms for six objects.
constexpr OperationCounts kSceneSetup{.fadd = 160,
                                      .fmul = 190,
                                      .fdiv = 14,
                                      .fsqrt = 10,
                                      .fcos = 12,
                                      .fld = 320,
                                      .fst = 180,
                                      .fcom = 30,
                                      .fist = 4,
                                      .alu = 300,
                                      .load = 200,
                                      .store = 200,
                                      .branch = 40};
constexpr OperationCounts kPlasmaPixel{.alu = 14, .load = 9, .store = 2};
constexpr OperationCounts kWarpPixel{.alu = 10, .load = 7, .store = 1};
// A whole pixel, not a supplement to kWarpPixel: it already contains that work, with two more alu
// and one more load.
constexpr OperationCounts kShadedWarpPixel{.alu = 12, .load = 8, .store = 1};
// Integer work only; the floating-point part is in kGroundLine. A line of 100 pixels comes to 20 +
// 100 * 8 = 820 alu.
constexpr OperationCounts kGroundPixel{.alu = 8, .load = 5, .store = 1};
constexpr OperationCounts kGroundLine{.fadd = 8,
                                      .fmul = 12,
                                      .fdiv = 2,
                                      .fld = 12,
                                      .fst = 4,
                                      .fcom = 3,
                                      .fist = 6,
                                      .alu = 20,
                                      .load = 6,
                                      .branch = 4};
constexpr OperationCounts kGroundSetup{.fadd = 60,
                                       .fmul = 80,
                                       .fdiv = 10,
                                       .fld = 100,
                                       .fst = 40,
                                       .fist = 10,
                                       .alu = 1500,
                                       .load = 700,
                                       .store = 700,
                                       .branch = 200};
// Equals 256 rounds of six alu, one store and one branch.
constexpr OperationCounts kRamp{.alu = 1536, .store = 256, .branch = 256};
constexpr OperationCounts kGlyph{.alu = 30, .load = 6, .branch = 8};
// Three multiplications and three stores, one of each per colour channel.
constexpr OperationCounts kGlyphSample{.alu = 9, .load = 4, .store = 3, .imul = 3, .branch = 1};
constexpr OperationCounts kGlowPixel{.alu = 10, .load = 5, .store = 3, .imul = 2, .branch = 4};
constexpr OperationCounts kGlowTest{.alu = 4, .imul = 2, .branch = 1};
// Equals 384 entries, or 3 * 128, each with two alu, two loads, one store and one multiplication.
constexpr OperationCounts kGlowSetup{.alu = 768, .load = 768, .store = 384, .imul = 384};
constexpr OperationCounts kFlarePixel{.alu = 10, .load = 6, .store = 3, .imul = 3, .branch = 3};
constexpr OperationCounts kFlaresSetup{.fadd = 60,
                                       .fmul = 120,
                                       .fdiv = 6,
                                       .fsqrt = 1,
                                       .fld = 120,
                                       .fst = 60,
                                       .fcom = 40,
                                       .fist = 34,
                                       .alu = 200};
// Fades, ramps' arguments and the timeline's tests.
constexpr OperationCounts kPass{
    .fadd = 30, .fmul = 40, .fld = 60, .fst = 20, .fcom = 20, .fist = 16, .alu = 80, .branch = 30};
// The one idiv fits the block's mean, its sum of changes over its count.
constexpr OperationCounts kBlockUpdate{.alu = 6, .load = 2, .store = 3, .idiv = 1, .branch = 2};
constexpr OperationCounts kFoldPixel{.alu = 25, .load = 10, .store = 5, .branch = 2};
// Fold and ageing are in this count and in kFoldPixel too, so charging both for one pixel would
// count them twice.
constexpr OperationCounts kHiColorPixel{.alu = 22, .load = 9, .store = 4, .branch = 2};
// The pixel units count plain stores and no video_write, so writes into the video window have to
// be charged through this one.
constexpr OperationCounts kVideoWrite{.video_write = 1};
// For port accesses outside the interrupt units below, which already include their own: 25, 32 and
// 2.
constexpr OperationCounts kPortAccess{.port_access = 1};
// INT and IRET with the register saves; SettleVolumes' voice select and
// ramp read for eight channels; the counters; the end of interrupt.
constexpr OperationCounts kTimerInterrupt{
    .alu = 60, .load = 20, .store = 20, .branch = 12, .port_access = 25};
// The sequencer's tick: effects on eight channels and their register
// updates.
constexpr OperationCounts kSongTick{
    .alu = 480, .load = 160, .store = 80, .imul = 8, .idiv = 4, .branch = 120, .port_access = 32};
// The two port accesses fit reading the scan code and signalling the end of interrupt.
constexpr OperationCounts kKeyboardInterrupt{
    .alu = 40, .load = 6, .store = 16, .branch = 4, .port_access = 2};

}  // namespace

// A plain weighted sum: each instruction adds its full timing, with no allowance for overlap. With
// timings of 1 for alu, 2 for load and 3 for store, kPlasmaPixel gives 14 + 18 + 6 = 38. Widening
// each count first keeps the products unsigned, where a bare uint16_t would promote to signed int;
// a total past 32 bits would wrap unnoticed. A class added to OperationCounts needs a term here,
// or its instructions cost nothing.
uint32_t CyclesOf(const OperationCounts& c, const pc::InstructionTimings& t) {
  return uint32_t{c.fadd} * t.fadd + uint32_t{c.fmul} * t.fmul + uint32_t{c.fdiv} * t.fdiv +
         uint32_t{c.fsqrt} * t.fsqrt + uint32_t{c.fcos} * t.fcos + uint32_t{c.fld} * t.fld +
         uint32_t{c.fst} * t.fst + uint32_t{c.fcom} * t.fcom + uint32_t{c.fist} * t.fist +
         uint32_t{c.fild} * t.fild + uint32_t{c.alu} * t.alu + uint32_t{c.load} * t.load +
         uint32_t{c.store} * t.store + uint32_t{c.imul} * t.imul + uint32_t{c.idiv} * t.idiv +
         uint32_t{c.branch} * t.branch + uint32_t{c.video_write} * t.video_write +
         uint32_t{c.port_access} * t.port_access;
}

// Pairs each record with its field by hand. The fields start at zero, so a unit added to WorkCosts
// but not assigned here would be charged as free, without an error.
WorkCosts CostsFor(const pc::InstructionTimings& t) {
  // Holds the timings by reference, which is sound because the lambda does not outlive this call.
  const auto c = [&t](const OperationCounts& counts) { return CyclesOf(counts, t); };
  WorkCosts w;
  w.ray = c(kRay);
  w.primary_sphere = c(kPrimarySphere);
  w.primary_cylinder = c(kPrimaryCylinder);
  w.secondary_sphere = c(kSecondarySphere);
  w.secondary_cylinder = c(kSecondaryCylinder);
  w.sphere_root = c(kSphereRoot);
  w.cylinder_roots = c(kCylinderRoots);
  w.cylinder_setup = c(kCylinderSetup);
  w.shadow_sphere = c(kShadowSphere);
  w.shadow_cylinder = c(kShadowCylinder);
  w.shadow_sphere_root = c(kShadowSphereRoot);
  w.shadow_cylinder_roots = c(kShadowCylinderRoots);
  w.shade = c(kShade);
  w.reflection = c(kReflection);
  w.light_visible = c(kLightVisible);
  w.fog_setup = c(kFogSetup);
  w.fog_sample = c(kFogSample);
  w.fog_near = c(kFogNear);
  w.fog_lit = c(kFogLit);
  w.fog_ripple = c(kFogRipple);
  w.fog_shadowed = c(kFogShadowed);
  w.scene_setup = c(kSceneSetup);
  w.plasma_pixel = c(kPlasmaPixel);
  w.warp_pixel = c(kWarpPixel);
  w.shaded_warp_pixel = c(kShadedWarpPixel);
  w.ground_pixel = c(kGroundPixel);
  w.ground_line = c(kGroundLine);
  w.ground_setup = c(kGroundSetup);
  w.ramp = c(kRamp);
  w.glyph = c(kGlyph);
  w.glyph_sample = c(kGlyphSample);
  w.glow_pixel = c(kGlowPixel);
  w.glow_test = c(kGlowTest);
  w.glow_setup = c(kGlowSetup);
  w.flare_pixel = c(kFlarePixel);
  w.flares_setup = c(kFlaresSetup);
  w.pass = c(kPass);
  w.block_update = c(kBlockUpdate);
  w.fold_pixel = c(kFoldPixel);
  w.hicolor_pixel = c(kHiColorPixel);
  w.video_write = c(kVideoWrite);
  w.port_access = c(kPortAccess);
  w.timer_interrupt = c(kTimerInterrupt);
  w.song_tick = c(kSongTick);
  w.keyboard_interrupt = c(kKeyboardInterrupt);
  return w;
}

}  // namespace q2
