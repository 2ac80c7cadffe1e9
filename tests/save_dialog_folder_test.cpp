// Where a save dialog opens: the documents folder the user-dirs file names (read as the desktop's
// own readers read it), the home folder otherwise, and the proposed name; through the functions
// and through the headless host's scripted dialogs, which record the folder the real one would show.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using brindlemar::testing::TempDir;
using nlohmann::json;

namespace {

// Sets an environment variable (or unsets it, for nullopt) for one scope and puts back what was there.
class ScopedEnvironmentVariable {
 public:
  // The old value is copied into saved_ before setenv or unsetenv runs, because the pointer from
  // getenv points into the environment and may no longer hold the old text afterwards.
  ScopedEnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    // The last argument 1 makes setenv replace a value that is already there; with 0 the old one
    // would stay and the test would run against the caller's environment.
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // A variable that was unset before is unset again rather than left empty, since the two states
  // differ to a reader. Nested objects for the same variable work because scopes end in reverse
  // order: the inner one puts back the outer one's value, then the outer one the original.
  ~ScopedEnvironmentVariable() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }
  // A copy would put the old value back a second time, at the end of its own scope, and undo
  // whatever had been set in between.
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty optional: the variable was not set at all. An optional holding "" means it was set to
  // the empty string.
  std::optional<std::string> saved_;
};

}  // namespace

// The parser gets the file's text and the home folder as arguments, so these cases touch neither
// the disk nor the environment, and the folders they name need not exist.
TEST(DocumentsFolder, ReadFromTheUserDirsText) {
  struct Case {
    const char* what;
    std::string home;
    std::string text;
    // nullopt means that the text gives no usable documents folder; choosing the home folder
    // instead is left to documents_dir, tested below.
    std::optional<std::string> folder;
  };
  const std::string written_by_the_desktop =
      "# This file is written by xdg-user-dirs-update\n"
      "# If you want to change or add directories, just edit the line you're\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
  const Case cases[] = {
      {"the desktop's own file", "/home/u", written_by_the_desktop, "/home/u/Dokumente"},
      {"an absolute folder, its trailing slash dropped", "/home/u", "XDG_DOCUMENTS_DIR=\"/srv/papers/\"\n",
       "/srv/papers"},
      {"a documents folder switched off names the home folder", "/home/u", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},
      {"$HOME alone", "/home/u", "XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
      {"a home given with a trailing slash", "/home/u/", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", "/home/u/Documents"},
      {"the root as home", "/", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", "/Documents"},
      {"the last assignment wins", "/home/u", "XDG_DOCUMENTS_DIR=\"$HOME/Old\"\nXDG_DOCUMENTS_DIR=\"$HOME/New\"\n",
       "/home/u/New"},
      {"shell escapes undone", "/home/u", R"(XDG_DOCUMENTS_DIR="$HOME/My \"Papers\" \$1 \\ \`x\` \n")",
       R"(/home/u/My "Papers" $1 \ `x` \n)"},
      {"blanks around the assignment and a comment after it", "/home/u",
       "  \tXDG_DOCUMENTS_DIR = \"$HOME/Docs\"  # mine\n", "/home/u/Docs"},
      {"a line ending in CR LF", "/home/u", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\r\n", "/home/u/Documents"},
      {"a folder with letters beyond ASCII", "/home/u", "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"", "/home/u/Документы"},
      {"a relative folder is not taken", "/home/u", "XDG_DOCUMENTS_DIR=\"Documents\"\n", std::nullopt},
      {"an unquoted value is not taken", "/home/u", "XDG_DOCUMENTS_DIR=$HOME/Documents\n", std::nullopt},
      {"an unclosed quote is not taken", "/home/u", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\n", std::nullopt},
      {"an escaped $HOME is a relative folder", "/home/u", R"(XDG_DOCUMENTS_DIR="\$HOME/x")", std::nullopt},
      {"another variable that starts with HOME", "/home/u", "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"", std::nullopt},
      {"a longer key", "/home/u", "XDG_DOCUMENTS_DIRS=\"$HOME/x\"\n", std::nullopt},
      {"a commented line", "/home/u", "# XDG_DOCUMENTS_DIR=\"$HOME/x\"\n", std::nullopt},
      {"no documents line", "/home/u", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"a bad later line keeps the good earlier one", "/home/u",
       "XDG_DOCUMENTS_DIR=\"$HOME/Good\"\nXDG_DOCUMENTS_DIR=\"relative\"\n", "/home/u/Good"},
      {"an empty file", "/home/u", "", std::nullopt},
      {"no home for $HOME", "", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto folder = brindlemar::documents_dir_in_user_dirs(c.text, c.home);
    if (c.folder) {
      // The test must stop here on an empty result, because the next line dereferences it.
      ASSERT_TRUE(folder.has_value()) << c.what;
      // Compared as text, not as paths: path comparison goes by elements and would take
      // /home/u//Documents for /home/u/Documents, which hides a doubled slash from a home given as
      // /home/u/.
      EXPECT_EQ(folder->string(), *c.folder) << c.what;
    } else {
      EXPECT_FALSE(folder.has_value()) << c.what << ": " << folder.value_or("").string();
    }
  }
}

// The steps run on one set of folders and build on each other: each rewrites user-dirs.dirs and
// asks again, so the order matters when a step is added or moved.
TEST(DocumentsFolder, FallsBackToTheHomeFolder) {
  TempDir dir;
  const auto home = dir.path() / "home";
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(home / "Papers");
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(config);
  // Both variables are declared after dir, so the environment is put back before the temporary
  // folder object is destroyed.
  ScopedEnvironmentVariable home_variable("HOME", home.string());
  ScopedEnvironmentVariable config_variable("XDG_CONFIG_HOME", config.string());
  const auto user_dirs = config / "user-dirs.dirs";

  // No file at all.
  EXPECT_EQ(brindlemar::documents_dir(), home);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before documents_dir reads it. Opening it again later truncates, so each step sees only its
  // own line.
  std::ofstream(user_dirs) << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  EXPECT_EQ(brindlemar::documents_dir(), home / "Papers");
  // A folder that was named and is gone, or is a file.
  std::ofstream(user_dirs) << "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n";
  EXPECT_EQ(brindlemar::documents_dir(), home);
  std::ofstream(home / "AFile") << "x";
  std::ofstream(user_dirs) << "XDG_DOCUMENTS_DIR=\"$HOME/AFile\"\n";
  EXPECT_EQ(brindlemar::documents_dir(), home);
  // The file names no documents folder.
  std::ofstream(user_dirs) << "XDG_DESKTOP_DIR=\"$HOME/Papers\"\n";
  EXPECT_EQ(brindlemar::documents_dir(), home);
  // A FIFO in the file's place is not waited on.
  std::filesystem::remove(user_dirs);
  // mkfifo fails if the name exists, hence the removal just before. Nothing ever writes to this
  // FIFO, so a plain blocking open for reading would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(user_dirs.c_str(), 0600), 0);
  EXPECT_EQ(brindlemar::documents_dir(), home);
  std::filesystem::remove(user_dirs);

  // A relative XDG_CONFIG_HOME is not taken: the file under ~/.config is read.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  {
    // Covers the value set above for this block only. The folder it replaces no longer holds a
    // user-dirs file, so Papers can only come from the one under ~/.config.
    ScopedEnvironmentVariable relative("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(brindlemar::documents_dir(), home / "Papers");
  }
  {
    ScopedEnvironmentVariable unset("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(brindlemar::documents_dir(), home / "Papers");
  }
}

TEST(SaveDialogStart, ProposedNameInTheDocumentsFolderOrThePathsOwnFolder) {
  TempDir dir;
  const auto home = dir.path() / "home";
  std::filesystem::create_directories(home / "Papers");
  std::filesystem::create_directories(dir.path() / "elsewhere");
  std::filesystem::create_directories(dir.path() / "config");
  ScopedEnvironmentVariable home_variable("HOME", home.string());
  ScopedEnvironmentVariable config_variable("XDG_CONFIG_HOME", (dir.path() / "config").string());
  std::ofstream(dir.path() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";

  // default_path is what the caller proposes, folder and name are the two parts the dialog should
  // start with.
  struct Case {
    std::optional<std::string> default_path;
    std::filesystem::path folder;
    std::string name;
  };
  // An absolute path keeps its own folder only if that folder exists: elsewhere was created above
  // and gone was not, so gone/out.json opens in Papers with the name out.json. A relative path
  // such as sub/out.docx loses its folder part in the same way, and an empty or absent path gives
  // an empty name.
  const Case cases[] = {
      {"Family Trust.pdf", home / "Papers", "Family Trust.pdf"},
      {(dir.path() / "elsewhere" / "out.json").string(), dir.path() / "elsewhere", "out.json"},
      {(dir.path() / "gone" / "out.json").string(), home / "Papers", "out.json"},
      {"sub/out.docx", home / "Papers", "out.docx"},
      {"", home / "Papers", ""},
      {std::nullopt, home / "Papers", ""},
  };
  for (const auto& c : cases) {
    brindlemar::FileDialogOptions options;
    options.default_path = c.default_path;
    const auto start = brindlemar::save_dialog_start(options);
    EXPECT_EQ(start.folder, c.folder) << c.default_path.value_or("(none)");
    EXPECT_EQ(start.name, c.name) << c.default_path.value_or("(none)");
  }
}

// The host as the page drives it, with its own HOME: the record shows where each save dialog
// opened, which is what the user would see, and the answer still comes back.
TEST(HeadlessHost, SaveDialogsOpenInTheDocumentsFolder) {
  TempDir dir;
  const auto home = dir.path() / "home";
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "My Papers");
  std::filesystem::create_directories(dir.path() / "chosen");
  // The host is started below without XDG_CONFIG_HOME, so it has to find this file through HOME.
  // The space in the folder's name checks that the value is taken up to the closing quote.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n";
  // One scripted answer for each request, in order; null stands for a dialog that returns no path.
  std::ofstream(dir.path() / "script.json") << R"(["/tmp/one.pdf", null, "/tmp/three.json"])";
  const json requests[] = {
      {{"id", 1}, {"cmd", "plugin:dialog|save"}, {"args", {{"options", {{"defaultPath", "Family Trust.pdf"}}}}}},
      {{"id", 2},
       {"cmd", "plugin:dialog|save"},
       {"args", {{"options", {{"defaultPath", (dir.path() / "chosen" / "b.json").string()}}}}}},
      {{"id", 3}, {"cmd", "plugin:dialog|save"}, {"args", {{"options", {{"title", "Save"}}}}}},
  };
  {
    // The block closes the stream, so the requests are on disk before the shell opens the file as
    // the host's input.
    std::ofstream in(dir.path() / "in.jsonl");
    for (const auto& request : requests) in << request.dump() << "\n";
  }
  // The working folder is somewhere else again, where the dialogs used to open.
  const std::string command = "cd '" + dir.path().string() + "' && env -u XDG_CONFIG_HOME HOME='" + home.string() +
                              "' " + BRINDLEMAR_HOST_PATH + " --data-dir '" + (dir.path() / "data").string() +
                              "' --dialog-script script.json --plugin-log record.jsonl < in.jsonl > out.jsonl";
  // The command changes folder first, so the relative names script.json, record.jsonl, in.jsonl
  // and out.jsonl all lie in the temporary folder. A failed cd or a host that exits with an error
  // gives a nonzero status, and the test stops before reading the output.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto out = brindlemar::testing::read_json_lines(dir.path() / "out.jsonl");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], json({{"id", 1}, {"ok", true}, {"value", "/tmp/one.pdf"}}));
  // A dialog without a chosen path is still a successful command: ok stays true and the value is
  // null.
  EXPECT_EQ(out[1], json({{"id", 2}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(out[2], json({{"id", 3}, {"ok", true}, {"value", "/tmp/three.json"}}));

  const auto record = brindlemar::testing::read_json_lines(dir.path() / "record.jsonl");
  ASSERT_EQ(record.size(), 3u);
  // Where each dialog opened, which is independent of the answer it gave: the second one is
  // recorded with its folder although it returned null. The third request has no defaultPath, so
  // its name is empty.
  const std::pair<std::string, std::string> opened[] = {
      {(home / "My Papers").string(), "Family Trust.pdf"},
      {(dir.path() / "chosen").string(), "b.json"},
      {(home / "My Papers").string(), ""},
  };
  // The size check above keeps i within opened, which has three entries as well.
  for (std::size_t i = 0; i < record.size(); ++i) {
    EXPECT_EQ(record[i]["command"], "plugin:dialog|save");
    EXPECT_EQ(record[i]["folder"], opened[i].first) << i;
    EXPECT_EQ(record[i]["name"], opened[i].second) << i;
  }
}
