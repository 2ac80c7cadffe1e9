// A backup that answered success survives a power loss: through build/brindlemar-host, traced by
// strace, both backups and each document copy flush their folder after the rename that puts the
// file in place, and before the command's reply is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/host_process.h"
#include "support/test_db.h"

extern char** environ;

using brindlemar::testing::HostFolder;
using brindlemar::testing::HostProcess;
using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

std::optional<std::string> strace_path() {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return std::nullopt;
}

// Whether a tracer is attached to every thread of `pid`, waited for up to a bound.
bool traced(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    bool all = true, any = false;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task")) {
      std::ifstream status(task.path() / "status");
      std::string line;
      while (std::getline(status, line))
        if (line.starts_with("TracerPid:")) {
          any = true;
          all = all && std::stoi(line.substr(10)) != 0;
        }
    }
    if (any && all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// What the trace shows of the host: renames, folder flushes and the replies on standard output.
struct Event {
  enum Kind { Rename, Flush, Reply } kind;
  std::string folder;  // the folder renamed in or flushed
  std::string name;    // the name a rename gave
};

std::vector<Event> events(const fs::path& trace) {
  static const std::regex rename_line(R"re(renameat2?\(\d+<([^>]*)>, "[^"]*", \d+<([^>]*)>, "([^"]*)".*\)\s+= 0)re");
  static const std::regex flush_line(R"re(fsync\(\d+<([^>]*)>\)\s+= 0)re");
  static const std::regex reply_line(R"re(write\(1<pipe:)re");
  // A call another thread interrupted is printed in two parts; they are joined again.
  static const std::regex unfinished(R"re(^(\d+) +(.*) <unfinished \.\.\.>$)re");
  static const std::regex resumed(R"re(^(\d+) +<\.\.\. \w+ resumed>(.*)$)re");
  std::map<std::string, std::string> started;
  std::vector<Event> found;
  std::ifstream in(trace);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, unfinished)) {
      started[m[1]] = m[2];
      continue;
    }
    if (std::regex_match(line, m, resumed)) line = started[m[1]] + std::string(m[2]);
    if (std::regex_search(line, m, rename_line)) found.push_back({Event::Rename, m[2], m[3]});
    else if (std::regex_search(line, m, flush_line)) found.push_back({Event::Flush, m[1], ""});
    else if (std::regex_search(line, reply_line)) found.push_back({Event::Reply, "", ""});
  }
  return found;
}

TEST(BackupDurability, BothBackupsAndTheDocumentCopiesFlushTheirFolderBeforeAnswering) {
  const auto strace = strace_path();
  if (!strace) GTEST_SKIP() << "strace is not installed";
  HostFolder dir;
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  std::ofstream(out / "will.pdf") << "THE WILL";
  HostProcess host(dir.data());
  EXPECT_EQ(testing::first_unlock(host, "correct horse 1!"), testing::unlock_reply(true, 0));
  const json trust = host.value("create_trust", {{"name", "Family"}, {"trustType", "living"}});
  host.value("create_entity", {{"entityType", "document"},
                               {"trustId", trust["id"]},
                               {"name", "will.pdf"},
                               {"data", {{"type", "will"}, {"file_path", (out / "will.pdf").string()}}}});
  const fs::path backups = out / "backups";
  fs::create_directories(backups);

  const fs::path trace = dir.path() / "trace";
  std::string tracer = *strace, pid = std::to_string(host.pid()), output = trace.string();
  std::vector<std::string> words = {tracer, "-f",   "-y", "-qq",
                                    "-s",   "64",   "-e", "trace=fsync,rename,renameat,renameat2,write",
                                    "-o",   output, "-p", pid};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t tracer_pid = -1;
  ASSERT_EQ(::posix_spawn(&tracer_pid, tracer.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  if (!traced(host.pid())) {
    ::kill(tracer_pid, SIGKILL);
    ::waitpid(tracer_pid, nullptr, 0);
    GTEST_SKIP() << "strace could not attach to the host (no ptrace here)";
  }
  EXPECT_TRUE(host.value("export_full_backup", {{"outputPath", (backups / "full.json").string()}}).is_string());
  EXPECT_TRUE(host.value("export_unencrypted_backup", {{"outputPath", (backups / "plain.json").string()}}).is_string());
  host.kill();  // the tracer ends with the host
  int status = 0;
  ASSERT_EQ(::waitpid(tracer_pid, &status, 0), tracer_pid);

  // Each command's events come before its reply, in the order the commands were sent.
  const std::vector<Event> all = events(trace);
  std::vector<std::vector<Event>> by_reply(1);
  for (const Event& e : all) {
    if (e.kind == Event::Reply) by_reply.emplace_back();
    else by_reply.back().push_back(e);
  }
  ASSERT_GE(by_reply.size(), 3u) << "both replies are in the trace";
  struct Expected {
    std::size_t reply;
    fs::path folder;
    std::string name;
  };
  const Expected expected[] = {
      {0, backups / "documents", "will.pdf"}, {0, backups, "full.json"}, {1, backups, "plain.json"}};
  for (const Expected& x : expected) {
    const std::vector<Event>& before = by_reply[x.reply];
    const auto renamed = std::find_if(before.begin(), before.end(), [&](const Event& e) {
      return e.kind == Event::Rename && e.folder == x.folder.string() && e.name == x.name;
    });
    ASSERT_NE(renamed, before.end()) << x.name << " is renamed into place before the reply";
    EXPECT_TRUE(std::any_of(renamed, before.end(),
                            [&](const Event& e) { return e.kind == Event::Flush && e.folder == x.folder.string(); }))
        << x.folder << " is flushed after " << x.name << " is renamed, before the reply";
  }
}

}  // namespace
}  // namespace brindlemar
