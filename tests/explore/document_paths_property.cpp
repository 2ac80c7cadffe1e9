// Document names and file paths of every shape, through a full backup and its import into a new
// data folder, as the page calls them. What must hold for every generated trust:
//   - every document path an import stores is absolute, and a relative stored path (the page
//     stores a chosen file's bare name) is never read as a file of whatever folder the program
//     runs in;
//   - a backup that answers success carries every document whose path names a regular file the
//     user chose, with its bytes, and its import restores that file; every other document with
//     a path is named in the answer;
//   - a backup never carries a file the user did not choose: a link at a document's path (to the
//     database or to another file) or another name of the database is named, never copied, and
//     the documents folder holds nothing but the documents' bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "explore/explore_property.h"
#include "services/backup_service/document_names.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::test {
namespace document_paths {

namespace fs = std::filesystem;
using nlohmann::json;

// What stands at a document's stored path.
enum class Shape {
  Regular,             // a file of the user's
  Sparse,              // a file with a hole before its bytes
  HardLink,            // a second name of a file of the user's
  LinkToDatabase,      // a symbolic link to the program's database
  LinkToOther,         // a symbolic link to some other file
  HardLinkToDatabase,  // a second name of the database
  Fifo,
  Directory,
  Deleted,        // a file removed after it was chosen
  TrailingSlash,  // a file's path with "/" after it
  LongComponent,  // a component longer than a file name can be
  Relative,       // a path relative to wherever the program runs, with a file there
  NoPath,         // an empty path: a document without a file
};

constexpr const char* kShapeNames[] = {
    "regular", "sparse",    "hard link", "link to database", "link to other",  "hard link to database",
    "fifo",    "directory", "deleted",   "trailing slash",   "long component", "relative",
    "no path"};

// The hole before a sparse file's bytes.
constexpr std::size_t kHole = std::size_t{64} << 10;

bool carried(Shape shape) { return shape == Shape::Regular || shape == Shape::Sparse || shape == Shape::HardLink; }

struct DocumentCase {
  std::string name;
  Shape shape;
  std::string content;
};

}  // namespace document_paths
}  // namespace brindlemar::test

namespace rc {

template <>
struct Arbitrary<brindlemar::test::document_paths::DocumentCase> {
  static Gen<brindlemar::test::document_paths::DocumentCase> arbitrary() {
    using brindlemar::test::document_paths::DocumentCase;
    using brindlemar::test::document_paths::Shape;
    // Pieces a name is made of: plain letters, separators, dots, a drive, control characters,
    // characters of more than one byte.
    const auto piece = gen::element<std::string>("a", "will", ".pdf", ".", "..", "/", "\\", "C:", " ", "(2)", "\x01",
                                                 "\n", "\t", "\x7f", "\xc3\xa9", "\xe2\x80\x94", "\xf0\x9f\x93\x84");
    const auto built =
        gen::map(gen::container<std::vector<std::string>>(piece), [](const std::vector<std::string>& ps) {
          std::string name;
          for (const std::string& p : ps) name += p;
          return name;
        });
    const auto fixed = gen::element<std::string>("", ".", "..", "dir/", "C:", "C:\\deed.pdf", "a/same.pdf",
                                                 "b\\same.pdf", "same.pdf", "same (2).pdf", "../up.pdf");
    const auto long_name =
        gen::map(gen::inRange(250, 300), [](int n) { return std::string(static_cast<std::size_t>(n), 'n') + ".pdf"; });
    const auto name = gen::weightedOneOf<std::string>({{3, built}, {3, fixed}, {1, long_name}});
    const auto shape = gen::map(gen::inRange(0, 13), [](int s) { return static_cast<Shape>(s); });
    const auto content = gen::container<std::string>(gen::inRange<char>('a', 'z'));
    return gen::construct<DocumentCase>(name, shape, content);
  }
};

}  // namespace rc

namespace brindlemar::test {
namespace document_paths {

std::ostream& operator<<(std::ostream& os, const DocumentCase& c) {
  return os << "{name " << json(c.name).dump() << ", " << kShapeNames[static_cast<int>(c.shape)] << ", content "
            << json(c.content).dump() << "}";
}

std::string relative_name(std::size_t index) { return fmt::format("relative-file{}", index); }

// Runs the case in the app's folder, so a relative path names a file there, and goes back.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~WorkingFolder() {
    std::error_code ec;
    fs::current_path(before_, ec);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path before_;
};

// Puts the case's shape at a fresh path under `dir` and answers the path to store.
std::string make_shape(const DocumentCase& c, std::size_t index, testing::TestApp& app) {
  const fs::path src = app.dir() / "src";
  fs::create_directories(src);
  const fs::path path = src / fmt::format("file{}", index);
  const fs::path other = app.dir() / fmt::format("other{}.txt", index);
  switch (c.shape) {
    case Shape::Regular: testing::write_bytes(path, c.content); break;
    case Shape::Sparse: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      RC_ASSERT(fd >= 0);
      RC_ASSERT(::pwrite(fd, c.content.data(), c.content.size(), static_cast<off_t>(kHole)) ==
                static_cast<ssize_t>(c.content.size()));
      if (c.content.empty()) RC_ASSERT(::ftruncate(fd, static_cast<off_t>(kHole)) == 0);
      ::close(fd);
      break;
    }
    case Shape::HardLink:
      testing::write_bytes(other, c.content);
      RC_ASSERT(::link(other.c_str(), path.c_str()) == 0);
      break;
    case Shape::LinkToDatabase: fs::create_symlink(app.db_path(), path); break;
    case Shape::LinkToOther:
      testing::write_bytes(other, "NOT CHOSEN " + c.content);
      fs::create_symlink(other, path);
      break;
    case Shape::HardLinkToDatabase: RC_ASSERT(::link(app.db_path().c_str(), path.c_str()) == 0); break;
    case Shape::Fifo: RC_ASSERT(::mkfifo(path.c_str(), 0600) == 0); break;
    case Shape::Directory: fs::create_directories(path); break;
    case Shape::Deleted:
      testing::write_bytes(path, c.content);
      fs::remove(path);
      break;
    case Shape::TrailingSlash: testing::write_bytes(path, c.content); return path.string() + "/";
    case Shape::LongComponent: return (src / std::string(300, 'x')).string();
    case Shape::Relative:
      // A file under that name in the working folder (the folder of the test's own temporary
      // files), which must never be read.
      testing::write_bytes(app.dir() / relative_name(index), "NOT CHOSEN");
      return relative_name(index);
    case Shape::NoPath: return "";
  }
  return path.string();
}

// The bytes a carried document's file must have.
std::string expected_bytes(const DocumentCase& c) {
  return c.shape == Shape::Sparse ? std::string(kHole, '\0') + c.content : c.content;
}

std::vector<testing::TextRow> document_rows(testing::TestApp& app) {
  return app.query_rows("SELECT id, name, file_path FROM documents ORDER BY rowid");
}

void check_paths_absolute(testing::TestApp& app) {
  for (const testing::TextRow& row : document_rows(app))
    if (row[2] && !row[2]->empty()) RC_ASSERT(fs::path(*row[2]).is_absolute());
}

void backup_and_restore(const std::vector<DocumentCase>& cases) {
  testing::TestApp app;
  const WorkingFolder working(app.dir());
  const Reply trust = app.call("create_trust", {{"name", "Family"}, {"trustType", "living"}});
  RC_ASSERT(trust.ok);
  const std::string trust_id = json::parse(trust.text)["id"];
  std::map<std::string, const DocumentCase*> by_id;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    RC_LOG() << cases[i] << "\n";
    const std::string path = make_shape(cases[i], i, app);
    const Reply created = app.call("create_entity", {{"entityType", "document"},
                                                     {"trustId", trust_id},
                                                     {"name", cases[i].name},
                                                     {"data", {{"type", "will"}, {"file_path", path}}}});
    RC_ASSERT(created.ok);
    by_id[json::parse(created.text).get<std::string>()] = &cases[i];
  }

  const fs::path out = app.dir() / "out";
  fs::create_directories(out);
  const fs::path backup_path = out / "backup.json";
  const Reply exported = app.call("export_full_backup", {{"outputPath", backup_path.string()}});
  RC_ASSERT(exported.ok);
  const std::string answer = json::parse(exported.text);
  RC_ASSERT(answer.starts_with("Backup saved to: " + backup_path.string()));
  const json backup = json::parse(testing::read_file_bytes(backup_path));
  const fs::path documents = out / "documents";

  // Every file the backup carries holds the bytes of a document the user chose.
  std::vector<std::string> chosen;
  for (const auto& [id, c] : by_id)
    if (carried(c->shape)) chosen.push_back(expected_bytes(*c));
  for (const auto& [entry, bytes] : testing::file_tree(out)) {
    if (entry == "backup.json" || entry == "documents") continue;
    RC_ASSERT(std::find(chosen.begin(), chosen.end(), bytes) != chosen.end());
  }

  // Each document: carried with its bytes, or named in the answer.
  const json& listed = backup["trusts"][0]["entities"]["documents"];
  RC_ASSERT(listed.size() == by_id.size());
  for (const json& d : listed) {
    const DocumentCase& c = *by_id.at(d["id"].get<std::string>());
    if (c.shape == Shape::NoPath) continue;
    if (carried(c.shape)) {
      const std::string file = d.value("backup_file_name", document_file_name(c.name).value_or(""));
      RC_ASSERT(fs::path(file).filename() == file);
      RC_ASSERT(testing::read_file_bytes(documents / file) == expected_bytes(c));
    } else {
      RC_ASSERT(answer.find(fmt::format("'{}'", c.name)) != std::string::npos);
    }
  }

  // The import into a new data folder restores every carried file under an absolute path.
  testing::TestApp restored;
  const Reply imported = restored.call("import_full_backup", {{"backupPath", backup_path.string()}});
  RC_ASSERT(imported.ok);
  check_paths_absolute(restored);
  // A backup written under a relative path is imported the same way.
  {
    const WorkingFolder beside(out);
    testing::TestApp again;
    RC_ASSERT(again.call("import_full_backup", {{"backupPath", "backup.json"}}).ok);
    check_paths_absolute(again);
  }
  const auto rows = document_rows(restored);
  RC_ASSERT(rows.size() == listed.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DocumentCase& c = *by_id.at(listed[i]["id"].get<std::string>());
    RC_ASSERT(*rows[i][1] == c.name);
    if (carried(c.shape)) {
      RC_ASSERT(rows[i][2].has_value());
      RC_ASSERT(testing::read_file_bytes(*rows[i][2]) == expected_bytes(c));
    }
  }
}

TEST(DocumentPathsProperty, BackupCarriesEveryChosenFileAndNamesTheRest) {
  check_property("document names and paths", 40, [] {
    const int count = *rc::gen::inRange(1, 7);
    backup_and_restore(*rc::gen::container<std::vector<DocumentCase>>(static_cast<std::size_t>(count),
                                                                      rc::gen::arbitrary<DocumentCase>()));
  });
}

}  // namespace document_paths
}  // namespace brindlemar::test
