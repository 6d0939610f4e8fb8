// Every include between folders of src/ (and from tools/) points down the
// layers: web -> host -> driver -> the subsystems -> state -> pc (the page
// builds on the host's options, looks and keys). The subsystems do
// not include each other, but for the one call the design has: the output
// pass reduces the ray budget's block statistics.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lower numbers are lower layers; folders of one rank are siblings.
const std::map<std::string, int> kRank = {
    {"pc", 0},    {"state", 1},  {"display", 2}, {"layers", 2}, {"raytrace", 2},
    {"music", 2}, {"driver", 3}, {"host", 4},    {"web", 5},
};

struct Include {
  std::string file;
  int line;
  std::string target;
};

bool AllowedSideways(const std::string& from, const std::string& target) {
  return from == "display" && target == "raytrace/ray_budget.h";
}

// The quoted target of an #include line, or empty.
std::string QuotedInclude(const std::string& text) {
  size_t p = text.find_first_not_of(" \t");
  if (p == std::string::npos || text[p] != '#') return {};
  p = text.find_first_not_of(" \t", p + 1);
  if (p == std::string::npos || text.compare(p, 7, "include") != 0) return {};
  const size_t open = text.find('"', p + 7);
  if (open == std::string::npos || text.find_first_not_of(" \t", p + 7) != open) return {};
  const size_t close = text.find('"', open + 1);
  return close == std::string::npos ? std::string{} : text.substr(open + 1, close - open - 1);
}

std::vector<Include> IncludesOf(const fs::path& file, const fs::path& root) {
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    const std::string target = QuotedInclude(text);
    if (!target.empty()) found.push_back({fs::relative(file, root).string(), line, target});
  }
  return found;
}

std::vector<fs::path> SourcesUnder(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(e.path());
  }
  return files;
}

std::string FolderOf(const std::string& include) {
  return include.substr(0, include.find('/'));
}

TEST(IncludeDirection, EveryFolderOfTheSourcesHasALayer) {
  const fs::path src = fs::path(Q2_SOURCE_DIR) / "src";
  for (const auto& e : fs::directory_iterator(src)) {
    if (!e.is_directory()) continue;
    EXPECT_TRUE(kRank.count(e.path().filename().string()))
        << "src/" << e.path().filename().string() << " has no place in the layers";
  }
}

TEST(IncludeDirection, NoIncludeInTheSourcesPointsUpOrSideways) {
  const fs::path src = fs::path(Q2_SOURCE_DIR) / "src";
  for (const fs::path& file : SourcesUnder(src)) {
    const std::string from = fs::relative(file, src).begin()->string();
    if (!kRank.count(from)) continue;  // reported by the test above
    for (const Include& inc : IncludesOf(file, src)) {
      const std::string to = FolderOf(inc.target);
      if (to == from || !kRank.count(to)) continue;
      const bool down = kRank.at(to) < kRank.at(from);
      EXPECT_TRUE(down || AllowedSideways(from, inc.target))
          << "src/" << inc.file << ":" << inc.line << " includes \"" << inc.target << "\" (" << from
          << " may include only layers below it)";
    }
  }
}

TEST(IncludeDirection, BuildToolsUseNothingAboveTheSubsystems) {
  const fs::path tools = fs::path(Q2_SOURCE_DIR) / "tools";
  for (const fs::path& file : SourcesUnder(tools)) {
    for (const Include& inc : IncludesOf(file, tools)) {
      const std::string to = FolderOf(inc.target);
      if (!kRank.count(to)) continue;
      EXPECT_LE(kRank.at(to), 2) << "tools/" << inc.file << ":" << inc.line << " includes \""
                                 << inc.target << "\"";
    }
  }
}

}  // namespace
