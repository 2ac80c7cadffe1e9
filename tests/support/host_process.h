// Drives build/brindlemar-host as a child process: one request line in, one reply line out.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_db.h"

namespace brindlemar::testing {

// Variables set in one host's environment on top of the test's own, which stays as it is.
using HostVariables = std::vector<std::pair<std::string, std::string>>;

// What the child takes on before it runs the host: a file-size limit (with SIGXFSZ ignored, so
// a write past it fails with EFBIG as on a full file system), an ordinary user's ids, under
// which permission bits hold, and variables (a test seam's).
struct HostLimits {
  std::optional<rlim_t> file_size_bytes;
  std::optional<uid_t> user;
  HostVariables variables;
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
  // The error text of a reply that must fail; a success is reported as a test failure and
  // answers an empty text.
  std::string error(std::string_view command, const nlohmann::json& args = nlohmann::json::object());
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

// A temporary folder for hosts: their data folder (`data/`) and the per-user key store
// (`config/`, named by XDG_CONFIG_HOME for this process and every host it starts from now on), so
// no key a test makes reaches the real home. The rest is room for the files a test writes,
// outside the data folder as the user's files are.
class HostFolder {
 public:
  HostFolder();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path data() const { return dir_.path() / "data"; }
  std::filesystem::path db_file() const { return data() / "brindlemar.db"; }

 private:
  TempDir dir_;
};

// The file change seam's variables (platform/file_changes.h): the changes counted from the
// host's first reply on, the trace appended to `trace`, and `fault` ("kill:1") when given.
HostVariables file_change_seam(const std::filesystem::path& trace, const char* fault = nullptr);

// A first start as the page makes it: the lock state read, the passphrase set (which must answer
// that it was) and the first unlock. The unlock's value; the caller checks it.
nlohmann::json first_unlock(HostProcess& host, std::string_view passphrase);
// A later start's unlock: the lock state read, then the unlock. The unlock's value.
nlohmann::json unlock(HostProcess& host, std::string_view passphrase);

}  // namespace brindlemar::testing
