// What the program's routines cost: every unit of work costs something on
// every processor, so nothing the program does is free on any of them.
#include "state/work_costs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace q2 {
namespace {

static_assert(std::has_unique_object_representations_v<WorkCosts>,
              "WorkCosts is a row of uint32_t costs without padding");

TEST(WorkCosts, EveryUnitCostsCyclesOnEveryModel) {
  for (const pc::CpuModel& model : pc::CpuModels()) {
    const WorkCosts costs = CostsFor(model.timings);
    std::vector<uint32_t> fields(sizeof costs / sizeof(uint32_t));
    std::memcpy(fields.data(), &costs, sizeof costs);
    for (size_t i = 0; i < fields.size(); ++i)
      EXPECT_NE(fields[i], 0u) << model.name << ": WorkCosts field " << i;
  }
}

}  // namespace
}  // namespace q2
