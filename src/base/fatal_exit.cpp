/*
 * Builds one report from the thread's name, the source position and the message, writes it in a
 * single call and ends the process.
 */
#include "base/fatal_exit.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace brindlemar {

namespace {

// Cuts at the last "/src/": "/work/src/base/a.cpp" becomes "src/base/a.cpp".
std::string_view short_file(std::string_view file) {
  const auto src = file.rfind("/src/");
  return src == std::string_view::npos ? file : file.substr(src + 1);
}

std::string current_thread_name() {
  std::array<char, 32> name{};
  if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0) return "?";
  // On Linux the main thread's id equals the process id; its pthread name would be the program's.
  if (::getpid() == ::gettid()) return "main";
  return name.data();
}

}  // namespace

void fatal_exit(std::string_view message, std::source_location where) {
  const std::string text = fmt::format("fatal error in thread '{}' at {}:{}:\n{}\n", current_thread_name(),
                                       short_file(where.file_name()), where.line(), message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  // _Exit need not flush stdio, hence the fflush before it.
  std::_Exit(kFatalExitStatus);
}

}  // namespace brindlemar
