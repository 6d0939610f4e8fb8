#pragma once
// The adaptive ray budget: block change statistics and the per-frame tracing.
namespace q2 {

struct Intro;

// Start-up values of the block statistics: every image block gets sum 0,
// count 0 and map value 3; guard-ring entries and unused map columns 0.
void ResetBlockChange(Intro& intro);

// Reduces the block change statistics to BlockChangeMap; the first step of
// every output pass.
void UpdateBlockChange(Intro& intro);

}  // namespace q2
