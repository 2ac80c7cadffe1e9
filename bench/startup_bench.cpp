// startup: process start to the page's first request reaching the back end, for the application
// against a bare WebKitGTK window that loads an empty page from a custom scheme and posts one
// message. Both print "first-command" at that moment. Needs a display (make bench provides one
// with xvfb-run). Also prints the memory of the program and its web processes (resident and
// proportional, once both have settled), and the sizes of the page's script and style sheet as
// the program embeds them.
#if defined(BRINDLEMAR_WINDOW_BINARY) && defined(BRINDLEMAR_BARE_WINDOW_BINARY)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "platform/embedded_assets.h"

namespace {

namespace fs = std::filesystem;

// The processes below `root`, itself included.
std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("PPid:", 0) == 0) {
        parent[std::stoi(name)] = std::stoi(line.substr(5));
        break;
      }
  }
  std::vector<pid_t> tree;
  for (const auto& [pid, ppid] : parent)
    for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0)
      if (p == root) {
        tree.push_back(pid);
        break;
      }
  return tree;
}

struct Memory {
  long rss_kb = 0;
  long pss_kb = 0;      // proportional: shared pages divided among the processes that map them
  long private_kb = 0;  // mapped by this tree alone: unmoved by other programs on the machine
};

// The tree's memory, from each process's smaps_rollup.
Memory tree_memory(pid_t root) {
  Memory total;
  for (pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (line.rfind("Rss:", 0) == 0) total.rss_kb += std::stol(line.substr(4));
      if (line.rfind("Pss:", 0) == 0) total.pss_kb += std::stol(line.substr(4));
      if (line.rfind("Private_Clean:", 0) == 0) total.private_kb += std::stol(line.substr(14));
      if (line.rfind("Private_Dirty:", 0) == 0) total.private_kb += std::stol(line.substr(14));
    }
  }
  return total;
}

// The tree's memory once it has stopped growing: two readings 100 ms apart within 1% of each
// other (at most five seconds).
Memory settled_memory(pid_t root) {
  Memory last = tree_memory(root);
  for (int i = 0; i < 50; ++i) {
    usleep(100 * 1000);
    const Memory now = tree_memory(root);
    const bool steady = std::labs(now.pss_kb - last.pss_kb) * 100 <= last.pss_kb;
    last = now;
    if (steady) break;
  }
  return last;
}

// One start of a program, from fork to its "first-command" line.
class Launch {
 public:
  Launch(const char* binary, std::vector<std::string> args, fs::path data_home)
      : binary_(binary), args_(std::move(args)), data_home_(std::move(data_home)) {}
  ~Launch() { stop(); }

  // Timed: starts the program and waits for its first request (at most 20 seconds).
  void start() {
    stop();
    reported_ = false;
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
      unsetenv("BRINDLEMAR_LOG");
      std::vector<char*> argv{const_cast<char*>(binary_)};
      for (const auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary_, argv.data());
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
    std::string seen;
    pollfd fd{fd_, POLLIN, 0};
    while (poll(&fd, 1, 20000) > 0) {
      char buffer[256];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
      if (seen.find("first-command\n") != std::string::npos) {
        reported_ = true;
        break;
      }
    }
  }
  // Not timed: the memory of the running program, then its end.
  brindlemar::bench::Check finish(Memory* memory) {
    if (memory && reported_) *memory = settled_memory(pid_);
    stop();
    return brindlemar::bench::expect(reported_,
                                     fs::path(binary_).filename().string() + " did not report its first request");
  }

 private:
  void stop() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
    pid_ = -1;
    fd_ = -1;
  }

  const char* binary_;
  std::vector<std::string> args_;
  fs::path data_home_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool reported_ = false;
};

// The script and the style sheet of the page build, compressed as embedded and in full.
std::vector<std::string> page_sizes() {
  std::vector<std::string> lines;
  for (const auto& asset : brindlemar::embedded_assets()) {
    const std::string_view path = asset.path;
    const bool script = path.ends_with(".js"), style = path.ends_with(".css");
    if (!script && !style) continue;
    char line[256];
    std::snprintf(line, sizeof line, "page %s %.*s: %.1f KiB compressed (%.1f KiB)", script ? "script" : "style sheet",
                  static_cast<int>(path.size()), path.data(), asset.compressed_size / 1024.0, asset.size / 1024.0);
    lines.emplace_back(line);
  }
  return lines;
}

brindlemar::bench::Result run_startup() {
  using namespace brindlemar::bench;
  const std::string method =
      "ours = brindlemar --startup-probe from fork to the page's first request reaching the back end; baseline = a "
      "bare WebKitGTK window loading an empty page from a custom scheme, from fork to its first message";
  if (std::getenv("DISPLAY") == nullptr) return failed(method, "no display; run under xvfb-run");
  const fs::path home = fs::temp_directory_path() / ("brindlemar-bench-startup-" + std::to_string(getpid()));
  fs::create_directories(home);
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{home};
  // The first start creates the database; the warm-ups are not timed.
  Launch ours_launch(BRINDLEMAR_WINDOW_BINARY, {"--startup-probe"}, home);
  Launch bare_launch(BRINDLEMAR_BARE_WINDOW_BINARY, {}, home);
  constexpr int kPairs = 15, kMeasured = 5;
  int ours_runs = 0, bare_runs = 0;
  std::vector<Memory> ours_memory, bare_memory;
  // Memory is read after each of the last few timed starts of each side; the medians are shown.
  const auto measured = [&](int& runs, std::vector<Memory>& memory) -> Memory* {
    if (++runs <= 2 + kPairs - kMeasured) return nullptr;
    return &memory.emplace_back();
  };
  Side ours{
      .work = [&] { ours_launch.start(); },
      .check = [&] { return ours_launch.finish(measured(ours_runs, ours_memory)); },
  };
  Side bare{
      .work = [&] { bare_launch.start(); },
      .check = [&] { return bare_launch.finish(measured(bare_runs, bare_memory)); },
  };
  Result result = measure({.text = method, .limit = 1.1, .warmups = 2, .pairs = kPairs}, ours, bare);
  if (!result.error.empty()) return result;
  const auto median_of = [](std::vector<Memory> all, long Memory::*field) {
    std::sort(all.begin(), all.end(), [&](const Memory& a, const Memory& b) { return a.*field < b.*field; });
    return all[all.size() / 2].*field / 1024.0;
  };
  const double ours_pss = median_of(ours_memory, &Memory::pss_kb), bare_pss = median_of(bare_memory, &Memory::pss_kb);
  const double ours_private = median_of(ours_memory, &Memory::private_kb);
  const double bare_private = median_of(bare_memory, &Memory::private_kb);
  char line[384];
  std::snprintf(
      line, sizeof line,
      "memory after start-up with the web processes, median of %d: brindlemar %.1f MiB proportional (%.1f MiB "
      "private, %.1f MiB resident), bare window %.1f MiB (%.1f MiB, %.1f MiB); overhead %.1f MiB proportional, "
      "%.1f MiB private",
      kMeasured, ours_pss, ours_private, median_of(ours_memory, &Memory::rss_kb), bare_pss, bare_private,
      median_of(bare_memory, &Memory::rss_kb), ours_pss - bare_pss, ours_private - bare_private);
  result.notes.emplace_back(line);
  for (std::string& size : page_sizes()) result.notes.push_back(std::move(size));
  return result;
}

brindlemar::bench::Register startup_case{"startup", run_startup};

}  // namespace

#endif
