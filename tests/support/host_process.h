// Drives build/brindlemar-host as a child process: one request line in, one reply line out.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace brindlemar::testing {

// What the child takes on before it runs the host: a file-size limit (with SIGXFSZ ignored, so
// a write past it fails with EFBIG as on a full file system) and an ordinary user's ids, under
// which permission bits hold.
struct HostLimits {
  std::optional<rlim_t> file_size_bytes;
  std::optional<uid_t> user;
};

// The program every HostProcess starts: build/brindlemar-host, or while a ScopedHostProgram lives
// the one it names (the innermost one when they nest). Not thread-safe, as the tests that start
// hosts are not.
const std::filesystem::path& host_program();

class ScopedHostProgram {
 public:
  explicit ScopedHostProgram(std::filesystem::path program);
  ~ScopedHostProgram();
  ScopedHostProgram(const ScopedHostProgram&) = delete;
  ScopedHostProgram& operator=(const ScopedHostProgram&) = delete;

 private:
  std::filesystem::path previous_;
};

class HostProcess {
 public:
  explicit HostProcess(const std::filesystem::path& data_dir);
  HostProcess(const std::filesystem::path& data_dir, const HostLimits& limits);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Sends {"id":n,"cmd":..,"args":..} and returns the reply line as sent by the host.
  std::string request_line(std::string_view command, const nlohmann::json& args);
  // The same with the arguments as JSON text, for values too deep to build as a tree: copying or
  // printing one recurses once per level, which overflows the stack of a sanitizer build.
  std::string request_line_text(std::string_view command, std::string_view args_text);
  // The reply parsed; {"ok":..,"value"|"error":..}.
  nlohmann::json request(std::string_view command, const nlohmann::json& args = nlohmann::json::object());
  // The value of a reply that must succeed; a failure is reported as a test failure (with the
  // command and the error) and answers null.
  nlohmann::json value(std::string_view command, const nlohmann::json& args = nlohmann::json::object());
  // Sends a request without waiting for its reply.
  void send(std::string_view command, const nlohmann::json& args);
  void send_text(std::string_view command, std::string_view args_text);
  // The next reply line; nothing once the host has closed its output (it has ended).
  std::optional<std::string> read_line();
  // Ends the host at once with SIGKILL, as a crash would, and waits for it.
  void kill();
  // Waits for a host that ends by itself (its input is closed first): its exit code, or -1 when
  // a signal ended it.
  int wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* to_host_ = nullptr;
  FILE* from_host_ = nullptr;
  int next_id_ = 1;
};

}  // namespace brindlemar::testing
