/*
 * Runs the host as a child with its standard input and output on two pipes and exchanges lines of
 * JSON with it. The constructor uses posix_spawn, or fork when the child must set limits or ids
 * first. Every request goes out through send_text and replies come back through read_line in
 * order, without matching ids, so the reply to a bare send must be read before the next request.
 * Reaping the child sets pid_ to -1, which tells later calls and the destructor not to wait again.
 */
#include "support/host_process.h"

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "platform/file_changes.h"

extern char** environ;

namespace brindlemar::testing {

namespace {

// Hands out the one path that all hosts share, as a mutable reference so that ScopedHostProgram
// can swap it. As a local static it is ready on first use, whatever the order of static
// initialization.
std::filesystem::path& current_host_program() {
  static std::filesystem::path program = BRINDLEMAR_HOST_PATH;
  return program;
}

// The test's own environment with `variables` set on top, as execve takes it: pointers into
// `texts`, which must outlive them.
std::vector<char*> host_environment(const HostVariables& variables, std::vector<std::string>& texts) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The "=" must follow the name directly: setting PATH drops "PATH=/bin" but keeps "PATH_X=1".
    const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const auto& variable) {
      return text.starts_with(variable.first) && text.substr(variable.first.size()).starts_with('=');
    });
    if (!replaced) texts.emplace_back(text);
  }
  for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
  // The pointers are taken only once `texts` is complete, since growing the vector moves its
  // strings.
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

const std::filesystem::path& host_program() { return current_host_program(); }

ScopedHostProgram::ScopedHostProgram(std::filesystem::path program)
    : previous_(std::exchange(current_host_program(), std::move(program))) {}

ScopedHostProgram::~ScopedHostProgram() { current_host_program() = std::move(previous_); }

HostProcess::HostProcess(const std::filesystem::path& data_dir) : HostProcess(data_dir, HostLimits{}) {}

HostProcess::HostProcess(const std::filesystem::path& data_dir, const HostLimits& limits) {
  // A host that has ended must not end the test with it: a request written to it then fails
  // quietly and the missing reply says what happened.
  std::signal(SIGPIPE, SIG_IGN);
  // The host reads in_pipe[0] and writes out_pipe[1]; this process keeps the other two ends.
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  std::string host = host_program().string();
  std::string flag = "--data-dir";
  std::string dir = data_dir.string();
  char* argv[] = {host.data(), flag.data(), dir.data(), nullptr};
  std::vector<std::string> environment_texts;
  const std::vector<char*> envp = host_environment(limits.variables, environment_texts);
  if (!limits.file_size_bytes && !limits.user) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    // A child holding the write end of its own input would never see end of file, and closing the
    // stream here would not end it.
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    const int rc = posix_spawn(&pid_, host.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure by its return value and may leave the pid unset, so -1 brings
    // both branches to the same check below.
    if (rc != 0) pid_ = -1;
  } else {
    // Posix spawn sets neither limits nor ids: the child does, with async-signal-safe calls only.
    pid_ = fork();
    if (pid_ == 0) {
      // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
      // would run and flush a second time.
      if (dup2(in_pipe[0], STDIN_FILENO) < 0 || dup2(out_pipe[1], STDOUT_FILENO) < 0) _exit(127);
      close(in_pipe[0]);
      close(in_pipe[1]);
      close(out_pipe[0]);
      close(out_pipe[1]);
      if (limits.file_size_bytes) {
        const struct rlimit limit = {*limits.file_size_bytes, *limits.file_size_bytes};
        // An ignored signal stays ignored across execve, so the setting reaches the host.
        if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      }
      // The order matters: once setuid has given up root, the groups could no longer be changed.
      // The user's number serves as the group id too.
      if (limits.user && (setgroups(0, nullptr) != 0 || setgid(*limits.user) != 0 || setuid(*limits.user) != 0))
        _exit(127);
      execve(argv[0], argv, envp.data());
      // A failed execve shows only as exit code 127 and a closed output. The constructor does not
      // throw for it, as fork itself succeeded.
      _exit(127);
    }
  }
  // While this process held the host's output end open, reading would never reach end of file
  // after the host had ended.
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (pid_ < 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    throw std::runtime_error("cannot start " + host);
  }
  // The streams own the descriptors from here on, so fclose closes the pipes.
  to_host_ = fdopen(in_pipe[1], "w");
  from_host_ = fdopen(out_pipe[0], "r");
}

// Closing its input tells the host to finish, and closing its output keeps it from blocking on a
// full pipe. The wait lasts until it ends.
HostProcess::~HostProcess() {
  if (to_host_) fclose(to_host_);
  if (from_host_) fclose(from_host_);
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

void HostProcess::send(std::string_view command, const nlohmann::json& args) { send_text(command, args.dump()); }

// `args_text` is inserted as it is, so it must be valid JSON without a line break, which would
// split the request.
void HostProcess::send_text(std::string_view command, std::string_view args_text) {
  const std::string text = "{\"id\":" + std::to_string(next_id_++) + ",\"cmd\":" + nlohmann::json(command).dump() +
                           ",\"args\":" + std::string(args_text) + "}\n";
  fwrite(text.data(), 1, text.size(), to_host_);
  // Without the flush the request could stay in the buffer while both sides wait for each other.
  fflush(to_host_);
}

void HostProcess::kill() {
  // The guard matters beyond a second call: signalling pid -1 would reach every process the user
  // may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

int HostProcess::wait() {
  if (pid_ <= 0) return -1;
  if (to_host_) fclose(to_host_);
  // Cleared so that the destructor does not close the stream twice. Nothing can be sent after
  // this.
  to_host_ = nullptr;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string HostProcess::request_line(std::string_view command, const nlohmann::json& args) {
  return request_line_text(command, args.dump());
}

std::string HostProcess::request_line_text(std::string_view command, std::string_view args_text) {
  send_text(command, args_text);
  auto line = read_line();
  if (!line) throw std::runtime_error("brindlemar-host closed its output");
  return std::move(*line);
}

std::optional<std::string> HostProcess::read_line() {
  std::string line;
  char buffer[65536];
  // fgets returns at most 65535 characters at a time, so a line of 200000 is joined from four
  // pieces.
  while (fgets(buffer, sizeof buffer, from_host_) != nullptr) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') break;
  }
  if (line.empty()) return std::nullopt;
  line.pop_back();
  return line;
}

nlohmann::json HostProcess::request(std::string_view command, const nlohmann::json& args) {
  return nlohmann::json::parse(request_line(command, args));
}

nlohmann::json HostProcess::value(std::string_view command, const nlohmann::json& args) {
  // Not const: on a failed reply, operator[] adds the missing "value" as null and returns that.
  nlohmann::json reply = request(command, args);
  EXPECT_EQ(reply["ok"], true) << command << " " << args.dump() << ": " << reply.dump();
  return reply["value"];
}

std::string HostProcess::error(std::string_view command, const nlohmann::json& args) {
  const nlohmann::json reply = request(command, args);
  EXPECT_EQ(reply["ok"], false) << command << ": " << reply.dump();
  return reply.value("error", "");
}

// The destructor does not undo the variable, and a host copies the environment when it starts, so
// create the folder before its hosts.
HostFolder::HostFolder() { ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1); }

HostVariables file_change_seam(const std::filesystem::path& trace, const char* fault) {
  HostVariables variables = {{kFileChangeFromReplyVariable, "1"}, {kFileChangeTraceVariable, trace.string()}};
  // Without a fault the variable is left out altogether, not set to an empty text.
  if (fault != nullptr) variables.emplace_back(kFileChangeFaultVariable, fault);
  return variables;
}

nlohmann::json first_unlock(HostProcess& host, std::string_view passphrase) {
  host.value("get_lock_state");
  EXPECT_EQ(host.value("set_passphrase", {{"passphrase", passphrase}}), "Passphrase set successfully");
  return host.value("unlock_app", {{"passphrase", passphrase}});
}

nlohmann::json unlock(HostProcess& host, std::string_view passphrase) {
  host.value("get_lock_state");
  return host.value("unlock_app", {{"passphrase", passphrase}});
}

}  // namespace brindlemar::testing
