/*
 * Runs the context build on a thread of its own and blocks until it ends. The assets go in and the
 * result comes back through one job struct on the caller's stack.
 */
#include "lib/startup.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

#include <fmt/format.h>

namespace brindlemar {

namespace {

constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;
// 15 characters, the longest thread name Linux takes besides the terminating zero.
constexpr const char* kContextThreadName = "gen-app-context";

struct ContextJob {
  AssetSet assets;
  std::expected<AppContext, std::string> result = std::unexpected(std::string("not run"));
};

void* build_context_thread(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  // An exception leaving a thread's start function would end the process, so it is turned into an
  // error result here.
  try {
    job->result = build_app_context(job->assets);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, e.what());
    job->result = std::unexpected(std::string(e.what()));
  }
  return nullptr;
}

}  // namespace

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
  // The thread writes into `job`, so the join has to come before the result is read and before
  // `job` goes out of scope.
  pthread_join(thread, nullptr);
  if (!job.result) return std::unexpected(std::string(kContextFailure));
  return std::move(job.result);
}

}  // namespace brindlemar
