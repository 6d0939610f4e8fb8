#pragma once
// Sine and cosine computed by the same steps on every target. C libraries
// differ in the last place of these (glibc's and the browser build's musl),
// and the program takes them of scene times and positions that change every
// pass, so they come from here: the classic reduction by pi/2 in three parts
// and the minimax kernels of fdlibm, in plain double operations (no fused
// multiply-add, no extended precision), correct to within one unit in the
// last place.
namespace q2 {

double Sin(double x);
double Cos(double x);

}  // namespace q2
