// Start-up as the user sees it: the log lines and their form, the data directory, the failure
// texts, and the asset lookup of the embedded page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <brotli/encode.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/logger.h"
#include "lib/setup.h"
#include "lib/startup.h"
#include "platform/app_context.h"
#include "platform/assets.h"
#include "platform/paths.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using brindlemar::LogLevel;
using brindlemar::testing::TempDir;

namespace {

// Checks start-up partly by running the host executable and reading its exit status and stderr,
// and partly by calling the logger, path, context and asset functions directly. The host runs show
// which lines reach the user at a given log setting, how the data folder is made and how a failed
// start ends. The asset tests compress small bodies themselves, build a table over them and follow
// a request through lookup and decompression.
struct HostRun {
  int status;
  std::string err;
};

// Runs the headless host on an empty input with the given environment prefix.
HostRun run_host(const std::string& env, const std::filesystem::path& data_dir, const TempDir& scratch) {
  // Each run overwrites the same file, and its bytes are read before returning, so an earlier
  // HostRun keeps its own text.
  const auto err = scratch.path() / "stderr.txt";
  // The prefix stands before the program's path, so it can be a list of variable assignments or an
  // "env -u NAME" that removes one inherited from the tester's shell.
  const std::string command = env + " " + BRINDLEMAR_HOST_PATH + " --data-dir '" + data_dir.string() +
                              "' < /dev/null > /dev/null 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not an exit code. Anything but a normal exit becomes -1,
  // which no test expects.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, brindlemar::testing::read_file_bytes(err)};
}

}  // namespace

TEST(Logger, LineForm) {
  const std::string time = "2024-05-01T10:20:30.004Z";
  // The level is padded to five characters, so INFO and WARN are followed by two spaces and ERROR
  // by one. The time is passed in, which keeps the whole line comparable.
  EXPECT_EQ(brindlemar::format_log_line(LogLevel::Info, "brindlemar_lib", "Brindlemar starting...", false, time),
            "[2024-05-01T10:20:30.004Z INFO  brindlemar_lib] Brindlemar starting...\n");
  EXPECT_EQ(brindlemar::format_log_line(LogLevel::Warn, "brindlemar_lib::db", "m", false, time),
            "[2024-05-01T10:20:30.004Z WARN  brindlemar_lib::db] m\n");
  EXPECT_EQ(brindlemar::format_log_line(LogLevel::Error, "t", "m", false, time),
            "[2024-05-01T10:20:30.004Z ERROR t] m\n");
  // Colour wraps the level word alone; the rest of the line is the same as without it.
  EXPECT_EQ(brindlemar::format_log_line(LogLevel::Error, "t", "m", true, time),
            "[2024-05-01T10:20:30.004Z \x1b[31mERROR\x1b[0m t] m\n");
}

TEST(Logger, ThresholdDirectives) {
  struct Case {
    std::string directives;
    LogLevel level;
    std::string target;
    bool enabled;
  };
  // With no directive only errors pass, and that also holds for targets a directive does not name.
  // A more specific target overrides a broader one: with
  // "brindlemar_lib=info,brindlemar_lib::db=error" an info line from db is dropped although the
  // first part would allow it.
  const Case cases[] = {
      {"", LogLevel::Error, "brindlemar_lib", true},
      {"", LogLevel::Warn, "brindlemar_lib", false},
      {"info", LogLevel::Info, "brindlemar_lib::commands", true},
      {"INFO", LogLevel::Debug, "brindlemar_lib", false},
      {"brindlemar_lib::db=debug", LogLevel::Debug, "brindlemar_lib::db", true},
      {"brindlemar_lib::db=debug", LogLevel::Info, "brindlemar_lib::commands", false},
      {"brindlemar_lib::db=debug", LogLevel::Error, "brindlemar_lib::commands", true},
      {"warn,brindlemar_lib::commands=trace", LogLevel::Trace, "brindlemar_lib::commands", true},
      {"warn,brindlemar_lib::commands=trace", LogLevel::Info, "brindlemar_lib", false},
      {"info,brindlemar_lib::db=off", LogLevel::Error, "brindlemar_lib::db", false},
      {"brindlemar_lib=info,brindlemar_lib::db=error", LogLevel::Info, "brindlemar_lib::db", false},
      {"off", LogLevel::Error, "brindlemar_lib", false},
      {"nonsense=loud", LogLevel::Warn, "brindlemar_lib", false},
  };
  for (const auto& c : cases) {
    brindlemar::init_logger(c.directives, false);
    EXPECT_EQ(brindlemar::log_enabled(c.level, c.target), c.enabled) << c.directives << " / " << c.target;
  }
  // The threshold is shared by the whole process, so it is put back to the default for the tests
  // that follow.
  brindlemar::init_logger("", false);
}

TEST(StartupLog, InfoShowsStartAndSuccessInOrderUnsetShowsNothing) {
  TempDir scratch;
  // Neither "new" nor the folder inside it exists yet, so the host has to create both levels.
  const auto data = scratch.path() / "new" / "org.brindlemar.Brindlemar";
  auto info = run_host("BRINDLEMAR_LOG=info BRINDLEMAR_LOG_STYLE=never", data, scratch);
  ASSERT_EQ(info.status, 0) << info.err;
  // Only info lines of brindlemar_lib match, and the group keeps the message without its time and
  // level. Lines of any other form are passed over.
  const std::regex line(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z INFO  brindlemar_lib\] (.*))");
  std::vector<std::string> messages;
  std::istringstream lines(info.err);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_match(text, m, line)) messages.push_back(m[1]);
  }
  const auto pos = std::find(messages.begin(), messages.end(), "Brindlemar initialized successfully");
  ASSERT_NE(pos, messages.end()) << info.err;
  const std::string expected_path = "Database path: \"" + (data / "brindlemar.db").string() + "\"";
  // The search ends at the success line, so getting pos back means that the path was not logged
  // before it. This checks the order as well as the presence.
  ASSERT_NE(std::find(messages.begin(), pos, expected_path), pos) << info.err;

  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  // The folder is open to its owner alone, with no bits for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The same folder is used again, so this also covers a start on existing data. With the variable
  // removed, a good start prints nothing.
  auto quiet = run_host("env -u BRINDLEMAR_LOG", data, scratch);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(StartupLog, DatabasePathIsShownInItsQuotedFormOnOneLine) {
  // Quotes, backslashes, line feeds, returns and tabs get their short escapes, and other control
  // characters a hex form without padding. Valid UTF-8 such as é stays. In the last case 0xC3
  // would begin a two-byte character, but "(" cannot continue it, so the byte is shown as \xC3 and
  // the bracket is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/a/org.brindlemar.Brindlemar/brindlemar.db", "\"/home/a/org.brindlemar.Brindlemar/brindlemar.db\""},
      {"/x/back\\slash \"quoted\"/é", "\"/x/back\\\\slash \\\"quoted\\\"/é\""},
      {"/x/line\nbreak\r\tend", "\"/x/line\\nbreak\\r\\tend\""},
      {"/x/\x01\x1b\x7f", "\"/x/\\u{1}\\u{1b}\\u{7f}\""},
      {"/x/\xff\xc3(", "\"/x/\\xFF\\xC3(\""},
  };
  for (const auto& [path, shown] : cases) EXPECT_EQ(brindlemar::path_debug_form(path), shown) << path;
}

TEST(StartupLog, FailuresPrintTheirTextsAndExit101) {
  TempDir scratch;
  // A plain file stands where the data folder should be, so creating the folder fails with "File
  // exists".
  std::ofstream(scratch.path() / "file") << "x";
  auto blocked = run_host("env -u BRINDLEMAR_LOG", scratch.path() / "file", scratch);
  EXPECT_EQ(blocked.status, 101);
  EXPECT_NE(blocked.err.find("] Failed to create app data dir: File exists\n"), std::string::npos) << blocked.err;
  // The text appears twice: above as the end of a log line, and here on a line of its own without
  // the log prefix.
  EXPECT_NE(blocked.err.find("\nFailed to create app data dir: File exists\n"), std::string::npos) << blocked.err;

  std::filesystem::create_directory(scratch.path() / "bad");
  // These 4096 equal bytes have no SQLite header, so the file exists but does not open as a
  // database.
  std::ofstream(scratch.path() / "bad" / "brindlemar.db") << std::string(4096, 'n');
  auto bad = run_host("env -u BRINDLEMAR_LOG", scratch.path() / "bad", scratch);
  EXPECT_EQ(bad.status, 101);
  EXPECT_NE(bad.err.find("ERROR brindlemar_lib] Failed to initialize database: "), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("\nDatabase initialization failed: "), std::string::npos) << bad.err;

  // The failed path lookup is handed in directly, which needs no broken environment and no
  // separate process.
  auto unresolved = brindlemar::setup_app(std::unexpected(std::string("unknown path")));
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error(), "Failed to get app data dir: unknown path");
}

TEST(Paths, DataDirectoryFollowsXdgDataHome) {
  const char* saved_data = std::getenv("XDG_DATA_HOME");
  // The text is copied because the setenv calls below may change or free what getenv pointed to.
  // Afterwards saved_data serves only to tell whether the variable was set.
  const std::string saved = saved_data ? saved_data : "";
  const char* saved_home_raw = std::getenv("HOME");
  const std::string saved_home = saved_home_raw ? saved_home_raw : "";
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(*brindlemar::app_data_dir("org.brindlemar.Brindlemar"), "/srv/data/org.brindlemar.Brindlemar");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and the default
  // below HOME is used.
  EXPECT_EQ(*brindlemar::app_data_dir("org.brindlemar.Brindlemar"),
            "/home/someone/.local/share/org.brindlemar.Brindlemar");
  if (saved_home_raw) ::setenv("HOME", saved_home.c_str(), 1);
  if (saved_data) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

TEST(StartupThread, BuildsTheContextOnItsOwnThread) {
  auto context = brindlemar::build_app_context_on_thread({});
  ASSERT_TRUE(context);
  EXPECT_EQ(context->window.title, "Brindlemar");
  EXPECT_EQ(context->window.width, 1200);
  EXPECT_EQ(context->window.min_height, 600);
  EXPECT_EQ(context->identity.identifier, brindlemar::kApplicationId);
}

namespace {

struct CompressedAsset {
  std::string path, body, compressed;
};

CompressedAsset compress(std::string path, std::string body) {
  // The buffer has room for the largest possible output. size goes in as the capacity and comes
  // out as the number of bytes written, to which the buffer is then cut.
  std::string out(BrotliEncoderMaxCompressedSize(body.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                        reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return {std::move(path), std::move(body), std::move(out)};
}

}  // namespace

TEST(Assets, LookupFallbacks) {
  // The table below holds pointers into these strings, so files must outlive it and stay
  // unchanged. index.html comes first because the end of the test relies on that position.
  const std::vector<CompressedAsset> files = {compress("index.html", "<doc>"), compress("assets/index-1.js", "js"),
                                              compress("help.html", "help"), compress("guide/index.html", "guide")};
  std::vector<brindlemar::EmbeddedAsset> table;
  for (const auto& f : files)
    table.push_back({f.path, brindlemar::mime_type_for(f.path),
                     reinterpret_cast<const unsigned char*>(f.compressed.data()), f.compressed.size(), f.body.size()});
  // An exact path wins, then the name with ".html", then index.html in a folder of that name, and
  // a trailing slash makes no difference to "/help/". Anything else gets the main page, even a
  // missing script.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "<doc>"},
      {"", "<doc>"},
      {"/index.html", "<doc>"},
      {"/assets/index-1.js", "js"},
      {"/help", "help"},
      {"/help/", "help"},
      {"/guide", "guide"},
      {"/trusts/abc", "<doc>"},
      {"/settings", "<doc>"},
      {"/assets/missing.js", "<doc>"},
      {"/../etc/passwd", "<doc>"},
  };
  for (const auto& [request, body] : cases) {
    const auto* asset = brindlemar::find_asset(table, request);
    ASSERT_NE(asset, nullptr) << request;
    EXPECT_EQ(*brindlemar::decompress_asset(*asset), body) << request;
  }
  EXPECT_EQ(brindlemar::find_asset(table, "/assets/index-1.js")->mime_type, "text/javascript");
  // subspan(1) leaves out index.html, and without it there is nothing to fall back on, so the
  // result is null.
  EXPECT_EQ(brindlemar::find_asset(std::span(table).subspan(1), "/trusts/abc"), nullptr);

  auto corrupt = table[0];
  // The stream still decodes to the 5 bytes of "<doc>", but the table now says 6, and the mismatch
  // makes decompression fail.
  corrupt.size += 1;
  EXPECT_FALSE(brindlemar::decompress_asset(corrupt));
}
