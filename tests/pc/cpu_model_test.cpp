// The processor presets: every timing is given, and the table that
// docs/machine.md shows is the one the machine uses.
#include "pc/cpu_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace pc {
namespace {

// Figures copies the raw bytes of the struct, so padding would turn up as a timing of its own with
// an undefined value.
static_assert(std::has_unique_object_representations_v<InstructionTimings>,
              "InstructionTimings is a row of uint16_t figures without padding");

std::vector<uint16_t> Figures(const InstructionTimings& t) {
  // The count comes from the size of the struct, so a timing added later is checked without a
  // change here.
  std::vector<uint16_t> out(sizeof t / sizeof(uint16_t));
  std::memcpy(out.data(), &t, sizeof t);
  return out;
}

TEST(CpuModels, EveryTimingOfEveryModelIsGiven) {
  for (const CpuModel& model : CpuModels()) {
    const std::vector<uint16_t> figures = Figures(model.timings);
    // A member left out of an aggregate initializer becomes 0, so a zero means that a preset lacks
    // this timing.
    for (size_t i = 0; i < figures.size(); ++i)
      EXPECT_NE(figures[i], 0) << model.name << " timing " << i;
  }
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  // Dropping the leading bar avoids an empty first cell, and getline adds none after the closing
  // bar: "| a | b |" gives "a" and "b". The row must not be empty, or substr throws.
  std::stringstream in(row.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    const size_t first = cell.find_first_not_of(' ');
    const size_t last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

// "33 MHz", "3 GHz".
uint64_t ClockOf(const std::string& cell) {
  // Reads the leading digits and stops at the space, so "33 MHz" gives 33 and then 33,000,000.
  // Documented clocks have to be whole numbers in one of the two units.
  const uint64_t number = std::stoull(cell);
  if (cell.ends_with(" GHz")) return number * 1'000'000'000;
  if (cell.ends_with(" MHz")) return number * 1'000'000;
  ADD_FAILURE() << "clock " << cell;
  return 0;
}

TEST(CpuModels, TheDocumentedTableIsTheMachinesOwn) {
  std::ifstream in(Q2_SOURCE_DIR "/docs/machine.md");
  ASSERT_TRUE(in);
  // The documented columns, by their headings.
  const std::map<std::string, uint16_t InstructionTimings::*> columns = {
      {"FADD", &InstructionTimings::fadd},
      {"FMUL", &InstructionTimings::fmul},
      {"FDIV", &InstructionTimings::fdiv},
      {"FSQRT", &InstructionTimings::fsqrt},
      {"FCOS", &InstructionTimings::fcos},
      {"FLD", &InstructionTimings::fld},
      {"FST", &InstructionTimings::fst},
      {"compare", &InstructionTimings::fcom},
      {"FIST (trunc)", &InstructionTimings::fist},
      {"integer op", &InstructionTimings::alu},
      {"video write (32 bit)", &InstructionTimings::video_write},
      {"port access", &InstructionTimings::port_access},
  };
  std::vector<std::string> headings;
  size_t rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("| Model | Clock |")) {
      headings = Cells(line);
      continue;
    }
    // Everything before the heading line is passed over, including other tables.
    if (headings.empty()) continue;
    if (!line.starts_with("|")) break;  // the table ends
    // Model rows begin with a name in backquotes, which leaves out the separator line below the
    // headings.
    if (!line.starts_with("| `")) continue;
    const std::vector<std::string> cells = Cells(line);
    ASSERT_EQ(cells.size(), headings.size()) << line;
    // Takes the text between the backquotes: in "`abc` (default)" the second one is at 4, so three
    // characters are read from position 1.
    const std::string name = cells[0].substr(1, cells[0].find('`', 1) - 1);
    const CpuModel* model = FindCpuModel(name);
    ASSERT_NE(model, nullptr) << "documented model " << name;
    ++rows;
    // Checked both ways: the default model must carry the mark and no other model may.
    EXPECT_EQ(cells[0].find("(default)") != std::string::npos, model == &DefaultCpuModel()) << name;
    EXPECT_EQ(ClockOf(cells[1]), model->clock_hz) << name;
    // The first two columns, name and clock, are already checked. The heading picks the struct
    // member, so columns may change places, but a new heading needs an entry in the map.
    for (size_t c = 2; c < cells.size(); ++c) {
      const auto field = columns.find(headings[c]);
      ASSERT_NE(field, columns.end()) << "column " << headings[c];
      EXPECT_EQ(std::stoul(cells[c]), model->timings.*(field->second))
          << name << ", " << headings[c];
    }
  }
  ASSERT_FALSE(headings.empty()) << "no model table in docs/machine.md";
  // Each row was found among the models, so equal counts show that none is left undocumented,
  // provided that no row is repeated.
  EXPECT_EQ(rows, CpuModels().size());
}

}  // namespace
}  // namespace pc
