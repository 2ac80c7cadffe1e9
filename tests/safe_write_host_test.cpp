// Exports over an existing file, with build/brindlemar-host killed at ten points of the write:
// the target is always the old file or the whole new one, and no temporary file is left once
// the host has started again.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/host_process.h"
#include "support/sqlite_file.h"

using brindlemar::testing::HostFolder;
using brindlemar::testing::HostProcess;
using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The temporary files of the writer in `folder`.
std::vector<fs::path> temporary_files(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".brindlemar-") && name.ends_with(".tmp")) found.push_back(entry.path());
  }
  return found;
}

std::uintmax_t temporary_size(const fs::path& folder) {
  std::uintmax_t size = 0;
  std::error_code ec;
  for (const fs::path& file : temporary_files(folder)) size = std::max(size, fs::file_size(file, ec));
  return size;
}

// Wakes a wait whenever a file in the folder is written, made, renamed or removed, so the
// wait checks its condition again only then (and at least every 50 ms), without spinning.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << "inotify_init1 failed";
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_DELETE), 0);
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Until `reached()` holds or the deadline has passed; an event that comes between a check and
  // the poll is queued, so it wakes the poll at once.
  void wait_until(const std::function<bool()>& reached, std::chrono::steady_clock::time_point deadline) {
    while (!reached() && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      (void)::poll(&ready, 1, 50);
      char events[4096];
      while (::read(fd_, events, sizeof events) > 0) {
      }
    }
  }

 private:
  int fd_;
};

// A host that has read the lock state, as the page does first.
struct Host {
  explicit Host(const fs::path& data) : process(data) { process.value("get_lock_state"); }
  HostProcess process;
};

struct Export {
  std::string label;
  std::string command;
  json args;                                      // outputPath is added
  std::function<std::string(std::string)> fixed;  // the bytes with what changes between runs taken out
};

// The text with the value of each named text member ("name": "value") left empty. A plain scan:
// std::regex over a file of megabytes takes a minute in a sanitizer build.
std::string without(std::string_view text, std::initializer_list<std::string_view> members) {
  std::string kept(text);
  for (const std::string_view member : members) {
    const std::string key = "\"" + std::string(member) + "\": \"";
    std::string next;
    next.reserve(kept.size());
    std::size_t from = 0;
    for (std::size_t at = kept.find(key); at != std::string::npos; at = kept.find(key, from)) {
      const std::size_t value = at + key.size();
      const std::size_t end = kept.find('"', value);
      if (end == std::string::npos) break;
      next.append(kept, from, value - from);
      from = end;
    }
    next.append(kept, from);
    kept = std::move(next);
  }
  return kept;
}

class KilledExport : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_.data();
    out_ = dir_.path() / "out";
    fs::create_directories(out_);
    {
      Host host(data_);
      trust_ = host.process.value("create_trust", {{"name", "Large"}, {"trustType", "living"}, {"state", "CA"}})["id"];
      json clauses = json::array();
      for (int i = 0; i < 40; ++i)
        clauses.push_back({{"clause_id", "custom-" + std::to_string(i)},
                           {"is_included", true},
                           {"order", i},
                           {"custom_text", std::string(6000, 'a' + i % 26) + " ends here."}});
      host.process.value("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", clauses.dump()}});
    }
    // Terms long enough that the file takes a while to write, written into the file directly: sent
    // to the host, a six-megabyte request takes it seconds to read here. The exports under test
    // only read the terms, so the column alone is set.
    testing::RawFile db(dir_.db_file());
    testing::query_rows(db.conn(), "UPDATE trusts SET terms = ?1 WHERE id = ?2", {std::string(6 << 20, 't'), trust_});
    EXPECT_EQ(testing::query_value(db.conn(), "SELECT length(terms) FROM trusts WHERE id = ?1", {trust_}),
              std::to_string(6 << 20));
  }

  // The export run once to its end: its bytes, fixed.
  std::string complete_export(const Export& e, const fs::path& target) {
    Host host(data_);
    json args = e.args;
    args["outputPath"] = target.string();
    host.process.value(e.command, args);
    return e.fixed(testing::read_file_bytes(target));
  }

  void run(const Export& e) {
    const fs::path target = out_ / ("target-" + e.label);
    const std::string new_bytes = complete_export(e, out_ / ("reference-" + e.label));
    const std::string old_bytes = "THE OLD FILE, WHOLE\n" + std::string(100000, 'o');
    const auto final_size = new_bytes.size();
    FolderWatch watch(out_);
    for (int point = 0; point < 10; ++point) {
      {
        std::ofstream(target, std::ios::binary) << old_bytes;
        const ino_t old_inode = inode_of(target);
        Host host(data_);
        // The start that follows a kill removes what the killed write left: this one for the
        // point before, a last one after the loop for the last point.
        if (point > 0) {
          EXPECT_TRUE(temporary_files(out_).empty()) << e.label << " at point " << point - 1;
        }
        json args = e.args;
        args["outputPath"] = target.string();
        host.process.send(e.command, args);
        // Point 0: at once; 1: a temporary file exists; 2 to 8: it holds a seventh more of the
        // new file each; 9: the new file has taken the target's place.
        auto reached = [&] {
          if (point == 0) return true;
          if (inode_of(target) != old_inode) return true;
          if (point == 9) return false;
          if (temporary_files(out_).empty()) return false;
          return temporary_size(out_) >= final_size * static_cast<std::uintmax_t>(point - 1) / 7;
        };
        watch.wait_until(reached, std::chrono::steady_clock::now() + std::chrono::seconds(60));
        host.process.kill();
      }
      const std::string now = testing::read_file_bytes(target);
      EXPECT_TRUE(now == old_bytes || e.fixed(now) == new_bytes)
          << e.label << " at point " << point << ": " << now.size() << " bytes, neither file";
      // The points span the write: the first comes before it, the last after it.
      if (point == 0) {
        EXPECT_TRUE(now == old_bytes) << e.label;
      }
      if (point == 9) {
        EXPECT_TRUE(e.fixed(now) == new_bytes) << e.label;
      }
    }
    { Host restarted(data_); }
    EXPECT_TRUE(temporary_files(out_).empty()) << e.label << " at point 9";
  }

  HostFolder dir_;
  fs::path data_, out_;
  std::string trust_;
};

TEST_F(KilledExport, TermsPdfIsTheOldFileOrTheWholeNewOne) {
  run({"pdf", "export_terms_pdf", {{"trustId", trust_}}, [](std::string s) { return s; }});
}

TEST_F(KilledExport, TermsJsonFileIsTheOldFileOrTheWholeNewOne) {
  run({"json", "export_terms_json_to_file", {{"trustId", trust_}}, [](std::string s) {
         return without(s, {"generated_at"});
       }});
}

TEST_F(KilledExport, FullBackupIsTheOldFileOrTheWholeNewOne) {
  run({"backup", "export_full_backup", json::object(), [](std::string s) {
         return without(s, {"exported_at", "created_at", "updated_at"});
       }});
}

}  // namespace
}  // namespace brindlemar
