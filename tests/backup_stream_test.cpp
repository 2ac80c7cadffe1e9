// The full backup's file, byte for byte, on a small database that holds what the export must get
// right: trusts and rows inserted out of trust order, a row of no listed trust, NULLs, reals and
// flags, non-ASCII and escaped text, asset links, a clause configuration and a document whose file
// took a numbered name in the documents folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <sqlite3.h>

#include "services/backup_service/backup_row_members.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace fs = std::filesystem;

namespace brindlemar {
namespace {

constexpr const char* kFixtureRows = R"sql(
INSERT INTO trusts (id, name, type, state, created_at, updated_at, established_date, effective_date, terms,
                    is_draft, is_encrypted, trust_settings, terms_notarized, terms_assembled_digest) VALUES
  ('t-b', 'Beta "Trust"', 'living', 'CA', '2024-01-01T00:00:00+00:00', '2024-01-02T00:00:00+00:00', NULL,
   '2024-02-01', 'Terms é' || char(10) || char(9) || 'line \ two', 0, 0, '{"tax_id":"12-3456789"}', 1, ''),
  ('t-a', 'Alpha', 'irrevocable', NULL, '2023-05-05T00:00:00+00:00', '2023-05-06T00:00:00+00:00', '2023-05-05',
   NULL, NULL, 1, 0, NULL, 0, NULL);
INSERT INTO beneficiaries (id, trust_id, name, relationship, percentage, is_primary, email, created_at, updated_at)
VALUES
  ('b1', 't-a', 'Ann', 'daughter', 50.0, 1, 'ann@example.com', '2024-01-01T00:00:00+00:00', NULL),
  ('b2', 't-b', 'Ben ☃', NULL, 1e20, 0, NULL, NULL, NULL),
  ('b4', 't-gone', 'Orphan', NULL, NULL, NULL, NULL, NULL, NULL),
  ('b3', 't-a', 'Cy', NULL, 0.1, 2147483647, NULL, NULL, NULL);
INSERT INTO trustees (id, trust_id, name, role, powers, successor_for) VALUES
  ('tr1', 't-b', 'Tom', 'primary', 'All', NULL), ('tr2', 't-a', 'Tia', 'successor', NULL, 'tr1');
INSERT INTO grantors (id, trust_id, name, conditions) VALUES ('g1', 't-a', 'Gail', NULL);
INSERT INTO representatives (id, trust_id, name, authority) VALUES ('r1', 't-b', 'Rex', 'limited');
INSERT INTO trust_protectors (id, trust_id, name) VALUES ('p1', 't-a', NULL);
INSERT INTO assets (id, trust_id, name, type, value, allocated_to) VALUES
  ('a1', 't-a', 'House', 'real_estate', 1500, 'b1, b3'), ('a2', 't-b', 'Car', 'vehicle', -0.25, NULL);
INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('a1', 'b3', 't-a'), ('a1', 'b1', 't-a');
INSERT INTO documents (id, trust_id, name, type, file_path, is_notarized) VALUES
  ('d2', 't-b', 'deed.pdf', 'deed', NULL, 0), ('d1', 't-a', 'will.pdf', 'will', NULL, 1);
INSERT INTO meeting_minutes (id, trust_id, name, meeting_date, votes_for, votes_against) VALUES
  ('m1', 't-b', 'Annual', '2024-01-01', 3, -2);
INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t-a', '[{"id":"c1"}]');
)sql";

TEST(BackupFile, ExportWritesTheFixtureDatabaseByteForByte) {
  testing::TestApp app;
  const fs::path dir = app.dir();
  fs::create_directories(dir / "files");
  fs::create_directories(dir / "out" / "documents");
  testing::write_bytes(dir / "files" / "will.pdf", "the will");
  testing::write_bytes(dir / "out" / "documents" / "will.pdf", "another will");  // the copy takes "will (2).pdf"
  {
    auto guard = app.db().lock();
    ASSERT_TRUE(execute_sql(guard->conn(), "PRAGMA foreign_keys = OFF", {}));
    for (const char* table :
         {"asset_beneficiaries", "documents", "meeting_minutes", "assets", "trust_protectors", "representatives",
          "grantors", "trustees", "beneficiaries", "trust_clause_configs", "trusts"})
      ASSERT_TRUE(execute_sql(guard->conn(), std::string("DELETE FROM ") + table, {}));
    const std::string will = (dir / "files" / "will.pdf").string();
    const std::string rows = kFixtureRows;
    for (std::size_t from = 0, end; (end = rows.find(";\n", from)) != std::string::npos; from = end + 2) {
      auto filled = execute_sql(guard->conn(), rows.substr(from, end - from), {});
      ASSERT_TRUE(filled) << filled.error();
    }
    ASSERT_TRUE(execute_sql(guard->conn(), "UPDATE documents SET file_path = ?1 WHERE id = 'd1'", {will}));
  }
  const fs::path path = dir / "out" / "backup.json";
  EXPECT_EQ(app.ok("export_full_backup", {{"outputPath", path.string()}}), "Backup saved to: " + path.string());

  std::string text = testing::read_file_bytes(path);
  text = std::regex_replace(text, std::regex(R"("exported_at": "[^"]+")"), R"("exported_at": "@NOW@")");
  for (std::size_t at; (at = text.find(dir.string())) != std::string::npos;)
    text.replace(at, dir.string().size(), "@DIR@");
  const std::string expected =
      testing::read_file_bytes(fs::path(BRINDLEMAR_SOURCE_DIR) / "tests" / "fixtures" / "backup_export.json");
  EXPECT_EQ(text, expected);
  EXPECT_EQ(testing::read_file_bytes(dir / "out" / "documents" / "will (2).pdf"), "the will");
}

// A plain text printed after what the writer holds so far, at every fill of the buffer up to its
// capacity and past it: the printed value follows the buffer's text at once, whatever the string
// grows to. g++ 12's library once made a 600-party trust's backup carry 327,668 zero bytes here.
TEST(BackupFile, APlainTextIsPrintedRightAfterTheBufferAtEveryFill) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &conn), SQLITE_OK);
  for (const std::string& text :
       {std::string(), std::string("f8ac2073-0adf-403f-a2e3-bfeb5cecef31"), std::string(700, 'a')}) {
    auto stmt = Statement::prepare(conn, "SELECT ?1");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->bind_text(1, text));
    ASSERT_TRUE(stmt->step());
    for (const std::size_t capacity : {std::size_t{100}, std::size_t{4096}, std::size_t{327680}}) {
      for (std::size_t held = capacity - 40; held <= capacity; ++held) {
        std::string out(capacity, 'x');
        out.shrink_to_fit();
        out.resize(held);
        ASSERT_TRUE(backup_export::write_column(out, *stmt, 0, BackupKind::RequiredText));
        ASSERT_EQ(out.size(), held + text.size() + 2) << "capacity " << capacity << ", " << held << " held";
        ASSERT_EQ(out.substr(held), '"' + text + '"') << "capacity " << capacity << ", " << held << " held";
      }
    }
  }
  sqlite3_close(conn);
}

}  // namespace
}  // namespace brindlemar

namespace brindlemar {
namespace {

// The file is written as the rows are read, after the document files are copied: a row that
// cannot be read part way fails the export with that row's error and takes the copies back.
TEST(BackupFile, AnUnreadableRowFailsTheExportAndLeavesNoCopies) {
  struct Case {
    const char* what;
    const char* row;
    const char* error = "Invalid column type Blob at index: 2, name: name";
  };
  const Case cases[] = {
      {"a listed trust's row", "INSERT INTO trustees (id, trust_id, name) VALUES ('tr9', 't1', x'00')"},
      {"a row of no listed trust", "INSERT INTO trustees (id, trust_id, name) VALUES ('tr9', 'gone', x'00')"},
      {"a text that is not UTF-8",
       "INSERT INTO trustees (id, trust_id, name) VALUES ('tr9', 't1', CAST(x'61ff' AS TEXT))",
       "Conversion error from type Text at index: 2, invalid utf-8 sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestApp app;
    const fs::path dir = app.dir();
    fs::create_directories(dir / "files");
    fs::create_directories(dir / "out");
    testing::write_bytes(dir / "files" / "will.pdf", "the will");
    {
      auto guard = app.db().lock();
      ASSERT_TRUE(execute_sql(guard->conn(), "PRAGMA foreign_keys = OFF", {}));
      ASSERT_TRUE(execute_sql(guard->conn(),
                              "INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES "
                              "('t1', 'One', 'living', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
                              {}));
      ASSERT_TRUE(execute_sql(guard->conn(),
                              "INSERT INTO documents (id, trust_id, name, type, file_path) VALUES "
                              "('d1', 't1', 'will.pdf', 'will', ?1)",
                              {(dir / "files" / "will.pdf").string()}));
      ASSERT_TRUE(execute_sql(guard->conn(), c.row, {}));
    }
    const fs::path path = dir / "out" / "backup.json";
    EXPECT_EQ(app.error("export_full_backup", {{"outputPath", path.string()}}), c.error);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(dir / "out" / "documents"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 0);
  }
}

}  // namespace
}  // namespace brindlemar
