// startup: process start to the page's first request reaching the back end, for the application
// against a bare WebKitGTK window that loads an empty page from a custom scheme and posts one
// message. Both print "first-command" at that moment. Needs a display (make bench provides one
// with xvfb-run). Also prints the resident memory of the program and its web processes, and the
// sizes of the page's script and style sheet as the program embeds them.
#if defined(BRINDLEMAR_WINDOW_BINARY) && defined(BRINDLEMAR_BARE_WINDOW_BINARY)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "platform/embedded_assets.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Resident kB of pid and every process below it.
long tree_rss_kb(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, long> rss;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    pid_t pid = std::stoi(name), ppid = 0;
    long kb = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("PPid:", 0) == 0) ppid = std::stoi(line.substr(5));
      if (line.rfind("VmRSS:", 0) == 0) kb = std::stol(line.substr(6));
    }
    parent[pid] = ppid;
    rss[pid] = kb;
  }
  long total = 0;
  for (const auto& [pid, kb] : rss) {
    for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0)
      if (p == root) {
        total += kb;
        break;
      }
  }
  return total;
}

struct Started {
  double seconds = -1;
  long rss_kb = 0;
};

Started start_once(const char* binary, const std::vector<std::string>& args, const fs::path& data_home, bool measure) {
  int out[2];
  if (pipe(out) != 0) return {};
  const auto begin = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    unsetenv("BRINDLEMAR_LOG");
    std::vector<char*> argv{const_cast<char*>(binary)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  }
  close(out[1]);
  Started result;
  std::string seen;
  pollfd fd{out[0], POLLIN, 0};
  while (poll(&fd, 1, 20000) > 0) {
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find("first-command\n") != std::string::npos) {
      result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
      break;
    }
  }
  if (measure && result.seconds >= 0) {
    usleep(500 * 1000);  // let the web processes settle after start-up
    result.rss_kb = tree_rss_kb(pid);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  return result;
}

// The script and the style sheet of the page build, compressed as embedded and in full.
void print_page_sizes() {
  for (const auto& asset : brindlemar::embedded_assets()) {
    const std::string_view path = asset.path;
    const bool script = path.ends_with(".js"), style = path.ends_with(".css");
    if (!script && !style) continue;
    std::printf("startup page %s %.*s: %.1f KiB compressed (%.1f KiB)\n", script ? "script" : "style sheet",
                static_cast<int>(path.size()), path.data(), asset.compressed_size / 1024.0, asset.size / 1024.0);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

brindlemar::bench::Timing run_startup() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "startup: no display; run under xvfb-run\n");
    return {0, 1, 1.5};
  }
  const fs::path home = fs::temp_directory_path() / ("brindlemar-bench-startup-" + std::to_string(getpid()));
  fs::create_directories(home);
  // The first start creates the database; it is not timed.
  start_once(BRINDLEMAR_WINDOW_BINARY, {"--startup-probe"}, home, false);
  start_once(BRINDLEMAR_BARE_WINDOW_BINARY, {}, home, false);
  std::vector<double> ours, bare;
  Started last_ours, last_bare;
  constexpr int kRuns = 5;
  for (int i = 0; i < kRuns; ++i) {
    const bool measure = i == kRuns - 1;
    last_ours = start_once(BRINDLEMAR_WINDOW_BINARY, {"--startup-probe"}, home, measure);
    last_bare = start_once(BRINDLEMAR_BARE_WINDOW_BINARY, {}, home, measure);
    if (last_ours.seconds < 0 || last_bare.seconds < 0) {
      std::fprintf(stderr, "startup: a program did not report its first request\n");
      fs::remove_all(home);
      return {1, 0.001, 1.5};
    }
    ours.push_back(last_ours.seconds);
    bare.push_back(last_bare.seconds);
  }
  std::printf("startup resident memory after start-up: brindlemar %.1f MiB, bare window %.1f MiB (with web processes)\n",
              last_ours.rss_kb / 1024.0, last_bare.rss_kb / 1024.0);
  print_page_sizes();
  fs::remove_all(home);
  return {median(ours), median(bare), 1.3};
}

brindlemar::bench::Register startup_case{"startup", run_startup};

}  // namespace

#endif
