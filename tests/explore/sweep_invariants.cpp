#include "explore/sweep_invariants.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/sqlite_file.h"

namespace brindlemar::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The last component of a document's name, as a backup's documents folder holds its file (a
// drive letter and either kind of slash cut off).
std::string file_name_of(std::string name) {
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])) != 0) name.erase(0, 2);
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::vector<std::string> table_names(sqlite3* conn) {
  std::vector<std::string> names;
  for (const auto& row :
       testing::query_rows(conn,
                           // The template catalogue is seeded at the first start and never written after;
                           // a failed audit write never fails the operation it records (db/audit_log.h),
                           // so the entries are no part of the state an operation leaves.
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                           "AND name NOT IN ('templates', 'audit_logs') ORDER BY name"))
    names.push_back(*row[0]);
  return names;
}

// The file names every backup in `backups` that is on disk names for its documents.
std::set<std::string> files_named_by_backups(const std::vector<fs::path>& backups) {
  std::set<std::string> names;
  for (const fs::path& backup : backups) {
    const std::string bytes = testing::read_file_bytes(backup);
    if (bytes.empty()) continue;
    // One pass: a text that is not whole JSON parses to a discarded value.
    const json tree = json::parse(bytes, nullptr, false);
    if (tree.is_discarded()) continue;
    for (const json& trust : tree.value("trusts", json::array()))
      for (const json& document : trust["entities"].value("documents", json::array())) {
        const json& path = document["original_file_path"];
        if (!path.is_string() || path.get<std::string>().empty()) continue;
        names.insert(document.contains("backup_file_name") ? document["backup_file_name"].get<std::string>()
                                                           : file_name_of(document.value("name", "")));
      }
  }
  return names;
}

bool is_temporary_name(const std::string& name) { return name.starts_with(".brindlemar-") && name.ends_with(".tmp"); }

}  // namespace

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_base64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '+' || c == '/';
}

// The length of what `shape` describes at `at` ('h' a hex digit, 'd' a digit, 'T' a 'T' or a
// space, anything else itself), or 0.
std::size_t matches(std::string_view text, std::size_t at, std::string_view shape) {
  if (text.size() - at < shape.size()) return 0;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = text[at + i];
    const char want = shape[i];
    const bool ok = want == 'h'   ? is_hex(c)
                    : want == 'd' ? is_digit(c)
                    : want == 'T' ? c == 'T' || c == ' '
                                  : c == want;
    if (!ok) return 0;
  }
  return shape.size();
}

// The text with every UUID replaced, first, so no longer run takes part of one in. The text
// between replacements is copied a stretch at a time: these scans run over every state a sweep
// reads, in the unoptimised sanitizer build.
std::string ids_blanked(std::string_view in) {
  constexpr std::string_view kId = "hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh";
  std::string out;
  out.reserve(in.size());
  std::size_t plain = 0;  // in[plain, i) is copied as it is
  for (std::size_t i = 0; i < in.size();) {
    // A UUID's first dash stands 8 characters in: the full shape is tried only there.
    if (in.size() - i >= kId.size() && in[i + 8] == '-' && matches(in, i, kId) != 0) {
      out.append(in.substr(plain, i - plain));
      out += "<id>";
      i += kId.size();
      plain = i;
    } else {
      ++i;
    }
  }
  out.append(in.substr(plain));
  return out;
}

}  // namespace

std::string blanked(std::string text) {
  // A scan of its own: std::regex takes seconds over a few hundred kilobytes in the sanitizer build.
  text = ids_blanked(text);
  std::string out;
  out.reserve(text.size());
  const std::string_view in(text);
  std::size_t plain = 0;  // in[plain, i) is copied as it is
  std::size_t i = 0;
  auto copy_plain = [&] { out.append(in.substr(plain, i - plain)); };
  while (i < in.size()) {
    if (is_digit(in[i]) && matches(in, i, "dddd-dd-ddTdd:dd:dd") != 0) {
      copy_plain();
      i += 19;
      if (i < in.size() && in[i] == '.')
        for (++i; i < in.size() && is_digit(in[i]);) ++i;
      if (i < in.size() && in[i] == 'Z') ++i;
      else i += matches(in, i, "+dd:dd") + matches(in, i, "-dd:dd");
      out += "<time>";
      plain = i;
    } else if (is_base64(in[i])) {
      // Sealed values carry a random nonce: a run of 40 or more base64 characters.
      std::size_t end = i;
      while (end < in.size() && is_base64(in[end])) ++end;
      if (end - i >= 40) {
        copy_plain();
        for (int pad = 0; pad < 2 && end < in.size() && in[end] == '='; ++pad) ++end;
        out += "<sealed>";
        plain = end;
      }
      i = end;
    } else {
      ++i;
    }
  }
  copy_plain();
  return out;
}

std::string read_state(testing::HostProcess& host, const fs::path& db_path, Terms terms) {
  const bool leave_out_terms = terms == Terms::LeftOut;
  std::ostringstream out;
  {
    testing::RawFile file(db_path);
    for (const std::string& table : table_names(file.conn())) {
      std::vector<std::string> rows;
      // A trust's terms are rebuilt after a change of its parties as a step of their own, whose
      // failure the change outlives (services/terms_service/terms_regeneration.h): where a fault
      // may fail it they are left out. A document's file is compared by its name: an import whose
      // copy of a file fails keeps the row with the backup's own file, by design.
      std::vector<std::string> columns;
      for (const auto& column : testing::table_info(file.conn(), table)) columns.push_back(column.name);
      for (const auto& row : testing::query_rows(file.conn(), "SELECT * FROM \"" + table + "\"")) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
          const std::string column = i < columns.size() ? columns[i] : std::string();
          std::string value = row[i] ? *row[i] : std::string("NULL");
          if (leave_out_terms && table == "trusts" && column == "terms") value = "<terms>";
          if (table == "documents" && column == "file_path" && row[i]) {
            value = fs::path(blanked(value)).filename().string();
            if (value.starts_with("<id>_")) value.erase(0, 5);
          }
          line += value + "|";
        }
        rows.push_back(blanked(std::move(line)));
      }
      std::sort(rows.begin(), rows.end());
      out << "table " << table << " (" << rows.size() << " rows)\n";
      for (const std::string& row : rows) out << "  " << row << "\n";
    }
  }
  // The list's order among trusts changed at the same moment is the engine's; each is read alone.
  const json trusts = host.request("get_trusts");
  EXPECT_TRUE(trusts.value("ok", false)) << trusts.dump();
  std::vector<std::string> read_back;
  for (json trust : trusts.value("value", json::array())) {
    json entities = host.request("get_entities", {{"trustId", trust["id"]}});
    EXPECT_TRUE(entities.value("ok", false)) << entities.dump();
    if (leave_out_terms) {
      trust.erase("terms");
      if (entities["value"].is_object() && entities["value"].contains("trust"))
        entities["value"]["trust"].erase("terms");
    }
    entities.erase("id");
    if (entities["value"].is_object() && entities["value"].contains("documents"))
      for (json& document : entities["value"]["documents"])
        if (document["file_path"].is_string()) {
          std::string name = fs::path(blanked(document["file_path"].get<std::string>())).filename().string();
          if (name.starts_with("<id>_")) name.erase(0, 5);
          document["file_path"] = name;
        }
    read_back.push_back(blanked(trust.dump() + "\n  " + entities.dump()));
  }
  std::sort(read_back.begin(), read_back.end());
  for (const std::string& trust : read_back) out << "read back: " << trust << "\n";
  return out.str();
}

void database_is_whole(const SweepRun& run, const fs::path& db_path) {
  testing::RawFile file(db_path);
  EXPECT_EQ(testing::query_value(file.conn(), "PRAGMA integrity_check"), "ok") << run.describe();
  EXPECT_TRUE(testing::query_rows(file.conn(), "PRAGMA foreign_key_check").empty()) << run.describe();
}

void state_is_before_or_after(const SweepRun& run, const std::string& state, const std::vector<std::string>& states) {
  const std::size_t answered = run.succeeded();
  ASSERT_LT(answered, states.size()) << run.describe();
  const bool before = state == states[answered];
  const bool after = answered + 1 < states.size() && state == states[answered + 1];
  EXPECT_TRUE(before || after) << run.describe() << ": after " << answered
                               << " success replies the state is neither the one before the next request nor the "
                                  "one after it\n--- state\n"
                               << state << "--- before\n"
                               << states[answered] << "--- after\n"
                               << (answered + 1 < states.size() ? states[answered + 1] : "(none)");
}

void document_files_exist(const SweepRun& run, const fs::path& db_path) {
  testing::RawFile file(db_path);
  for (const auto& row : testing::query_rows(
           file.conn(), "SELECT name, file_path FROM documents WHERE file_path IS NOT NULL AND file_path <> ''")) {
    struct stat st {};
    EXPECT_TRUE(::stat(row[1]->c_str(), &st) == 0 && S_ISREG(st.st_mode))
        << run.describe() << ": document '" << *row[0] << "' names " << *row[1] << ", which is not there";
  }
}

void no_stray_files(const SweepRun& run, const fs::path& data_dir, const std::vector<fs::path>& documents_folders,
                    const std::vector<fs::path>& backups, const fs::path& db_path,
                    const std::vector<fs::path>& existing) {
  const std::set<std::string> own = {"brindlemar.db", "brindlemar.lock", "pending-writes", "pending-claims"};
  for (const auto& entry : fs::directory_iterator(data_dir)) {
    const std::string name = entry.path().filename().string();
    // A journal a kill left before its header was made valid is no hot journal: SQLite leaves it
    // until the next write. One that starts with the journal's magic would have been rolled back.
    if (name == "brindlemar.db-journal" && entry.is_regular_file()) {
      EXPECT_FALSE(testing::read_file_bytes(entry.path()).starts_with("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7"))
          << run.describe() << ": a hot journal is left after the start";
      continue;
    }
    EXPECT_TRUE(own.count(name) == 1) << run.describe() << ": the data folder holds " << name;
  }
  for (const char* records : {"pending-writes", "pending-claims"})
    if (fs::exists(data_dir / records))
      EXPECT_TRUE(fs::is_empty(data_dir / records)) << run.describe() << ": a record is left in " << records;

  std::set<fs::path> named_by_rows;
  {
    testing::RawFile file(db_path);
    for (const auto& row :
         testing::query_rows(file.conn(), "SELECT file_path FROM documents WHERE file_path IS NOT NULL"))
      named_by_rows.insert(fs::path(*row[0]).lexically_normal());
  }
  const std::set<std::string> named_by_backups = files_named_by_backups(backups);
  for (const fs::path& folder : documents_folders) {
    for (const fs::path& place : {folder, folder.parent_path()}) {
      if (!fs::is_directory(place)) continue;
      for (const auto& entry : fs::directory_iterator(place))
        EXPECT_FALSE(is_temporary_name(entry.path().filename().string()))
            << run.describe() << ": a temporary file is left: " << entry.path();
    }
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (is_temporary_name(name)) continue;  // reported above
      const bool was_there = std::find(existing.begin(), existing.end(), entry.path()) != existing.end();
      EXPECT_TRUE(was_there || named_by_rows.count(entry.path().lexically_normal()) == 1 ||
                  named_by_backups.count(name) == 1)
          << run.describe() << ": " << entry.path() << " is named by no document row and no backup on disk";
    }
  }
}

void target_is_old_or_new(const SweepRun& run, const fs::path& target, const std::optional<std::string>& old_bytes,
                          const std::function<bool(const std::string&)>& is_whole) {
  const bool exists = fs::exists(target);
  const std::string bytes = exists ? testing::read_file_bytes(target) : std::string();
  const bool old = old_bytes ? exists && bytes == *old_bytes : !exists;
  const bool whole_new = exists && !old && is_whole(bytes);
  if (run.any_failed()) EXPECT_TRUE(old) << run.describe() << ": an error reply, and " << target << " changed";
  else if (run.all_succeeded())
    EXPECT_TRUE(whole_new) << run.describe() << ": a success reply without a whole " << target;
  else
    EXPECT_TRUE(old || whole_new) << run.describe() << ": " << target << " is neither the old file nor a whole new one";
}

void backup_has_its_files(const SweepRun& run, const fs::path& backup,
                          const std::map<std::string, std::string>& sources) {
  const std::string bytes = testing::read_file_bytes(backup);
  if (bytes.empty()) return;
  const json tree = json::parse(bytes, nullptr, false);
  ASSERT_FALSE(tree.is_discarded()) << run.describe() << ": " << backup << " is not whole";
  const fs::path folder = backup.parent_path() / "documents";
  for (const json& trust : tree.value("trusts", json::array()))
    for (const json& document : trust["entities"].value("documents", json::array())) {
      const json& path = document["original_file_path"];
      if (!path.is_string() || path.get<std::string>().empty()) continue;
      const std::string source = path.get<std::string>();
      const std::string name = document.contains("backup_file_name") ? document["backup_file_name"].get<std::string>()
                                                                     : file_name_of(document.value("name", ""));
      const auto given = sources.find(source);
      const std::string expected = given != sources.end() ? given->second : testing::read_file_bytes(source);
      EXPECT_TRUE(fs::is_regular_file(folder / name))
          << run.describe() << ": " << backup << " names " << name << ", which is not in its documents folder";
      EXPECT_EQ(testing::read_file_bytes(folder / name), expected)
          << run.describe() << ": " << name << " does not hold the bytes of " << source;
    }
}

std::optional<std::string> reply_warning(const json& reply) {
  const auto warning = reply.find("warning");
  if (warning == reply.end() || !warning->is_string()) return std::nullopt;
  return warning->get<std::string>();
}

namespace {

// "<dev>:<inode>" of every regular file in `folders` and in a "documents" folder in each, by the
// path that names it.
std::map<std::string, fs::path> files_in(const std::vector<fs::path>& folders) {
  std::map<std::string, fs::path> files;
  auto look_in = [&](const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
        files.emplace(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino), entry.path());
    }
  };
  for (const fs::path& folder : folders) {
    look_in(folder);
    if (fs::is_directory(folder / "documents")) look_in(folder / "documents");
  }
  return files;
}

}  // namespace

void reply_tells_the_truth(const SweepRun& run, const std::string& state, const std::vector<std::string>& states,
                           const std::vector<fs::path>& bookkeeping, const std::vector<fs::path>& known) {
  const std::map<std::string, fs::path> in_place = files_in(known);
  for (const std::string& file : run.renamed_unflushed)
    ADD_FAILURE() << run.describe() << ": a file was renamed with its data not flushed: "
                  << (in_place.count(file) != 0 ? in_place.at(file).string() : file);
  const std::size_t answered = run.succeeded();
  ASSERT_LT(answered, states.size()) << run.describe();
  if (run.any_failed())
    EXPECT_EQ(state, states[answered]) << run.describe() << ": an error reply, and its request left something";
  else if (run.all_succeeded())
    EXPECT_EQ(state, states.back()) << run.describe() << ": every reply a success, and the operation is not all there";
  std::set<std::string> exempt;
  for (const fs::path& folder : bookkeeping)
    if (auto id = folder_identity(folder)) exempt.insert(*id);
  std::map<std::string, std::string> names;
  for (const fs::path& folder : known)
    if (auto id = folder_identity(folder)) names[*id] = folder.string();
  auto name_of = [&](const std::string& id) { return names.count(id) != 0 ? names[id] : id; };
  for (std::size_t i = 0; i < run.replies.size() && i < run.unflushed.size(); ++i) {
    if (!run.replies[i].value("ok", false)) continue;
    if (reply_warning(run.replies[i])) {
      // The disk did not confirm the change: only a flush the seam failed may be why.
      EXPECT_TRUE(run.fault == SweepFault::Fail && run.change == "flush-folder")
          << run.describe() << ": reply " << i + 1 << " says the disk did not confirm it: " << run.replies[i].dump();
      continue;
    }
    for (const std::string& folder : run.unflushed[i])
      EXPECT_EQ(exempt.count(folder), 1u)
          << run.describe() << ": reply " << i + 1 << " answered success with folder " << name_of(folder)
          << " not flushed after it gained, lost or renamed an entry";
    for (const std::string& file : run.unflushed_files[i])
      EXPECT_EQ(in_place.count(file), 0u) << run.describe() << ": reply " << i + 1 << " answered success with "
                                          << in_place.at(file) << " in place, its data not flushed";
  }
}

void same_process_as_before(const SweepRun& run, const json& lock_state, const std::string& state,
                            const std::vector<std::string>& states) {
  const std::size_t answered = run.succeeded();
  ASSERT_LT(answered, states.size()) << run.describe();
  EXPECT_EQ(lock_state.value("value", json()), run.lock_state_before.value("value", json()))
      << run.describe() << ": after its error reply the same process answers another lock state";
  EXPECT_EQ(state, states[answered]) << run.describe()
                                     << ": after its error reply the same process reads another state";
}

bool whole_json(const std::string& bytes) { return json::accept(bytes); }

bool whole_pdf(const std::string& bytes) {
  if (!bytes.starts_with("%PDF-")) return false;
  const std::size_t end = bytes.rfind("%%EOF");
  return end != std::string::npos && end + 32 >= bytes.size();
}

bool whole_docx(const std::string& bytes) {
  // A ZIP archive without a comment ends with its 22-byte end-of-central-directory record.
  return bytes.starts_with("PK\x03\x04") && bytes.size() >= 22 &&
         bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
}

}  // namespace brindlemar::test
