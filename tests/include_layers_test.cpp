// The folders of src/ form layers, and every `#include "..."` of src/ must point down them or
// stay in its own folder; folders on one level (the services) may use each other, but never in
// a cycle. The order, lowest first, as the README's Layout table gives it:
//
//   base < models < crypto < db < encryption < documents < services < commands < lib
//
// platform stands beside the chain: it uses base, models and crypto only, and services,
// commands and lib use it (platform/gtk, the window, belongs to it). A folder is the first path
// part below src/; below src/services each service is a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string_view folder;
  int level;
};

constexpr Layer kLayers[] = {
    {"base", 0},      {"models", 1},   {"crypto", 2},   {"db", 3},  {"encryption", 4},
    {"documents", 5}, {"services", 6}, {"commands", 7}, {"lib", 8},
};
// What platform may use, whatever its place.
constexpr std::string_view kPlatformUses[] = {"base", "models", "crypto"};

struct Include {
  std::string file;    // the including file, relative to src/
  std::string target;  // the included path as written
};

// "services/trust_service/x.h" -> "services/trust_service"; "platform/gtk/x.h" -> "platform";
// "db/x.h" -> "db"; a name without a folder -> nothing.
std::optional<std::string> folder_of(const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string top = path.substr(0, slash);
  if (top == "services") {
    const auto second = path.find('/', slash + 1);
    if (second != std::string::npos) return path.substr(0, second);
  }
  return top;
}

std::optional<int> level_of(const std::string& folder) {
  const std::string top = folder.substr(0, folder.find('/'));
  for (const Layer& layer : kLayers)
    if (layer.folder == top) return layer.level;
  return std::nullopt;
}

// Why an include from one folder into another breaks the layers, or nothing when it may.
std::optional<std::string> layer_fault(const std::string& from, const std::string& to) {
  if (from == to) return std::nullopt;
  const std::string from_top = from.substr(0, from.find('/'));
  const std::string to_top = to.substr(0, to.find('/'));
  if (from_top == "platform") {
    for (std::string_view used : kPlatformUses)
      if (to_top == used) return std::nullopt;
    return "platform uses only base, models and crypto";
  }
  if (to_top == "platform") {
    if (from_top == "services" || from_top == "commands" || from_top == "lib") return std::nullopt;
    return "only services, commands and lib use platform";
  }
  const auto from_level = level_of(from);
  const auto to_level = level_of(to);
  if (!from_level) return "the folder " + from_top + " has no place in the layer order";
  if (!to_level) return "the folder " + to_top + " has no place in the layer order";
  if (*to_level < *from_level) return std::nullopt;
  if (*to_level == *from_level && from_top == to_top) return std::nullopt;  // one service uses another
  return from_top + " is below " + to_top;
}

// The path of a line `#include "path"`, or nothing.
std::optional<std::string> quoted_include(std::string_view line) {
  const auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  const auto end = line.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(0, end));
}

std::vector<Include> includes_below(const fs::path& root) {
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line))
      if (auto target = quoted_include(line))
        found.push_back({fs::relative(entry.path(), root).generic_string(), std::move(*target)});
  }
  return found;
}

// Every fault of a set of includes: the upward ones, then each cycle between folders.
std::vector<std::string> layer_faults(const std::vector<Include>& includes) {
  std::vector<std::string> faults;
  std::map<std::string, std::map<std::string, std::string>> edges;  // from -> to -> one include
  for (const Include& include : includes) {
    const auto from = folder_of(include.file);
    const auto to = folder_of(include.target);
    if (!from || !to || *from == *to) continue;
    if (auto fault = layer_fault(*from, *to))
      faults.push_back(include.file + " includes \"" + include.target + "\": " + *fault);
    edges[*from].emplace(*to, include.file + " includes \"" + include.target + "\"");
  }

  // Depth-first search; a folder met again on the current path closes a cycle.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::set<std::string> reported;
  auto visit = [&](auto&& self, const std::string& folder) -> void {
    state[folder] = 1;
    path.push_back(folder);
    for (const auto& [next, where] : edges[folder]) {
      if (state[next] == 1) {
        std::string cycle;
        std::vector<std::string> members;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) {
          cycle += *it + " -> ";
          members.push_back(*it);
        }
        std::sort(members.begin(), members.end());
        std::string key;
        for (const auto& m : members) key += m + ",";
        if (reported.insert(key).second) faults.push_back("folder cycle: " + cycle + next + " (" + where + ")");
      } else if (state[next] == 0) {
        self(self, next);
      }
    }
    path.pop_back();
    state[folder] = 2;
  };
  for (const auto& [folder, targets] : edges)
    if (state[folder] == 0) visit(visit, folder);
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const auto& line : lines) out << line << '\n';
  return out.str();
}

TEST(IncludeLayers, EverySourceIncludePointsDownTheLayers) {
  const fs::path src = fs::path(BRINDLEMAR_SOURCE_DIR) / "src";
  const auto includes = includes_below(src);
  ASSERT_GT(includes.size(), 100u) << "no sources found under " << src;
  const auto faults = layer_faults(includes);
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(IncludeLayers, UpwardIncludesAndCyclesAreFaults) {
  struct Case {
    std::vector<Include> includes;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {{{"db/statement.cpp", "models/utf8.h"},
        {"services/x/a.cpp", "services/y/b.h"},
        {"lib/a.cpp", "platform/p.h"},
        {"platform/p.cpp", "crypto/c.h"},
        {"platform/gtk/w.cpp", "platform/p.h"}},
       {}},
      {{{"db/statement.cpp", "services/trust_service/trust_records.h"}},
       {"db/statement.cpp includes \"services/trust_service/trust_records.h\": db is below services"}},
      {{{"platform/user_key_store.cpp", "encryption/field_encryption.h"}},
       {"platform/user_key_store.cpp includes \"encryption/field_encryption.h\": platform uses only base, models "
        "and crypto"}},
      {{{"db/schema.cpp", "platform/files.h"}},
       {"db/schema.cpp includes \"platform/files.h\": only services, commands and lib use platform"}},
      {{{"documents/pdf.cpp", "services/x/a.h"}},
       {"documents/pdf.cpp includes \"services/x/a.h\": documents is below services"}},
      {{{"extra/a.cpp", "base/logger.h"}},
       {"extra/a.cpp includes \"base/logger.h\": the folder extra has no place in the layer order"}},
      {{{"services/x/a.cpp", "services/y/b.h"}, {"services/y/b.cpp", "services/x/c.h"}},
       {"folder cycle: services/x -> services/y -> services/x (services/y/b.cpp includes \"services/x/c.h\")"}},
  };
  for (const Case& c : cases) EXPECT_EQ(layer_faults(c.includes), c.faults) << joined(c.faults);
}

}  // namespace
