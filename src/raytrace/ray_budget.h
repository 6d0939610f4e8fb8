#pragma once
// The adaptive ray budget. (Filled in with the raytracer work.)
namespace q2 {

struct Intro;

// Reduces the block change statistics to BlockChangeMap; the first step of
// every output pass.
void UpdateBlockChange(Intro& intro);

}  // namespace q2
