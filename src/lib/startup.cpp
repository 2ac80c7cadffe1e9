#include "lib/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>

#include <fmt/format.h>

namespace brindlemar {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "gen-app-context";

struct ContextJob {
  AssetSet assets;
  std::expected<AppContext, std::string> result = std::unexpected(std::string("not run"));
};

void* build_context_thread(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->result = build_app_context(job->assets);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, e.what());
    job->result = std::unexpected(std::string(e.what()));
  }
  return nullptr;
}

std::string_view short_file(std::string_view file) {
  const auto src = file.rfind("/src/");
  return src == std::string_view::npos ? file : file.substr(src + 1);
}

std::string current_thread_name() {
  std::array<char, 32> name{};
  if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0) return "?";
  if (::getpid() == ::gettid()) return "main";
  return name.data();
}

}  // namespace

void fatal_exit(std::string_view message, std::source_location where) {
  const std::string text = fmt::format("fatal error in thread '{}' at {}:{}:\n{}\n", current_thread_name(),
                                       short_file(where.file_name()), where.line(), message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

std::expected<AppContext, std::string> build_app_context_on_thread(AssetSet assets) {
  ContextJob job{assets};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::unexpected(std::string(kThreadStartFailure));
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attr, &build_context_thread, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return std::unexpected(std::string(kThreadStartFailure));
  pthread_setname_np(thread, kContextThreadName);
  pthread_join(thread, nullptr);
  if (!job.result) return std::unexpected(std::string(kContextFailure));
  return std::move(job.result);
}

}  // namespace brindlemar
