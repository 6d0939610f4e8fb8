// Every include between folders of src/ (and from tools/) points down the
// layers: the executable's own host files -> the window and the offline
// renderer -> the run's extras -> the output writers -> the run core (and the
// page beside the writers, on the core alone) -> driver -> the subsystems ->
// state -> pc. The subsystems do not include each other, but for the one
// call the design has: the output pass reduces the ray budget's block
// statistics. Tests, benchmarks and fuzzers include only what the targets
// their CMakeLists.txt link them with hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lower numbers are lower layers; folders of one rank are siblings.
const std::map<std::string, int> kRank = {
    {"pc", 0},          {"state", 1},     {"display", 2},      {"layers", 2},      {"raytrace", 2},
    {"music", 2},       {"driver", 3},    {"host/run", 4},     {"host/output", 5}, {"web", 5},
    {"host/extras", 6}, {"host/live", 7}, {"host/offline", 7}, {"host", 8},
};

const fs::path kRoot = fs::weakly_canonical(Q2_SOURCE_DIR);
const fs::path kSrc = kRoot / "src";
const fs::path kTests = kRoot / "tests";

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

// The layer of a path inside src/ ("host/run/run_core.h" -> "host/run",
// "host/main.cpp" -> "host"): the host's folders are layers of their own.
std::string LayerOf(const std::string& path) {
  const size_t slash = path.find('/');
  const std::string top = path.substr(0, slash);
  if (top != "host" || slash == std::string::npos) return top;
  const size_t next = path.find('/', slash + 1);
  return next == std::string::npos ? top : path.substr(0, next);
}

// "q2_host_offline" -> "host/offline", "q2_pc" -> "pc".
std::string LayerOfTarget(std::string target) {
  target = target.substr(3);
  if (target.starts_with("host_")) target[4] = '/';
  return target;
}

// A file included by `from`, where the compiler finds it: beside it, then in
// tests/, then in src/; empty when nowhere.
fs::path Resolve(const fs::path& from, const std::string& target) {
  for (const fs::path& base : {from.parent_path(), kTests, kSrc}) {
    std::error_code ec;
    if (fs::is_regular_file(base / target, ec)) return fs::weakly_canonical(base / target);
  }
  return {};
}

bool IsUnder(const fs::path& file, const fs::path& dir) {
  const std::string f = file.string(), d = dir.string() + "/";
  return f.compare(0, d.size(), d) == 0;
}

// May code linked with the layers `linked` include a header of `layer`?
bool Reaches(const std::set<std::string>& linked, const std::string& layer) {
  for (const std::string& l : linked) {
    if (l == layer || kRank.at(layer) < kRank.at(l)) return true;
  }
  return false;
}

// The src/ headers `file` includes, with those of the test helpers it
// includes (their includes count for every test that uses them).
void CheckReach(const fs::path& file, const std::set<std::string>& linked, const std::string& who,
                std::set<fs::path>& seen) {
  if (!seen.insert(file).second) return;
  for (const Include& inc : IncludesOf(file, kRoot)) {
    const fs::path found = Resolve(file, inc.target);
    ASSERT_FALSE(found.empty()) << inc.file << ":" << inc.line << " includes \"" << inc.target
                                << "\", which is nowhere";
    if (!IsUnder(found, kSrc)) {
      CheckReach(found, linked, who, seen);
      continue;
    }
    const std::string layer = LayerOf(fs::relative(found, kSrc).string());
    ASSERT_TRUE(kRank.count(layer)) << "src/" << layer << " has no place in the layers";
    EXPECT_TRUE(Reaches(linked, layer))
        << inc.file << ":" << inc.line << " includes \"" << inc.target << "\" (" << who
        << " is linked with nothing that holds src/" << layer << ")";
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The intro's targets named in text ("q2_host_run" and the like), as layers.
std::set<std::string> LayersNamed(const std::string& text) {
  std::set<std::string> layers;
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t p = text.find("q2_"); p != std::string::npos; p = text.find("q2_", p + 1)) {
    if (p > 0 && word(text[p - 1])) continue;
    size_t end = p;
    while (end < text.size() && word(text[end])) ++end;
    const std::string layer = LayerOfTarget(text.substr(p, end - p));
    if (kRank.count(layer)) layers.insert(layer);
  }
  return layers;
}

// tests/CMakeLists.txt's table: each test folder with the layers its
// executable links.
std::map<std::string, std::set<std::string>> TestFolderLinks() {
  const std::string text = ReadFile(kTests / "CMakeLists.txt");
  const size_t begin = text.find("set(q2_test_folders");
  const size_t end = text.find(')', begin);
  std::map<std::string, std::set<std::string>> links;
  if (begin == std::string::npos || end == std::string::npos) return links;
  std::istringstream table(text.substr(begin + 19, end - begin - 19));
  std::string line;
  while (std::getline(table, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string folder, link;
    if (!(words >> folder)) continue;
    words >> link;
    links[folder] = LayersNamed(link);
  }
  return links;
}

// The layers a benchmark or fuzzer folder's CMakeLists.txt links.
std::set<std::string> LinkedIn(const fs::path& cmake_lists) {
  const std::string text = ReadFile(cmake_lists);
  std::set<std::string> layers;
  const std::string call = "target_link_libraries(";
  for (size_t p = text.find(call); p != std::string::npos; p = text.find(call, p + 1)) {
    const size_t end = text.find(')', p);
    for (const std::string& l : LayersNamed(text.substr(p, end - p))) layers.insert(l);
  }
  return layers;
}

TEST(IncludeDirection, EveryFolderOfTheSourcesHasALayer) {
  for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
    if (!e.is_directory()) continue;
    const std::string folder = fs::relative(e.path(), kSrc).string();
    EXPECT_TRUE(kRank.count(folder)) << "src/" << folder << " has no place in the layers";
  }
}

TEST(IncludeDirection, NoIncludeInTheSourcesPointsUpOrSideways) {
  for (const fs::path& file : SourcesUnder(kSrc)) {
    const std::string from = LayerOf(fs::relative(file, kSrc).string());
    if (!kRank.count(from)) continue;  // reported by the test above
    for (const Include& inc : IncludesOf(file, kSrc)) {
      const std::string to = LayerOf(inc.target);
      if (to == from || !kRank.count(to)) continue;
      const bool down = kRank.at(to) < kRank.at(from);
      EXPECT_TRUE(down || AllowedSideways(from, inc.target))
          << "src/" << inc.file << ":" << inc.line << " includes \"" << inc.target << "\" (" << from
          << " may include only layers below it)";
    }
  }
}

TEST(IncludeDirection, BuildToolsUseNothingAboveTheSubsystems) {
  const fs::path tools = kRoot / "tools";
  for (const fs::path& file : SourcesUnder(tools)) {
    for (const Include& inc : IncludesOf(file, tools)) {
      const std::string to = LayerOf(inc.target);
      if (!kRank.count(to)) continue;
      EXPECT_LE(kRank.at(to), 2) << "tools/" << inc.file << ":" << inc.line << " includes \""
                                 << inc.target << "\"";
    }
  }
}

TEST(IncludeDirection, TestsIncludeOnlyWhatTheirExecutableLinks) {
  const std::map<std::string, std::set<std::string>> links = TestFolderLinks();
  ASSERT_TRUE(links.count("pc") && links.count("host/run")) << "no table in tests/CMakeLists.txt";
  for (const fs::path& file : SourcesUnder(kTests)) {
    if (file.extension() != ".cpp") continue;  // headers count where they are included
    const std::string folder = fs::relative(file.parent_path(), kTests).string();
    ASSERT_TRUE(links.count(folder)) << "tests/" << folder << " is not in the table";
    std::set<fs::path> seen;
    std::string executable = "tests_" + folder;
    std::replace(executable.begin(), executable.end(), '/', '_');
    CheckReach(fs::weakly_canonical(file), links.at(folder), executable, seen);
  }
}

TEST(IncludeDirection, BenchmarksAndFuzzersIncludeOnlyWhatTheyLink) {
  for (const char* dir : {"bench", "fuzz"}) {
    const std::set<std::string> linked = LinkedIn(kRoot / dir / "CMakeLists.txt");
    ASSERT_FALSE(linked.empty()) << dir << "/CMakeLists.txt links no target of the intro";
    for (const fs::path& file : SourcesUnder(kRoot / dir)) {
      std::set<fs::path> seen;
      CheckReach(fs::weakly_canonical(file), linked, dir, seen);
    }
  }
}

}  // namespace
