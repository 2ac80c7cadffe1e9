// The full backup, its import and the unencrypted backup, called as the page calls them, with
// the files and the database looked at directly.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "services/backup_service/document_names.h"
#include "support/sqlite_file.h"
#include "support/trust_fixture.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

// Calls the app's backup commands through the fixture, then checks three things: the text they
// answer with, the files under the test's own folder, and the database rows. Export helpers return
// the parsed backup file, and import helpers write or take such a file and return the parsed
// answer with its "imported" count and "errors" list. Cells read back from SQLite carry a
// storage-type prefix such as "text:", "real:" or "null:", which is why many results are cut with
// substr(5). The encryption key, the working folder and the file size limit belong to the whole
// process, so tests that change them put them back.
constexpr std::string_view kBackupKeyHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class BackupTest : public testing::TrustFixture {
 public:
  // Two tests install an encryption key, which is process-wide. GoogleTest runs this after a
  // failed test as well, so a later test such as UnencryptedBackupRefusesWithoutAKey does not
  // inherit the key.
  void TearDown() override { reset_encryption_state(); }

  // Makes the folder on first use and is harmless to repeat, so tests call it wherever they need
  // the path. After a call the folder exists, and checks for "nothing left" therefore look inside
  // it.
  fs::path out_dir() {
    const fs::path dir = app_.dir() / "out";
    fs::create_directories(dir);
    return dir;
  }
  // Expects the bare success answer. A document left without its file makes that answer longer, so
  // a test that wants such documents has to call the command itself. The file is parsed after the
  // check, and malformed JSON throws.
  json export_backup(const fs::path& path) {
    EXPECT_EQ(app_.ok("export_full_backup", {{"outputPath", path.string()}}), "Backup saved to: " + path.string());
    return json::parse(testing::read_file_bytes(path));
  }
  // The command answers with a JSON string whose content is itself JSON text, so the string is
  // taken out first and then parsed into the object holding "errors" and "imported".
  json import_backup(const fs::path& path) {
    return json::parse(app_.ok("import_full_backup", {{"backupPath", path.string()}}).get<std::string>());
  }
  // Writes `backup` as a file and imports it.
  json import_json(const json& backup, const std::string& file = "in.json") {
    // The default name is reused, so a later call overwrites the earlier input. Text that is not
    // UTF-8 cannot come through here, since dump() throws on it; tests for such input write the
    // bytes themselves.
    const fs::path path = out_dir() / file;
    testing::write_bytes(path, backup.dump());
    return import_backup(path);
  }
  // For imports that must be refused: returns the error text, so the caller can compare all of it
  // or just its beginning.
  std::string import_error(const fs::path& path) {
    return app_.error("import_full_backup", {{"backupPath", path.string()}});
  }
};

// Wraps a list of trust elements in the smallest envelope the import accepts. The version is the
// string "1.0"; HostileBackups shows that the number 1.0 is refused.
json backup_of(json trusts) { return {{"backup_version", "1.0"}, {"trusts", std::move(trusts)}}; }

TEST_F(BackupTest, ExportWritesEveryTableAsStoredWithTheMendedAssetMembers) {
  // The key has to be in place before the beneficiary is created, because the email is encrypted
  // when it is stored. The checks below rely on finding the encrypted form in the backup.
  set_encryption_key(*DataKey::from_hex(kBackupKeyHex));
  const std::string ben =
      create("beneficiary", "Ann", {{"email", "ann@example.com"}, {"is_primary", true}, {"percentage", 50}});
  create("trustee", "Tom", {{"role", "primary"}});
  const std::string asset = create("asset", "House",
                                   {{"type", "real_estate"},
                                    {"value", 1500},
                                    {"address", "1 Main St"},
                                    {"city", "Springfield"},
                                    {"state", "IL"},
                                    {"zip", "62701"}});
  create("meeting_minute", "Annual", {{"meeting_date", "2024-01-01"}, {"votes_for", 3}});
  // This link is what the export must turn into the asset's "beneficiary_ids" array; the asset was
  // created without naming a beneficiary.
  app_.ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {ben}}});

  const fs::path path = out_dir() / "backup.json";
  // Taken after the last write of the setup, so a difference found at the end of the test can come
  // only from the export.
  const std::string before = testing::read_file_bytes(app_.db_path());
  const json backup = export_backup(path);
  const std::string text = testing::read_file_bytes(path);
  // The text ends at the closing brace, with no final newline. The next check takes 30 characters:
  // the brace, the first member and the indent of the second, which pins the sorted keys and the
  // two-space indent.
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 30), "{\n  \"app_version\": \"1.0.0\",\n  ");
  EXPECT_EQ(backup["backup_version"], "1.0");
  ASSERT_EQ(backup["trusts"].size(), 1u);
  const json& t = backup["trusts"][0];
  EXPECT_EQ(t["trust"]["id"], trust_);
  // The clause list is stored as text and goes out as that text, not as a nested array. The import
  // takes either form.
  EXPECT_TRUE(t["clause_configs"].is_string());
  // All eight lists are present even when a trust has no rows for them; an empty one is written as
  // [].
  EXPECT_EQ(t["entities"].size(), 8u);

  const json& b = t["entities"]["beneficiaries"][0];
  EXPECT_TRUE(looks_encrypted(b["email"].get<std::string>())) << "personal values go out as stored";
  // Equality with the stored cell, less its "text:" prefix, shows that the encrypted value is
  // neither decrypted nor encrypted a second time on its way out.
  EXPECT_EQ(b["email"], cell("SELECT email AS v FROM beneficiaries WHERE id = ?1", ben).substr(5));
  EXPECT_NE(text.find("\"is_primary\": 1,"), std::string::npos) << "flags are written as stored integers";
  // Searched for in the text because the parsed values cannot tell: the JSON library compares 50
  // and 50.0 as equal. The input was the integer 50, and the file must show it as a real.
  EXPECT_NE(text.find("\"percentage\": 50.0,"), std::string::npos);
  EXPECT_NE(text.find("\"value\": 1500.0"), std::string::npos);
  EXPECT_EQ(t["entities"]["meeting_minutes"][0]["votes_for"], 3);

  const json& a = t["entities"]["assets"][0];
  EXPECT_EQ(a["beneficiary_ids"], json::array({ben}));
  EXPECT_EQ(a["type"], "real_estate");
  EXPECT_TRUE(a.contains("address") && a.contains("city") && a.contains("state") && a.contains("zip"));
  // The setting travels inside the "trust_settings" text, as the complete file in the next test
  // shows, so it must not appear as a member of its own.
  EXPECT_FALSE(t["trust"].contains("auto_regenerate"));
  EXPECT_FALSE(fs::exists(out_dir() / "documents")) << "no documents, no folder";
  EXPECT_EQ(testing::read_file_bytes(app_.db_path()), before) << "the export changes nothing";
}

// The file is written row by row; byte for byte it is the pretty form (keys sorted, two-space
// indent, stored integers and reals as stored, text escaped), here with ids named and times as TIME.
TEST_F(BackupTest, ExportIsThePrettyFormOfItsRows) {
  // The name holds a quote, a newline, a backslash and a non-ASCII letter. The first three must
  // come out escaped and the letter as plain UTF-8. The false flag must come out as the stored
  // integer 0, not as false.
  const std::string ann = create("beneficiary", "Ann \"A\"\n\\ \u00e9", {{"percentage", 12.5}, {"is_primary", false}});
  const std::string bob = create("beneficiary", "Bob", {});
  const std::string car = create("asset", "Car", {{"type", "vehicle"}, {"value", 0.1}});
  // An asset with no value and no links: the expected text shows "value" as null and
  // "beneficiary_ids" as an empty array, so neither member is dropped.
  const std::string boat = create("asset", "Boat", {{"type", "other"}});
  const std::string annual =
      create("meeting_minute", "Annual", {{"meeting_date", "2024-01-01"}, {"votes_against", -2}});
  app_.ok("set_asset_beneficiaries", {{"assetId", car}, {"beneficiaryIds", {ann}}});
  // Written straight to the table, so the terms are exactly this text. The placeholder must stay
  // unfilled in the backup and both closing newlines must survive.
  sql("UPDATE trusts SET terms = ?1 WHERE id = ?2", {"Held by {{GRANTOR_NAME}}.\n\n", trust_});
  sql("UPDATE trust_clause_configs SET clauses = ?1 WHERE trust_id = ?2",
      {R"([{"category":"core","clause_id":"trust_declaration","custom_text":null,"is_included":true,"order":1}])",
       trust_});

  // The return value of the export below is not used: parsing would lose the spacing, key order
  // and number forms that this test is about, so the file is read again as bytes.
  const fs::path path = out_dir() / "backup.json";
  export_backup(path);
  std::string text = testing::read_file_bytes(path);
  // Ids are made anew on each run, so they are replaced by names before the comparison. The first
  // element spells out std::pair, which lets the plain braces after it take the same type. The
  // search resumes at the replacement, which does not contain the id, so the loop ends.
  for (const auto& [id, name] :
       {std::pair{trust_, "TRUST"}, {ann, "ANN"}, {bob, "BOB"}, {car, "CAR"}, {boat, "BOAT"}, {annual, "ANNUAL"}})
    for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at))
      text.replace(at, id.size(), name);
  // The pattern needs a time part and +00:00, with an optional fraction of a second. The stored
  // timestamps match; the meeting date "2024-01-01" has no time part and stays as it is in the
  // expected text.
  text = std::regex_replace(
      text, std::regex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?\+00:00)"), "TIME");
  // Rows keep the order they were created in, so Car comes before Boat, while the keys inside a
  // row are sorted. Columns without a value are written as null. The trust's own flags are true
  // and false, unlike the integer flag of a beneficiary.
  EXPECT_EQ(text, R"json({
  "app_version": "1.0.0",
  "backup_version": "1.0",
  "exported_at": "TIME",
  "trusts": [
    {
      "clause_configs": "[{\"category\":\"core\",\"clause_id\":\"trust_declaration\",\"custom_text\":null,\"is_included\":true,\"order\":1}]",
      "entities": {
        "assets": [
          {
            "account_number": null,
            "address": null,
            "allocated_to": null,
            "beneficiary_ids": [
              "ANN"
            ],
            "city": null,
            "created_at": "TIME",
            "description": null,
            "id": "CAR",
            "institution": null,
            "location": null,
            "name": "Car",
            "notes": null,
            "state": null,
            "trust_id": "TRUST",
            "type": "vehicle",
            "updated_at": "TIME",
            "value": 0.1,
            "zip": null
          },
          {
            "account_number": null,
            "address": null,
            "allocated_to": null,
            "beneficiary_ids": [],
            "city": null,
            "created_at": "TIME",
            "description": null,
            "id": "BOAT",
            "institution": null,
            "location": null,
            "name": "Boat",
            "notes": null,
            "state": null,
            "trust_id": "TRUST",
            "type": "other",
            "updated_at": "TIME",
            "value": null,
            "zip": null
          }
        ],
        "beneficiaries": [
          {
            "address": null,
            "city": null,
            "conditions": null,
            "created_at": "TIME",
            "date_of_birth": null,
            "email": null,
            "id": "ANN",
            "is_primary": 0,
            "name": "Ann \"A\"\n\\ é",
            "percentage": 12.5,
            "phone": null,
            "relationship": null,
            "state": null,
            "trust_id": "TRUST",
            "updated_at": "TIME",
            "zip": null
          },
          {
            "address": null,
            "city": null,
            "conditions": null,
            "created_at": "TIME",
            "date_of_birth": null,
            "email": null,
            "id": "BOB",
            "is_primary": null,
            "name": "Bob",
            "percentage": null,
            "phone": null,
            "relationship": null,
            "state": null,
            "trust_id": "TRUST",
            "updated_at": "TIME",
            "zip": null
          }
        ],
        "documents": [],
        "grantors": [],
        "meeting_minutes": [
          {
            "action_items": null,
            "agenda": null,
            "attendees": null,
            "conducted_by": null,
            "created_at": "TIME",
            "decisions": null,
            "discussion": null,
            "id": "ANNUAL",
            "location": null,
            "meeting_date": "2024-01-01",
            "meeting_time": null,
            "meeting_type": null,
            "name": "Annual",
            "next_meeting_date": null,
            "notes": null,
            "trust_id": "TRUST",
            "updated_at": "TIME",
            "votes_abstain": null,
            "votes_against": -2,
            "votes_for": null
          }
        ],
        "representatives": [],
        "trust_protectors": [],
        "trustees": []
      },
      "terms_assembled_digest": "82e956743dd91abb4c42ec01350d1d8f71426f3313340ff5937f0e7d82721ef5",
      "trust": {
        "created_at": "TIME",
        "effective_date": null,
        "established_date": null,
        "id": "TRUST",
        "is_draft": true,
        "is_encrypted": false,
        "name": "Family",
        "state": null,
        "terms": "Held by {{GRANTOR_NAME}}.\n\n",
        "terms_notarized": false,
        "trust_settings": "{\"auto_regenerate\":true}",
        "type": "living",
        "updated_at": "TIME"
      }
    }
  ]
})json");
}

// Covers two failures of one command: a row that cannot be read, and a target whose folder does
// not exist. In the first the answer is the row's own error, and no file is left at the path.
TEST_F(BackupTest, ExportFailsWithoutAFileOnAnUnreadableRowAndReportsAnUnwritablePath) {
  // SQLite keeps a blob a blob whatever the column's declared type, so this name cannot be read as
  // text. Index 2 in the error counts from zero: id, trust_id, name.
  sql("INSERT INTO grantors (id, trust_id, name) VALUES ('g1', ?1, x'00')", {trust_});
  const fs::path path = out_dir() / "backup.json";
  EXPECT_EQ(app_.error("export_full_backup", {{"outputPath", path.string()}}),
            "Invalid column type Blob at index: 2, name: name");
  EXPECT_FALSE(fs::exists(path));
  // The bad row has to go first, so that the missing folder is the one thing left for the next
  // export to fail on.
  sql("DELETE FROM grantors");
  EXPECT_EQ(app_.error("export_full_backup", {{"outputPath", (out_dir() / "missing" / "b.json").string()}}),
            "No such file or directory (os error 2)");
}

// One export over nine documents, each with a different kind of stored name or path. The documents
// folder is filled beforehand, so name clashes and a source that is already in place are tested in
// the same run.
TEST_F(BackupTest, ExportCopiesDocumentFilesSafely) {
  const fs::path src = app_.dir() / "src";
  fs::create_directories(src / "folder");
  testing::write_bytes(src / "report.pdf", "REPORT");
  testing::write_bytes(src / "deed.pdf", "DEED");
  testing::write_bytes(src / "outside.txt", "OUTSIDE");
  // An ordinary open of a FIFO for reading waits until someone opens it for writing, which nobody
  // does here. A copy that opened it that way would hang the test instead of failing it.
  mkfifo((src / "pipe").c_str(), 0600);
  const fs::path docs = out_dir() / "documents";
  fs::create_directories(docs);
  // This file is both the source and the target of the document "self.pdf". Opening the target for
  // writing with truncation would empty the source before it was read.
  testing::write_bytes(docs / "self.pdf", "SELF");
  fs::create_symlink(src / "outside.txt", docs / "linked.pdf");

  struct Doc {
    std::string name;
    std::string path;
  };
  const Doc docs_in[] = {
      {"..\\report.pdf", (src / "report.pdf").string()},    // folder part dropped
      {"C:\\temp\\deed.pdf", (src / "deed.pdf").string()},  // drive and folder dropped
      {"gone.pdf", (src / "gone.pdf").string()},            // missing: named in the answer
      {"..", (src / "report.pdf").string()},                // no file name: carried as "document"
      {"folder", (src / "folder").string()},                // a directory is not copied
      {"pipe", (src / "pipe").string()},                    // nor a FIFO (and nothing blocks)
      {"linked.pdf", (src / "deed.pdf").string()},          // a link at the target is left: a free name
      {"self.pdf", (docs / "self.pdf").string()},           // the source is the target: kept
      {"empty.pdf", ""},                                    // no path: nothing looked at
  };
  // The order of creation matters: the answer names the documents left without files in this
  // order.
  for (const Doc& d : docs_in) create("document", d.name, {{"type", "will"}, {"file_path", d.path}});

  const fs::path path = out_dir() / "backup.json";
  // The command is called directly because export_backup accepts only the bare answer. Three
  // documents are named; "empty.pdf" has no path, so there is no file to miss and it is not
  // mentioned.
  EXPECT_EQ(app_.ok("export_full_backup", {{"outputPath", path.string()}}),
            "Backup saved to: " + path.string() +
                ". These documents are in it without their files: 'gone.pdf' (the file is missing (No such file or "
                "directory (os error 2))); 'folder' (it is not a regular file); 'pipe' (it is not a regular file)");
  const json backup = json::parse(testing::read_file_bytes(path));
  // A document whose file could not be carried still has its row in the backup, so all nine are
  // there.
  EXPECT_EQ(backup["trusts"][0]["entities"]["documents"].size(), std::size(docs_in));
  EXPECT_EQ(testing::read_file_bytes(docs / "report.pdf"), "REPORT");
  EXPECT_EQ(testing::read_file_bytes(docs / "deed.pdf"), "DEED");
  EXPECT_EQ(testing::read_file_bytes(docs / "self.pdf"), "SELF");
  // The target name "linked.pdf" is a link to this file. A copy written through the link would
  // have replaced the text with DEED.
  EXPECT_EQ(testing::read_file_bytes(src / "outside.txt"), "OUTSIDE") << "written through a link";
  EXPECT_TRUE(fs::is_symlink(docs / "linked.pdf"));
  EXPECT_EQ(testing::read_file_bytes(docs / "linked (2).pdf"), "DEED");
  EXPECT_EQ(testing::read_file_bytes(docs / "document"), "REPORT");
  // A name is recorded when the copy is called something other than the file part of the
  // document's name. "..\report.pdf" is copied as "report.pdf" and records nothing; ".." has no
  // file part, so "document" must be recorded for the import to find it.
  const std::map<std::string, std::string> renamed = {{"linked.pdf", "linked (2).pdf"}, {"..", "document"}};
  for (const json& d : backup["trusts"][0]["entities"]["documents"]) {
    const auto it = renamed.find(d["name"]);
    EXPECT_EQ(d.value("backup_file_name", ""), it == renamed.end() ? "" : it->second) << d["name"];
  }
  for (const char* absent : {"gone.pdf", "folder", "pipe", "empty.pdf"})
    EXPECT_FALSE(fs::exists(docs / absent)) << absent;
  EXPECT_EQ(testing::file_tree(out_dir()).size(), 8u) << "backup.json, documents/ and its five files and one link";
}

TEST_F(BackupTest, ExportFailsWhenTheDocumentsFolderCannotBeMade) {
  // The document is what makes the export need the folder at all; a trust without documents gets
  // none. Its source does not exist either, yet the folder's failure is what is reported, as an
  // error and not as a note in the answer.
  create("document", "a.pdf", {{"type", "will"}, {"file_path", "/nonexistent/a.pdf"}});
  testing::write_bytes(out_dir() / "documents", "a file where the folder goes");
  const fs::path path = out_dir() / "backup.json";
  EXPECT_EQ(app_.error("export_full_backup", {{"outputPath", path.string()}}), "Not a directory (os error 20)");
  EXPECT_FALSE(fs::exists(path));
}

// A document whose file is there but cannot be copied (here: a file size limit below its size,
// as a full disk would refuse it) fails the backup, which names it and leaves neither a backup
// file nor any copy; a documents folder that was there before keeps only what it held.
TEST_F(BackupTest, ADocumentThatCannotBeCopiedFailsTheBackupAndLeavesNothing) {
  const fs::path src = app_.dir() / "src";
  fs::create_directories(src);
  testing::write_bytes(src / "deed.pdf", "DEED");
  // 6 MiB, against the 4 MiB limit set below. The four-byte deed is created first and fits under
  // the limit, so there can be a finished copy to take back when this one fails.
  testing::write_bytes(src / "big.pdf", std::string(std::size_t{6} << 20, 'B'));
  create("document", "deed.pdf", {{"type", "deed"}, {"file_path", (src / "deed.pdf").string()}});
  create("document", "big.pdf", {{"type", "will"}, {"file_path", (src / "big.pdf").string()}});
  const fs::path path = out_dir() / "backup.json";
  // Runs the export with a lowered file size limit and returns its error. The limit applies to
  // whatever file the process writes, so it holds for this one call only.
  auto export_under_limit = [&] {
    struct rlimit saved {};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with error 27 instead. It is ignored before the limit drops and restored after
    // the limit is back.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
    // limit, which is left alone; a lowered hard limit could not be undone.
    small.rlim_cur = std::size_t{4} << 20;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = app_.error("export_full_backup", {{"outputPath", path.string()}});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    return error;
  };
  const std::string refused = "Could not copy the file of document 'big.pdf': File too large (os error 27)";
  // The first run starts without a documents folder, so the folder the export made must go as well
  // as the copy in it.
  EXPECT_EQ(export_under_limit(), refused);
  EXPECT_TRUE(fs::is_empty(out_dir())) << "no backup, no copy, no folder";

  fs::create_directories(out_dir() / "documents");
  testing::write_bytes(out_dir() / "documents" / "mine.txt", "MINE");
  EXPECT_EQ(export_under_limit(), refused);
  // The map gives each relative path with its content, or "dir" for a folder. This time the folder
  // was there before the export, so it stays with the file it held and nothing more.
  EXPECT_EQ(testing::file_tree(out_dir()),
            (std::map<std::string, std::string>{{"documents", "dir"}, {"documents/mine.txt", "MINE"}}))
      << "no backup, no copy";
  export_backup(path);  // without the limit the same backup is made
  EXPECT_EQ(testing::read_file_bytes(out_dir() / "documents" / "big.pdf").size(), std::size_t{6} << 20);
}

// One import that mixes absent members, members of the wrong type and malformed elements. The
// outcome is read from the tables, since most of these cases are settled by a default or a NULL
// and not by an error.
TEST_F(BackupTest, ImportReadsMembersByTheirRules) {
  const json trust_a = {
      {"trust", json::object()},  // every member absent: the defaults
      {"entities",
       {{"beneficiaries",
         {{{"id", "b1"}, {"name", "Ann"}, {"is_primary", 1}, {"percentage", 25}},
          {{"id", "b2"}, {"name", "Bob"}, {"is_primary", 1099511627776LL}},
          {{"id", ""}, {"name", "No id"}}}},
        {"trustees", {{{"id", "t1"}, {"name", "Tom"}, {"successor_for", "t0"}}}},
        {"assets",
         {{{"id", "a1"}, {"name", "House"}, {"allocated_to", " b1, ,b2 ,t1,zz,"}, {"address", "1 Main St"}},
          {{"id", "a2"}, {"name", "Car"}, {"beneficiary_ids", {"b2", "t1", "nobody", 7}}}}},
        {"meeting_minutes",
         {{{"meeting_date", "2024-01-01"},
           {"votes_for", 1099511627776LL},
           {"votes_against", -2},
           {"votes_abstain", 1.5}}}},
        {"documents", {{{"name", "x.pdf"}}}},
        {"grantors", "not an array"}}},
      {"clause_configs", {{{"clause_id", "c"}, {"order", 1}}}}};
  // This trust has no "entities" member. It is reported as an error and left out of the "imported"
  // count, yet its own row is stored and checked below. The 5 tests how a number other than 0 or 1
  // is taken as a flag.
  const json trust_b = {
      {"trust",
       {{"name", "Second"}, {"type", "revocable"}, {"is_draft", false}, {"is_encrypted", 5}, {"terms_notarized", 1}}},
      {"clause_configs", nullptr}};
  // An empty "entities" object is enough for the trust to count as imported. "yes" is neither a
  // boolean nor a number, so is_draft falls back to its default of 1.
  const json trust_c = {{"trust", {{"name", "Third"}, {"terms_notarized", true}, {"is_draft", "yes"}}},
                        {"entities", json::object()},
                        {"clause_configs", "[]"}};
  // Five elements go in. The object without "trust" and the bare 17 give the same message, and
  // Second gives its own, in the order of the file. The two that count are the first trust and
  // Third.
  const json result = import_json(backup_of({trust_a, {{"no trust", 1}}, trust_b, 17, trust_c}));
  EXPECT_EQ(result, json({{"errors",
                           {"Missing 'trust' in trust data", "Missing entities for trust 'Second'",
                            "Missing 'trust' in trust data"}},
                          {"imported", 2}}));

  // The first trust gave no name, so it is found under the default one. Its new id is needed for
  // the queries that follow.
  const std::string a = cell("SELECT id AS v FROM trusts WHERE name = ?1", "Imported Trust").substr(5);
  // The digits are is_draft, is_encrypted and terms_notarized in that order. With nothing given
  // they are 1, 0 and 0, and the type is "living".
  EXPECT_EQ(cell("SELECT type || is_draft || is_encrypted || terms_notarized AS v FROM trusts WHERE id = ?1", a),
            "text:living100");
  // The digits 010 mean: is_draft false was taken, is_encrypted 5 was stored as 1, and
  // terms_notarized 1 was not accepted and stayed 0.
  EXPECT_EQ(cell("SELECT type || is_draft || is_encrypted || terms_notarized AS v FROM trusts WHERE name = ?1",
                 "Second"),
            "text:revocable010")
      << "terms_notarized takes booleans only";
  EXPECT_EQ(cell("SELECT is_draft || terms_notarized AS v FROM trusts WHERE name = ?1", "Third"), "text:11");
  EXPECT_EQ(count("SELECT count(*) FROM beneficiaries WHERE trust_id = (SELECT id FROM trusts WHERE name = 'Second')"),
            0);
  // The configuration came as an array and is stored as its compact JSON text. Second's null
  // leaves no row at all, and Third's "[]", already text, is stored unchanged.
  EXPECT_EQ(cell("SELECT clauses AS v FROM trust_clause_configs WHERE trust_id = ?1", a),
            "text:[{\"clause_id\":\"c\",\"order\":1}]");
  EXPECT_EQ(
      count("SELECT count(*) FROM trust_clause_configs WHERE trust_id = (SELECT id FROM trusts WHERE name = 'Second')"),
      0);
  EXPECT_EQ(
      cell("SELECT clauses AS v FROM trust_clause_configs WHERE trust_id = (SELECT id FROM trusts WHERE name = ?1)",
           "Third"),
      "text:[]");

  EXPECT_EQ(cell("SELECT is_primary AS v FROM beneficiaries WHERE name = ?1", "Bob"), "null:")
      << "2^40 is no 32-bit flag";
  // The backup held the integer 25; the column gives it back as a real.
  EXPECT_EQ(cell("SELECT percentage AS v FROM beneficiaries WHERE name = ?1", "Ann"), "real:25.0");
  // In SQL, joining NULL with || makes the whole result NULL, so coalesce puts N in its place.
  // 2^40 does not fit and 1.5 is no integer, so both become NULL, while -2 is kept: N, -2, N.
  EXPECT_EQ(
      cell("SELECT coalesce(votes_for, 'N') || votes_against || coalesce(votes_abstain, 'N') AS v FROM meeting_minutes "
           "WHERE trust_id = ?1",
           a),
      "text:N-2N");
  EXPECT_EQ(cell("SELECT successor_for AS v FROM trustees WHERE trust_id = ?1", a), "text:t0") << "stored unchanged";
  // A document without a type gets "uploaded", and one whose backup names no path keeps none,
  // shown here by the final N.
  EXPECT_EQ(cell("SELECT type || name || coalesce(file_path, 'N') AS v FROM documents WHERE trust_id = ?1", a),
            "text:uploadedx.pdfN");
  EXPECT_EQ(cell("SELECT address AS v FROM assets WHERE name = ?1", "House"), "text:1 Main St");
  EXPECT_EQ(cell("SELECT type AS v FROM assets WHERE name = ?1", "Car"), "text:other");
  // Links: allocated_to's pieces and beneficiary_ids, mapped to the new ids; a trustee's id, an
  // unknown id, an empty piece and a non-string add nothing.
  EXPECT_EQ(cell("SELECT group_concat(b.name, ',') AS v FROM (SELECT b.name FROM asset_beneficiaries l "
                 "JOIN beneficiaries b ON b.id = l.beneficiary_id JOIN assets a ON a.id = l.asset_id "
                 "WHERE a.name = ?1 ORDER BY b.name) b",
                 "House"),
            "text:Ann,Bob");
  // Car's list was b2, t1, nobody and the number 7. Only b2 is the id of a beneficiary in this
  // trust, so Bob is the single link.
  EXPECT_EQ(
      cell(
          "SELECT group_concat(b.name) AS v FROM asset_beneficiaries l JOIN beneficiaries b ON b.id = l.beneficiary_id "
          "JOIN assets a ON a.id = l.asset_id WHERE a.name = ?1",
          "Car"),
      "text:Bob");
  // One import time per trust element, on every row.
  EXPECT_EQ(
      count("SELECT count(DISTINCT created_at) + count(DISTINCT updated_at) FROM (SELECT created_at, updated_at "
            "FROM trusts WHERE id = ?1 UNION ALL SELECT created_at, updated_at FROM beneficiaries WHERE trust_id = ?1 "
            "UNION ALL SELECT created_at, updated_at FROM assets WHERE trust_id = ?1)",
            a),
      2);
}

// Most backups are read by the fast parser; one holding an integer beyond 64 bits is read by the
// tree parser instead. Both must import the same: repeated keys keep their last value, numbers
// keep their kinds.
TEST_F(BackupTest, ImportReadsTheSameWhicheverParserReadsTheFile) {
  // Kept as raw text because a json object cannot hold a key twice. 18446744073709551615 is 2^64 -
  // 1, which fits an unsigned but not a signed 64-bit integer; 2147483648 is 2^31, one more than a
  // signed 32-bit flag can hold.
  const std::string trust = R"({"trust":{"name":"First name","name":"%s","is_draft":0},"entities":{
      "beneficiaries":[{"id":"b1","name":"Ann","percentage":12.5,"is_primary":1,"is_primary":-3},
                       {"id":"b2","name":"Bob","percentage":18446744073709551615,"is_primary":2147483648}],
      "assets":[{"id":"a1","name":"House","beneficiary_ids":["b1"],"beneficiary_ids":["b2"]}]}})";
  // Works on a copy of the text and replaces the two characters of the marker. The marker stands
  // in the second "name", so finding the trust under this name already shows that the last value
  // won.
  auto with_name = [&](const std::string& name) { return std::string(trust).replace(trust.find("%s"), 2, name); };
  const fs::path dir = out_dir();
  testing::write_bytes(dir / "fast.json", R"({"backup_version":"1.0","trusts":[)" + with_name("Fast") + "]}");
  // The 30-digit number is what sends this file to the other parser. It stands outside "trusts",
  // so the trust data in the two files differs only by name.
  testing::write_bytes(dir / "tree.json",
                       R"({"backup_version":"1.0","huge":123456789012345678901234567890,"trusts":[)" +
                           with_name("Tree") + "]}");
  EXPECT_EQ(import_backup(dir / "fast.json"), json({{"errors", json::array()}, {"imported", 1}}));
  EXPECT_EQ(import_backup(dir / "tree.json"), json({{"errors", json::array()}, {"imported", 1}}));
  // Condenses an imported trust into one line: the draft flag, then each beneficiary with
  // percentage and flag, then the linked beneficiaries. N stands for a NULL flag, which would
  // otherwise make its whole piece NULL.
  auto imported = [&](const std::string& name) {
    return cell(
        "SELECT t.is_draft || '|' || group_concat(b.name || ':' || b.percentage || ':' || coalesce(b.is_primary, 'N'), "
        "',') "
        "|| '|' || (SELECT group_concat(bb.name) FROM asset_beneficiaries l JOIN beneficiaries bb ON bb.id = "
        "l.beneficiary_id WHERE l.trust_id = t.id) AS v FROM trusts t JOIN beneficiaries b ON b.trust_id = t.id "
        "WHERE t.name = ?1 GROUP BY t.id",
        name);
  };
  // -3 is the later of Ann's two flags. Bob's percentage became a real and his flag NULL, being
  // too large. The asset is linked to Bob, because its second "beneficiary_ids" replaced the
  // first.
  EXPECT_EQ(imported("Fast"), "text:0|Ann:12.5:-3,Bob:1.84467440737096e+19:N|Bob");
  EXPECT_EQ(imported("Tree"), imported("Fast"));
}

TEST_F(BackupTest, AFailingRowRollsTheWholeImportBack) {
  // The valid trust comes first so that its rows are already inserted when the bad one fails;
  // otherwise there would be nothing to roll back.
  const json good = {{"trust", {{"name", "Good"}}}, {"entities", {{"grantors", {{{"name", "G"}}}}}}};
  const json bad = {{"trust", {{"name", "Bad"}}}, {"entities", {{"beneficiaries", {{{"relationship", "child"}}}}}}};
  testing::write_bytes(out_dir() / "in.json", backup_of({good, bad}).dump());
  EXPECT_EQ(import_error(out_dir() / "in.json"), "NOT NULL constraint failed: beneficiaries.name");
  // The one trust left is the fixture's own.
  EXPECT_EQ(count("SELECT count(*) FROM trusts"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM grantors"), 0);
  EXPECT_TRUE(app_.ok("get_trusts").is_array()) << "the connection is usable, outside any transaction";
  // json::array makes the single element a list explicitly. Braces around one json value may be
  // taken as a copy of that value, depending on the compiler.
  EXPECT_EQ(import_json(backup_of(json::array({good})))["imported"], 1);
}

// A link insert that fails with a full disk stops the import, whether the failure ended the
// transaction by itself or undid only the statement and left the transaction open: nothing after
// it is stored statement by statement, nothing before it stays, and the copies made go. A link
// a constraint refuses, with the transaction still open, is skipped.
TEST_F(BackupTest, AnImportWhoseTransactionEndsStopsAndStoresNothing) {
  const fs::path docs = out_dir() / "documents";
  fs::create_directories(docs);
  testing::write_bytes(docs / "will.pdf", "WILL");
  // "allocated_to" names the one beneficiary, which gives exactly one link insert for the triggers
  // below to act on. The document adds a copied file that has to be taken back together with the
  // rows.
  const json linked = {{"trust", {{"name", "Linked"}}},
                       {"entities",
                        {{"beneficiaries", {{{"id", "b1"}, {"name", "Ann"}}}},
                         {"assets", {{{"name", "House"}, {"allocated_to", "b1"}}}},
                         {"documents", {{{"name", "will.pdf"}, {"original_file_path", "/x/will.pdf"}}}}}}};
  const json later = {{"trust", {{"name", "Later"}}}, {"entities", {{"grantors", {{{"name", "G"}}}}}}};
  testing::write_bytes(out_dir() / "in.json", backup_of({linked, later}).dump());

  {
    // A full disk as SQLite answers it from inside a statement, which then undoes only itself.
    auto guard = app_.db().lock();
    // A function registered with SQLite exists only on the connection it was registered on, so it
    // has to be the app's own, where the trigger will run.
    ASSERT_EQ(sqlite3_create_function(
                  guard->conn(), "disk_full", 0, SQLITE_UTF8, nullptr,
                  [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_error_code(ctx, SQLITE_FULL); },
                  nullptr, nullptr),
              SQLITE_OK);
  }
  // The first fault rolls the transaction back from inside the trigger. The second fails with
  // SQLITE_FULL and leaves the transaction for the caller to end. The first is given SQLite's own
  // wording for a full disk, so one expected message serves both.
  for (const char* fault : {"RAISE(ROLLBACK, 'database or disk is full')", "disk_full()"}) {
    sql(std::string("CREATE TRIGGER lost BEFORE INSERT ON asset_beneficiaries BEGIN SELECT ") + fault + "; END");
    EXPECT_EQ(import_error(out_dir() / "in.json"), "database or disk is full") << fault;
    EXPECT_EQ(count("SELECT count(*) FROM trusts"), 1) << fault;
    EXPECT_EQ(count("SELECT count(*) FROM grantors"), 0) << fault;
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 0) << fault;
    // The backup's own file must remain while the import's copy of it must be gone.
    EXPECT_EQ(testing::file_tree(docs), (std::map<std::string, std::string>{{"will.pdf", "WILL"}})) << fault;
    // The name is used again in the next round, and the final import must run without this
    // trigger.
    sql("DROP TRIGGER lost");
  }

  // ABORT undoes only the failing insert. SQLite reports both this and RAISE(ROLLBACK) as
  // constraint failures, so the code alone does not separate a link to skip from an import to
  // stop; whether the transaction is still open does.
  sql("CREATE TRIGGER refused BEFORE INSERT ON asset_beneficiaries BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // A skipped link is not listed under "errors", and both trusts count as imported.
  EXPECT_EQ(import_backup(out_dir() / "in.json"), json({{"errors", json::array()}, {"imported", 2}}));
  EXPECT_EQ(count("SELECT count(*) FROM asset_beneficiaries"), 0);
  EXPECT_EQ(testing::file_tree(docs).size(), 2u) << "the original and its copy";
}

TEST_F(BackupTest, ExportThenImportTwiceGivesTwoCopiesUnderNewIds) {
  create("beneficiary", "Ann", {{"is_primary", true}});
  const json backup = export_backup(out_dir() / "backup.json");
  // The original trust is still there when the backup is read, so reusing the ids in the file
  // would clash with existing rows.
  EXPECT_EQ(import_backup(out_dir() / "backup.json"), json::parse(R"({"errors":[],"imported":1})"));
  EXPECT_EQ(import_backup(out_dir() / "backup.json")["imported"], 1);
  // The original and two imports make three. The distinct beneficiary ids show that child rows get
  // new ids too, and the check after them that the original id still belongs to one trust.
  EXPECT_EQ(count("SELECT count(*) FROM trusts WHERE name = 'Family'"), 3);
  EXPECT_EQ(count("SELECT count(DISTINCT id) FROM beneficiaries"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM trusts WHERE id = ?1", backup["trusts"][0]["trust"]["id"].get<std::string>()),
            1);
  // An empty list of trusts is a valid backup: nothing is imported and nothing is reported.
  EXPECT_EQ(import_json(backup_of(json::array())), json::parse(R"({"errors":[],"imported":0})"));
}

// Hostile or broken files: each answers as listed, and nothing outside the backup file, its
// documents folder and the database is read or written.
TEST_F(BackupTest, HostileBackups) {
  const fs::path dir = out_dir();
  fs::create_directories(dir / "documents");
  const fs::path outside = app_.dir() / "secret.txt";
  testing::write_bytes(outside, "SECRET");
  // Seen from the documents folder, "../../x" is exactly this file. The import must look for "x"
  // inside the folder instead, where there is none.
  testing::write_bytes(app_.dir() / "x", "PARENT X");
  // The file that the document named "/etc/passwd" should be matched with: only the last part of
  // the name is looked up, and only in this folder.
  testing::write_bytes(dir / "documents" / "passwd", "PASSWD IN BACKUP");
  fs::create_symlink(outside, dir / "documents" / "link.pdf");
  // Each trust is named after its document with "T " in front, so path_of can find the row of one
  // particular document afterwards.
  auto doc = [](const std::string& name) {
    return json{{"trust", {{"name", "T " + name}}},
                {"entities", {{"documents", {{{"name", name}, {"original_file_path", "/orig/" + name}}}}}}};
  };
  auto path_of = [&](const std::string& trust_name) {
    return cell("SELECT file_path AS v FROM documents WHERE trust_id = (SELECT id FROM trusts WHERE name = ?1)",
                trust_name);
  };

  struct Case {
    std::string label;
    std::string text;
    std::string error;
  };
  // 100,000 nested arrays could exhaust the stack of a parser that calls itself for each level.
  // The import is expected to stop at its limit of 128 levels and say so.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The version must be a string under "backup_version". An unencrypted backup has only "version",
  // and 1.0 without quotes is a number, so both are reported as version 0.
  const Case cases[] = {
      {"version 2.0", R"({"backup_version":"2.0","trusts":[]})", "Unsupported backup version: 2.0"},
      {"unencrypted", R"({"version":2,"unencrypted":true,"trusts":[]})", "Unsupported backup version: 0"},
      {"numeric version", R"({"backup_version":1.0,"trusts":[]})", "Unsupported backup version: 0"},
      {"no trusts", R"({"backup_version":"1.0","trusts":{}})", "Invalid backup: missing 'trusts' array"},
      {"truncated", R"({"backup_version":"1.0","trusts":[{"trust":)", "Invalid JSON: "},
      {"deep", "{\"backup_version\":\"1.0\",\"trusts\":" + deep + "}",
       "Invalid JSON: nested more than 128 levels deep"},
      {"not UTF-8", "{\"backup_version\":\"1.0\",\"trusts\":[],\"x\":\"\xff\"}",
       "Failed to read backup: stream did not contain valid UTF-8"},
  };
  const auto db_before = testing::read_file_bytes(app_.db_path());
  for (const Case& c : cases) {
    testing::write_bytes(dir / "bad.json", c.text);
    // Only the beginning is compared, as the text after "Invalid JSON: " is the parser's own. An
    // answer shorter than the expected text still fails.
    EXPECT_EQ(import_error(dir / "bad.json").substr(0, c.error.size()), c.error) << c.label;
  }
  EXPECT_EQ(app_.error("import_full_backup", {{"backupPath", (dir / "none.json").string()}}),
            "Failed to read backup: No such file or directory (os error 2)");
  // A folder can be opened for reading on Linux, but reading from it fails, so this error comes
  // from a later step than that of the missing file.
  EXPECT_EQ(app_.error("import_full_backup", {{"backupPath", dir.string()}}),
            "Failed to read backup: Is a directory (os error 21)");
  EXPECT_EQ(testing::read_file_bytes(app_.db_path()), db_before) << "a refused file changes nothing";

  const std::string big(50 * 1024 * 1024, 'a');
  json big_trust = {{"trust", {{"name", "Big"}, {"terms", "@TERMS@"}}}, {"entities", json::object()}};
  json votes = {{"trust", {{"name", "Votes"}}},
                {"entities", {{"meeting_minutes", {{{"meeting_date", "d"}, {"votes_for", 1099511627776LL}}}}}}};
  // The big terms are put into the printed text: printed through the tree, 50 MB take most of
  // this test's time in a sanitizer build. The bytes are the same, the terms needing no escape.
  {
    std::string text = backup_of({doc("../../x"), doc("/etc/passwd"), doc("C:\\temp\\a.pdf"), doc("link.pdf"),
                                  doc(".."), big_trust, votes})
                           .dump();
    // The marker includes its quotes, so it matches the whole JSON value and the replacement has
    // to bring quotes of its own.
    const std::string marker = "\"@TERMS@\"";
    text.replace(text.find(marker), marker.size(), "\"" + big + "\"");
    testing::write_bytes(dir / "in.json", text);
  }
  const json result = import_backup(dir / "in.json");
  // Five trusts with documents, Big and Votes. A document that arrives without its file does not
  // stop its trust from counting.
  EXPECT_EQ(result["imported"], 7);
  // A file the backup does not hold leaves its document without a path, and is named.
  auto without_file = [](const std::string& name) {
    return "Document '" + name + "' of trust 'T " + name +
           "' was imported without its file: the file is not in the backup's documents folder";
  };
  // Four of the five documents are named, in the order of the file. "/etc/passwd" is absent
  // because "passwd" was found in the documents folder.
  EXPECT_EQ(result["errors"], json::array({without_file("../../x"), without_file("C:\\temp\\a.pdf"),
                                           without_file("link.pdf"), without_file("..")}));
  EXPECT_EQ(path_of("T ../../x"), "null:") << "looked up as documents/x only";
  EXPECT_EQ(path_of("T C:\\temp\\a.pdf"), "null:");
  EXPECT_EQ(path_of("T link.pdf"), "null:") << "a link in documents/ is no file";
  EXPECT_EQ(path_of("T .."), "null:");
  // The path stored is that of a new file in the same folder, not the one the backup named under
  // "original_file_path".
  const std::string copied = path_of("T /etc/passwd").substr(5);
  EXPECT_EQ(fs::path(copied).parent_path(), dir / "documents");
  EXPECT_EQ(testing::read_file_bytes(copied), "PASSWD IN BACKUP");
  // length() counts characters, which equals the byte count here because the terms are plain
  // ASCII.
  EXPECT_EQ(count("SELECT length(terms) FROM trusts WHERE name = 'Big'"), static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(cell("SELECT votes_for AS v FROM meeting_minutes WHERE trust_id = (SELECT id FROM trusts WHERE name = ?1)",
                 "Votes"),
            "null:");
  EXPECT_EQ(testing::read_file_bytes(outside), "SECRET");
  EXPECT_EQ(testing::read_file_bytes(app_.dir() / "x"), "PARENT X");
  // The only new file is the one copy inside documents/. The imported file goes first, so its
  // 50 MB are not read back only to be left out.
  fs::remove(dir / "in.json");
  auto files = testing::file_tree(dir);
  files.erase("bad.json");
  EXPECT_EQ(files.size(), 4u) << "documents/, passwd, link.pdf and the copy";
}

TEST_F(BackupTest, ImportCopiesAFoundDocumentAndKeepsItsPathWhenTheCopyFails) {
  const fs::path dir = out_dir();
  fs::create_directories(dir / "documents");
  testing::write_bytes(dir / "documents" / "will.pdf", "WILL");
  // Both documents name an old path that is not there, but only the first has a file beside the
  // backup, so the two outcomes can be compared within one import.
  const json backup = backup_of({{{"trust", {{"name", "W"}}},
                                  {"entities",
                                   {{"documents",
                                     {{{"name", "will.pdf"}, {"original_file_path", "/old/will.pdf"}},
                                      {{"name", "none.pdf"}, {"original_file_path", "/old/none.pdf"}}}}}}}});
  import_json(backup);
  // The new id has to be read back first, since the copy is named after it: the id, an underscore
  // and the document's name.
  const std::string id = cell("SELECT id AS v FROM documents WHERE name = ?1", "will.pdf").substr(5);
  EXPECT_EQ(cell("SELECT file_path AS v FROM documents WHERE id = ?1", id),
            "text:" + (dir / "documents" / (id + "_will.pdf")).string());
  EXPECT_EQ(testing::read_file_bytes(dir / "documents" / (id + "_will.pdf")), "WILL");
  EXPECT_EQ(cell("SELECT file_path AS v FROM documents WHERE name = ?1", "none.pdf"), "null:")
      << "a path the backup names is never stored";

  // A name that fits the folder but not with the new id in front: the copy cannot be made. The
  // row keeps the backup's own file, and the answer says so.
  const std::string long_name = std::string(230, 'n') + ".pdf";
  // The name is 234 bytes, within the 255 that common Linux file systems allow. The id and
  // underscore put in front of it go past that limit.
  testing::write_bytes(dir / "documents" / long_name, "LONG");
  const json answer = import_json(
      backup_of({{{"trust", {{"name", "L"}}},
                  {"entities", {{"documents", {{{"name", long_name}, {"original_file_path", "/old/long.pdf"}}}}}}}}),
      "long.json");
  EXPECT_EQ(cell("SELECT file_path AS v FROM documents WHERE name = ?1", long_name),
            "text:" + (dir / "documents" / long_name).string());
  // The failed copy is reported under "errors", but the import itself succeeds and the document's
  // row stays.
  EXPECT_EQ(answer["errors"], json::array({"Document '" + long_name +
                                           "' of trust 'L' was imported naming the backup's own file: its copy "
                                           "could not be made: File name too long (os error 36)"}));
}

// The documents folder beside a backup may hold the user's own files: none is ever replaced. A
// same-named file with the same bytes serves as the copy; with other bytes the copy takes a free
// name, which the backup records and the import reads first.
TEST_F(BackupTest, DocumentsFolderNeverLosesAFile) {
  // Two documents of different trusts share the name "will.pdf" but not their bytes, and a third,
  // unrelated "will.pdf" already stands in the folder. The sources need separate folders to have
  // the same name.
  const fs::path src = app_.dir() / "src";
  fs::create_directories(src / "a");
  fs::create_directories(src / "b");
  testing::write_bytes(src / "a" / "will.pdf", "WILL OF THE FAMILY TRUST");
  testing::write_bytes(src / "b" / "will.pdf", "WILL OF THE SECOND TRUST");
  testing::write_bytes(src / "deed.pdf", "DEED");
  const std::string second = app_.ok("create_trust", {{"name", "Second"}, {"trustType", "living"}})["id"];
  create("document", "will.pdf", {{"type", "will"}, {"file_path", (src / "a" / "will.pdf").string()}});
  create("document", "will.pdf", {{"type", "will"}, {"file_path", (src / "b" / "will.pdf").string()}}, second);
  create("document", "deed.pdf", {{"type", "deed"}, {"file_path", (src / "deed.pdf").string()}}, second);
  const fs::path docs = out_dir() / "documents";
  fs::create_directories(docs);
  testing::write_bytes(docs / "will.pdf", "THE USER'S OWN UNRELATED WILL");
  testing::write_bytes(docs / "deed.pdf", "DEED");  // the same bytes: kept as the copy

  // "will.pdf" is taken by other bytes, so the first copy becomes "will (2).pdf". That name is
  // then taken as well, and the second becomes "will (3).pdf". The deed finds its own bytes in
  // place and needs no new name.
  const json backup = export_backup(out_dir() / "backup.json");
  EXPECT_EQ(testing::read_file_bytes(docs / "will.pdf"), "THE USER'S OWN UNRELATED WILL");
  EXPECT_EQ(testing::read_file_bytes(docs / "will (2).pdf"), "WILL OF THE FAMILY TRUST");
  EXPECT_EQ(testing::read_file_bytes(docs / "will (3).pdf"), "WILL OF THE SECOND TRUST");
  EXPECT_EQ(testing::read_file_bytes(docs / "deed.pdf"), "DEED");
  // A dash marks a document without a recorded name. "will (3).pdf;-;" therefore reads: the second
  // trust's will was renamed, its deed was not.
  std::map<std::string, std::string> recorded;  // trust name -> recorded names
  for (const json& t : backup["trusts"])
    for (const json& d : t["entities"]["documents"])
      recorded[t["trust"]["name"].get<std::string>()] += d.value("backup_file_name", "-") + ";";
  EXPECT_EQ(recorded, (std::map<std::string, std::string>{{"Family", "will (2).pdf;"}, {"Second", "will (3).pdf;-;"}}));

  // A second backup over the first finds its own copies and adds nothing.
  const auto before = testing::file_tree(docs);
  // The numbered files now hold the right bytes and must be recognised as the copies. Otherwise
  // each repeated backup would add another numbered file.
  export_backup(out_dir() / "backup.json");
  EXPECT_EQ(testing::file_tree(docs), before);

  // Each document comes back with its own bytes, to its own trust.
  app_.ok("delete_trust", {{"id", trust_}});
  app_.ok("delete_trust", {{"id", second}});
  EXPECT_EQ(import_backup(out_dir() / "backup.json"), json({{"errors", json::array()}, {"imported", 2}}));
  // Returns the bytes of the file a document points to. Without a path it returns the cell as it
  // is, such as "null:", so a failed comparison shows what was stored.
  auto file_of = [&](const std::string& trust, const std::string& name) {
    const std::string path = cell(
        "SELECT d.file_path AS v FROM documents d JOIN trusts t ON t.id = d.trust_id "
        "WHERE t.name || '/' || d.name = ?1",
        trust + "/" + name);
    return path.starts_with("text:") ? testing::read_file_bytes(path.substr(5)) : path;
  };
  EXPECT_EQ(file_of("Family", "will.pdf"), "WILL OF THE FAMILY TRUST");
  EXPECT_EQ(file_of("Second", "will.pdf"), "WILL OF THE SECOND TRUST");
  EXPECT_EQ(file_of("Second", "deed.pdf"), "DEED");
}

// An export over a document's own file in the documents folder keeps it: the same file serves.
TEST_F(BackupTest, ABackupBesideADocumentsOwnFileKeepsIt) {
  const fs::path docs = out_dir() / "documents";
  fs::create_directories(docs);
  testing::write_bytes(docs / "will.pdf", "THE DOCUMENT ITSELF");
  create("document", "will.pdf", {{"type", "will"}, {"file_path", (docs / "will.pdf").string()}});
  const json backup = export_backup(out_dir() / "backup.json");
  EXPECT_EQ(testing::read_file_bytes(docs / "will.pdf"), "THE DOCUMENT ITSELF");
  // The file already has the document's own name, so there is no other name to record.
  EXPECT_FALSE(backup["trusts"][0]["entities"]["documents"][0].contains("backup_file_name"));
  EXPECT_EQ(testing::file_tree(docs).size(), 1u);
}

// A rolled-back import leaves none of its copies behind; a trust whose clause configuration the
// terms commands cannot read comes in with its parties, without the configuration, and is named.
TEST_F(BackupTest, ImportLeavesNoCopyWhenRolledBackAndKeepsTrustsOfUnreadableClauseConfigurations) {
  const fs::path docs = out_dir() / "documents";
  fs::create_directories(docs);
  testing::write_bytes(docs / "will.pdf", "WILL");
  const json with_document = {{"trust", {{"name", "Doc"}}},
                              {"entities",
                               {{"documents", {{{"name", "will.pdf"}, {"original_file_path", "/x/will.pdf"}}}}}}};
  const json bad_row = {{"trust", {{"name", "Bad"}}}, {"entities", {{"beneficiaries", {{{"relationship", "child"}}}}}}};
  // Each attempt copies the document before the bad row fails it. The second shows that the first
  // left nothing behind that changes the outcome.
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::write_bytes(out_dir() / "in.json", backup_of({with_document, bad_row}).dump());
    EXPECT_EQ(import_error(out_dir() / "in.json"), "NOT NULL constraint failed: beneficiaries.name");
  }
  EXPECT_EQ(testing::file_tree(docs), (std::map<std::string, std::string>{{"will.pdf", "WILL"}})) << "no copy stays";

  // The grantor is named after its trust, which lets the checks confirm that the parties arrived
  // even though the configuration was refused.
  auto configured = [](const std::string& name, const json& configs) {
    return json{{"trust", {{"name", name}}},
                {"entities", {{"grantors", {{{"name", "G " + name}}}}}},
                {"clause_configs", configs}};
  };
  // Raw control characters inside a string are no JSON, as a clause list stored before they
  // were refused may hold.
  const std::vector<std::pair<std::string, json>> unreadable = {
      {"Object", json::object()},
      {"Text object", "{\"a\":1}"},
      {"Not JSON", "[1,"},
      {"Number", 5},
      {"Raw NUL", std::string("[{\"custom_text\":\"a") + '\0' + "b\"}]"},
      {"Raw 0x01",
       "[{\"custom_text\":\"a\x01"
       "b\"}]"},
      {"Raw newline", "[{\"custom_text\":\"a\nb\"}]"},
  };
  // The three accepted forms come first: an array as text, a real array, and null for no
  // configuration. None of them may add an error.
  json trusts = {configured("Text array", "[]"), configured("Array", json::array()), configured("None", nullptr)};
  json errors = json::array();
  for (const auto& [name, configs] : unreadable) {
    // Trusts and messages are added in the same loop, so the expected errors follow the order in
    // which the import meets the trusts.
    trusts.push_back(configured(name, configs));
    errors.push_back("Trust '" + name + "' was imported without its clause configuration: it is not a list of clauses");
  }
  // Ten is the three accepted forms and the seven unreadable ones; a refused configuration does
  // not lower the count.
  EXPECT_EQ(import_json(backup_of(trusts)), json({{"errors", errors}, {"imported", 10}}));
  for (const auto& [name, configs] : unreadable) {
    SCOPED_TRACE(name);
    EXPECT_EQ(count("SELECT count(*) FROM grantors g JOIN trusts t ON t.id = g.trust_id WHERE t.name = ?1 AND "
                    "g.name = 'G ' || ?1",
                    name),
              1);
    // Passes whether the trust has no configuration row or an empty one. What it rules out is a
    // row that holds the refused content.
    EXPECT_EQ(count("SELECT count(*) FROM trust_clause_configs c JOIN trusts t ON t.id = c.trust_id WHERE t.name = ?1 "
                    "AND c.clauses IS NOT NULL AND c.clauses <> '[]'",
                    name),
              0);
  }
  EXPECT_EQ(count("SELECT count(*) FROM grantors WHERE name IN ('G Text array', 'G Array', 'G None')"), 3);
}

// The documents folder beside a backup has one form whichever way its path was written: dot
// parts and a relative start resolved, so the claims on its copies are recorded.
TEST_F(BackupTest, TheDocumentsFolderBesideABackupHasOneForm) {
  // The inner folder really exists, so the paths that go through "b/.." lead somewhere and can be
  // resolved on disk.
  fs::create_directories(out_dir() / "a" / "b");
  // canonical needs an existing path, so it is applied to the output folder and the rest is
  // appended. It also resolves links that may lie above the test's folder.
  const fs::path expected = fs::canonical(out_dir()) / "a" / "documents";
  const fs::path cases[] = {
      out_dir() / "a" / "x.json",
      out_dir() / "a" / "." / "x.json",
      out_dir() / "a" / "b" / ".." / "x.json",
      out_dir() / "a" / "b" / ".." / "." / "x.json",
  };
  // Two paths compare equal only if they are written alike, not merely because they lead to the
  // same place, so this checks the form of the result.
  for (const fs::path& backup : cases) EXPECT_EQ(backup_documents_folder(backup), expected) << backup;
  const fs::path cwd = fs::current_path();
  // The working folder belongs to the whole process; it is moved here to give the relative paths a
  // starting point and put back below.
  fs::current_path(out_dir() / "a");
  EXPECT_EQ(backup_documents_folder("./x.json"), expected);
  EXPECT_EQ(backup_documents_folder("x.json"), expected);
  EXPECT_EQ(backup_documents_folder("b/../x.json"), expected);
  fs::current_path(cwd);
}

// The refusal must come before the output file is made, as an empty or partial file would look
// like a backup.
TEST_F(BackupTest, UnencryptedBackupRefusesWithoutAKey) {
  const fs::path path = out_dir() / "plain.json";
  EXPECT_EQ(app_.error("export_unencrypted_backup", {{"outputPath", path.string()}}),
            "App must be unlocked to export unencrypted backup");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(BackupTest, UnencryptedBackupWritesTheExactLayoutWithPersonalValuesDecrypted) {
  set_encryption_key(*DataKey::from_hex(kBackupKeyHex));
  // Encrypted by hand because the rows below are inserted with plain SQL, which does not pass
  // through the code that encrypts on storing.
  const std::string phone = *encrypt_field("555-0100");
  // Removes the fixture's trust, whose id changes with each run. The rows that replace it have
  // fixed ids and times, so the expected text can be written out in full.
  app_.ok("delete_trust", {{"id", trust_}});
  sql("INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'T', 'living', 'c', 'u')");
  // The same encrypted value goes into two columns. It must come out decrypted as the phone and
  // untouched as the conditions. The email is plain text even though a key is set, and must pass
  // through as it is.
  sql("INSERT INTO grantors (id, trust_id, name, phone, conditions, email, created_at) VALUES "
      "('g1', 't1', 'Gail', ?1, ?1, 'plain@example.com', 'c')",
      {phone});
  // Two numbers and a blob. In this layout they come out as empty strings, just like NULL, and
  // only text is carried over.
  sql("INSERT INTO beneficiaries (id, trust_id, name, percentage, is_primary, zip) VALUES ('b1', 't1', 'Ben', 50, 1, "
      "x'00')");
  const fs::path path = out_dir() / "plain.json";
  // The old file is longer than the new one, so if it were overwritten without being cut, a tail
  // of z would remain and break the comparison.
  testing::write_bytes(path, std::string(10000, 'z'));
  EXPECT_EQ(app_.ok("export_unencrypted_backup", {{"outputPath", path.string()}}),
            "Unencrypted backup exported to " + path.string());
  // The export time is the one part that changes between runs, so it is replaced here; its real
  // value is checked on the unedited file at the end.
  const std::string text = std::regex_replace(testing::read_file_bytes(path), std::regex("\"exported_at\": \"[^\"]+\""),
                                              "\"exported_at\": \"X\"");
  // There are six lists here: documents and meeting minutes are not part of this layout. A trust
  // is written with its id and its entities only, without its name.
  const std::string expected = R"({
  "exported_at": "X",
  "trusts": [
    {
      "entities": {
        "assets": [],
        "beneficiaries": [
          {
            "address": "",
            "city": "",
            "conditions": "",
            "created_at": "",
            "date_of_birth": "",
            "email": "",
            "id": "b1",
            "is_primary": "",
            "name": "Ben",
            "percentage": "",
            "phone": "",
            "relationship": "",
            "state": "",
            "trust_id": "t1",
            "updated_at": "",
            "zip": ""
          }
        ],
        "grantors": [
          {
            "address": "",
            "city": "",
            "conditions": ")" + phone +
                               R"(",
            "created_at": "c",
            "email": "plain@example.com",
            "id": "g1",
            "name": "Gail",
            "phone": "555-0100",
            "state": "",
            "trust_id": "t1",
            "updated_at": "",
            "zip": ""
          }
        ],
        "representatives": [],
        "trust_protectors": [],
        "trustees": []
      },
      "id": "t1"
    }
  ],
  "unencrypted": true,
  "version": 2
})";
  EXPECT_EQ(text, expected);
  EXPECT_NE(testing::read_file_bytes(path).find("\"exported_at\": \"20"), std::string::npos);
}

// What stands at a document's path when it is not a file the user chose is never copied into a
// backup: a link there (to the database or to another file), another name (a hard link) of the
// database, a path relative to the working folder, a name no file can have. Each such document
// is named in the answer with its cause; a regular file beside them is still carried.
TEST_F(BackupTest, OnlyTheUsersOwnFilesAreCarriedAndEveryOtherDocumentIsNamed) {
  const fs::path src = app_.dir() / "src";
  fs::create_directories(src);
  testing::write_bytes(src / "will.pdf", "WILL");
  testing::write_bytes(app_.dir() / "other.txt", "NOT CHOSEN");
  // The link is refused because it is a link, whatever it leads to. That is why its cause in the
  // answer differs from that of the hard link and of the database's own path.
  fs::create_symlink(app_.db_path(), src / "db-link.pdf");
  fs::create_symlink(app_.dir() / "other.txt", src / "other-link.pdf");
  // A hard link is an ordinary directory entry for the same file, so nothing in the path shows it.
  // Only comparing the file itself with the database reveals it.
  ASSERT_EQ(::link(app_.db_path().c_str(), (src / "db-hard.pdf").c_str()), 0);
  // The relative path names a file in the working folder, which must not be read.
  const fs::path working = fs::current_path();
  // From here "other.txt" does exist, so a relative path that was opened would succeed and carry
  // the wrong file.
  fs::current_path(app_.dir());
  struct Doc {
    std::string name;
    std::string path;
    std::string cause;  // empty: carried
  };
  // An empty cause marks the document that must be carried. The others expect the cause given, and
  // the last shows that a name too long for the file system counts as a missing file.
  const Doc docs_in[] = {
      {"will.pdf", (src / "will.pdf").string(), ""},
      {"db-link.pdf", (src / "db-link.pdf").string(), "its path is a symbolic link"},
      {"other-link.pdf", (src / "other-link.pdf").string(), "its path is a symbolic link"},
      {"db-hard.pdf", (src / "db-hard.pdf").string(), "its file is one of this program's own data files"},
      {"in-data.pdf", app_.db_path().string(), "its file is one of this program's own data files"},
      {"relative.pdf", "other.txt", "only its file's name is stored, not where the file is"},
      {"long.pdf", (src / std::string(300, 'x')).string(), "the file is missing (File name too long (os error 36))"},
  };
  for (const Doc& d : docs_in) create("document", d.name, {{"type", "will"}, {"file_path", d.path}});

  const fs::path path = out_dir() / "backup.json";
  const std::string answer = app_.ok("export_full_backup", {{"outputPath", path.string()}});
  // Put back before the first comparison, so the working folder is restored even if one of them
  // fails.
  fs::current_path(working);
  std::string expected = "Backup saved to: " + path.string() + ". These documents are in it without their files:";
  const char* separator = "";
  // Builds the list in the order of the table. The separator starts out empty, so the first entry
  // follows the colon directly and later ones are preceded by a semicolon.
  for (const Doc& d : docs_in)
    if (!d.cause.empty()) {
      expected += fmt::format("{} '{}' ({})", separator, d.name, d.cause);
      separator = ";";
    }
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(testing::file_tree(out_dir() / "documents"), (std::map<std::string, std::string>{{"will.pdf", "WILL"}}));
}

// A document name longer than a file name can be is cut to fit the documents folder (its
// extension kept, its numbered form too), instead of failing the whole backup; the import finds
// the file under the recorded name.
TEST_F(BackupTest, ADocumentNameTooLongForAFileNameIsCutToFit) {
  const fs::path src = app_.dir() / "src";
  fs::create_directories(src);
  testing::write_bytes(src / "a", "FIRST");
  testing::write_bytes(src / "b", "SECOND");
  const std::string name = std::string(300, 'n') + ".pdf";
  // 251 letters and ".pdf" make 255 bytes, the usual limit. The numbered form gives up four more
  // letters, because " (2).pdf" takes eight: 247 and 8 are 255 again.
  const std::string cut = std::string(251, 'n') + ".pdf";
  const std::string numbered = std::string(247, 'n') + " (2).pdf";
  create("document", name, {{"type", "will"}, {"file_path", (src / "a").string()}});
  create("document", name, {{"type", "will"}, {"file_path", (src / "b").string()}});

  const json backup = export_backup(out_dir() / "backup.json");
  const json& docs = backup["trusts"][0]["entities"]["documents"];
  // The cut name differs from the document's name, so even the first copy needs a recorded name;
  // the import could not find the file by the 304-byte name.
  EXPECT_EQ(docs[0]["backup_file_name"], cut);
  EXPECT_EQ(docs[1]["backup_file_name"], numbered);
  EXPECT_EQ(testing::read_file_bytes(out_dir() / "documents" / cut), "FIRST");
  EXPECT_EQ(testing::read_file_bytes(out_dir() / "documents" / numbered), "SECOND");

  app_.ok("delete_trust", {{"id", trust_}});
  import_backup(out_dir() / "backup.json");
  // Row order is insertion order here, which ties the first row to the first document although
  // both have the same name.
  const auto rows = app_.query_rows("SELECT file_path FROM documents ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  // Only the bytes are compared, so this holds whether the row points to a new copy or to the
  // backup's own file.
  EXPECT_EQ(testing::read_file_bytes(*rows[0][0]), "FIRST");
  EXPECT_EQ(testing::read_file_bytes(*rows[1][0]), "SECOND");
}

// A backup given by a relative path (from the working folder) is imported with absolute paths
// for its documents' copies, which name the same files from any folder the program runs in.
TEST_F(BackupTest, AnImportFromARelativeBackupPathStoresAbsolutePaths) {
  const fs::path dir = out_dir();
  fs::create_directories(dir / "documents");
  testing::write_bytes(dir / "documents" / "will.pdf", "WILL");
  testing::write_bytes(
      dir / "in.json",
      backup_of({{{"trust", {{"name", "W"}}},
                  {"entities", {{"documents", {{{"name", "will.pdf"}, {"original_file_path", "/x"}}}}}}}})
          .dump());
  const fs::path working = fs::current_path();
  // The backup is named by its file name alone, so the import has to take the working folder as
  // the start of the path.
  fs::current_path(dir);
  app_.ok("import_full_backup", {{"backupPath", "in.json"}});
  fs::current_path(working);
  const std::string stored = cell("SELECT file_path AS v FROM documents WHERE name = ?1", "will.pdf");
  // A slash right after the prefix marks an absolute path. The file is read after the working
  // folder was put back, so a relative path would not lead to it.
  ASSERT_TRUE(stored.starts_with("text:/")) << stored;
  EXPECT_EQ(testing::read_file_bytes(stored.substr(5)), "WILL");
}

// The exploration's shrunk case: a document named ".." (a name with no file name in it) whose
// path is a regular file lost that file in the backup and came back from the import without
// one. Such a name, and "" or "C:", is carried as "document" and restored.
TEST_F(BackupTest, ADocumentNameWithoutAFileNameKeepsItsFileThroughBackupAndImport) {
  const fs::path src = app_.dir() / "src";
  fs::create_directories(src);
  const std::string names[] = {"..", "", "C:"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    // File names and contents carry the index, so after the import each row can be matched with
    // its own bytes.
    testing::write_bytes(src / std::to_string(i), "FILE " + std::to_string(i));
    create("document", names[i], {{"type", "will"}, {"file_path", (src / std::to_string(i)).string()}});
  }
  const json backup = export_backup(out_dir() / "backup.json");
  const json& docs = backup["trusts"][0]["entities"]["documents"];
  // All three names fall back to "document", and since their bytes differ, the second and third
  // take numbered names.
  EXPECT_EQ(docs[0]["backup_file_name"], "document");
  EXPECT_EQ(docs[1]["backup_file_name"], "document (2)");
  EXPECT_EQ(docs[2]["backup_file_name"], "document (3)");

  app_.ok("delete_trust", {{"id", trust_}});
  import_backup(out_dir() / "backup.json");
  const auto rows = app_.query_rows("SELECT name, file_path FROM documents ORDER BY rowid");
  ASSERT_EQ(rows.size(), std::size(names));
  // The row gets its original name back, even an empty one; the substitute is used for the file
  // only.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(*rows[i][0], names[i]);
    // Stops the test when a path is missing, because the next line reads through the optional
    // value.
    ASSERT_TRUE(rows[i][1].has_value()) << names[i];
    EXPECT_EQ(testing::read_file_bytes(*rows[i][1]), "FILE " + std::to_string(i));
  }
}

}  // namespace
}  // namespace brindlemar
