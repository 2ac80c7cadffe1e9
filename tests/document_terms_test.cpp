// The one text of a trust's terms, through the commands as the page calls them: the preview and
// every export start from the stored terms; a trust whose stored terms are the assembled ones
// gives what it always gave (the fixture was written by the program before documents read the
// stored terms); a change rebuilds the stored terms only while they are still the assembled
// text, and a hand-edited text stays until the user asks for a rebuild; terms stored before the
// digest existed are judged by their text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "encryption/encryption_state.h"
#include "models/json_text.h"
#include "support/document_tools.h"
#include "support/test_db.h"

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace brindlemar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAddedSentence = "The user added this sentence for {{GRANTOR_NAME}}.";
constexpr const char* kAddedSentenceFilled = "The user added this sentence for Eleanor Vance.";

class DocumentTerms : public ::testing::Test {
 public:
  void SetUp() override {
    reset_encryption_state();
    out_ = app_.dir() / "out";
    fs::create_directories(out_);
  }
  void TearDown() override { reset_encryption_state(); }

  void entity(const std::string& kind, const std::string& name, const json& data) {
    app_.ok("create_entity", {{"entityType", kind}, {"trustId", trust_}, {"name", name}, {"data", data}});
  }

  // Parties with details, an asset and a document; template clauses (one in a state variant),
  // a custom clause with a placeholder that has no value, one left out, and an amendment clause
  // included in the terms.
  void build_trust() {
    trust_ = app_.ok("create_trust", {{"name", "Harbor Family Trust"}, {"trustType", "living"}})["id"];
    app_.ok("update_trust", {{"id", trust_}, {"state", "CA"}, {"effectiveDate", "2024-03-01"}});
    entity("grantor", "Eleanor Vance",
           {{"address", "12 Larkspur Lane"},
            {"city", "Portland"},
            {"state", "OR"},
            {"zip", "97201"},
            {"email", "el@example.com"}});
    entity("trustee", "Marcus Hale",
           {{"role", "primary"}, {"address", "88 Alder Court"}, {"city", "Salem"}, {"state", "OR"}, {"zip", "97301"}});
    entity("trustee", "Nora Quill", {{"role", "successor"}});
    entity("beneficiary", "Iris Vance",
           {{"relationship", "daughter"},
            {"percentage", 60.0},
            {"address", "5 Birch Way"},
            {"city", "Eugene"},
            {"zip", "97401"}});
    entity("beneficiary", "Theo Vance", {{"relationship", "son"}, {"percentage", 40.0}});
    entity("asset", "House",
           {{"type", "real_estate"}, {"value", 4500000.0}, {"institution", "County"}, {"account_number", "APN-99887"}});
    entity("document", "Deed", {{"type", "deed"}, {"file_path", "/tmp/deed.pdf"}});
    const json clauses = json::array({
        {{"clause_id", "trust_declaration"},
         {"category", "core"},
         {"is_included", true},
         {"order", 1},
         {"custom_text", nullptr}},
        {{"clause_id", "custom_a"},
         {"category", "custom"},
         {"is_included", true},
         {"order", 2},
         {"custom_text",
          "Held by {{GRANTOR_NAME}} for {{BENEFICIARY_LIST}} under {{TRUST_STATE}} law; {{UNKNOWN_NAME}} stays "
          "blank. caf\u00e9 \u2014 \u20ac"}},
        {{"clause_id", "left_out"},
         {"category", "custom"},
         {"is_included", false},
         {"order", 3},
         {"custom_text", "Never printed."}},
        {{"clause_id", "successor_trustee"},
         {"category", "core"},
         {"is_included", true},
         {"order", 4},
         {"custom_text", nullptr}},
    });
    app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", clauses.dump()}});
    amendment_ = app_.ok("create_amendment", {{"trustId", trust_}, {"name", "First Amendment"}})["id"];
    amendment_clause_ = app_.ok("add_amendment_clause", {{"amendmentId", amendment_},
                                                         {"clauseId", "new_clause"},
                                                         {"action", "add"},
                                                         {"newText", "Added by amendment for {{GRANTOR_NAME}}."},
                                                         {"isIncludedInTerms", true}})["id"];
  }

  std::string stored_terms() { return app_.ok("get_trust", {{"id", trust_}})["terms"].get<std::string>(); }
  std::string assembled() { return app_.ok("generate_terms_command", {{"trustId", trust_}}).get<std::string>(); }
  bool hand_edits() { return app_.ok("terms_have_hand_edits", {{"trustId", trust_}}).get<bool>(); }

  // The terms of every document, each in its own words: the preview, the JSON text, the JSON
  // file (with the reveal switch as given) and the PDF and DOCX read back as text.
  struct Documents {
    std::string preview, json_text_terms, json_file_terms, pdf_text, docx_text;
  };
  Documents documents(bool reveal = false) {
    app_.ok("set_export_reveal", {{"reveal", reveal}});
    Documents docs;
    docs.preview = app_.ok("generate_terms_preview_command", {{"trustId", trust_}}).get<std::string>();
    docs.json_text_terms =
        json::parse(app_.ok("export_terms_json", {{"trustId", trust_}}).get<std::string>())["terms"].get<std::string>();
    const fs::path json_path = out_ / "terms.json";
    app_.ok("export_terms_json_to_file", {{"trustId", trust_}, {"outputPath", json_path.string()}});
    docs.json_file_terms = json::parse(testing::read_file_bytes(json_path))["terms"].get<std::string>();
    const fs::path pdf = out_ / "terms.pdf";
    app_.ok("export_terms_pdf",
            {{"trustId", trust_}, {"outputPath", pdf.string()}, {"includeAssets", true}, {"includeDocuments", true}});
    docs.pdf_text = testing::pdf_text(pdf);
    const fs::path docx = out_ / "terms.docx";
    app_.ok("export_terms_docx", {{"trustId", trust_}, {"outputPath", docx.string()}});
    docs.docx_text = testing::docx_plain(docx);
    return docs;
  }

  void hand_edit() {
    app_.ok("update_trust_terms", {{"trustId", trust_}, {"terms", assembled() + kAddedSentence + "\n\n"}});
  }

  testing::TestApp app_;
  fs::path out_;
  std::string trust_, amendment_, amendment_clause_;
};

// The day the PDF was made is the one part of it that changes from run to run.
std::string undated(const std::string& pdf_text) {
  return std::regex_replace(pdf_text, std::regex(R"(Generated by Brindlemar - \d{4}-\d{2}-\d{2})"),
                            "Generated by Brindlemar - DAY");
}

json json_without_time(const std::string& text) {
  json object = json::parse(text);
  object.erase("generated_at");
  return object;
}

TEST_F(DocumentTerms, AssembledTermsGiveTheOutputsTheyAlwaysGave) {
  const json expected = json::parse(testing::read_file_bytes(fs::path(BRINDLEMAR_SOURCE_DIR) / "tests" / "fixtures" /
                                                             "assembled_terms_outputs.json"));
  build_trust();
  const std::string raw = assembled();
  EXPECT_EQ(raw, expected["raw"].get<std::string>());
  // Stored by the page as the clause editor stores its rebuilt text: still the assembled terms.
  app_.ok("update_trust_terms", {{"trustId", trust_}, {"terms", raw}});
  EXPECT_FALSE(hand_edits());
  EXPECT_EQ(app_.ok("generate_terms_preview_command", {{"trustId", trust_}}).get<std::string>(),
            expected["preview"].get<std::string>());
  json text = json_without_time(app_.ok("export_terms_json", {{"trustId", trust_}}).get<std::string>());
  text["trust_id"] = expected["json_text"]["trust_id"];
  EXPECT_EQ(text, expected["json_text"]);
  for (const bool reveal : {false, true}) {
    const std::string suffix = reveal ? "_reveal" : "";
    app_.ok("set_export_reveal", {{"reveal", reveal}});
    const fs::path json_path = out_ / "t.json";
    app_.ok("export_terms_json_to_file", {{"trustId", trust_}, {"outputPath", json_path.string()}});
    json file = json_without_time(testing::read_file_bytes(json_path));
    file["trust_id"] = expected["json_file" + suffix]["trust_id"];
    EXPECT_EQ(file, expected["json_file" + suffix]) << reveal;
    const fs::path pdf = out_ / "t.pdf";
    app_.ok("export_terms_pdf",
            {{"trustId", trust_}, {"outputPath", pdf.string()}, {"includeAssets", true}, {"includeDocuments", true}});
    EXPECT_EQ(undated(testing::pdf_text(pdf)), undated(expected["pdf_text" + suffix].get<std::string>())) << reveal;
  }

  // The files themselves are those of a trust whose terms are assembled afresh, byte for byte.
  for (const char* command : {"export_terms_pdf", "export_terms_docx"}) {
    const fs::path from_stored = out_ / "stored";
    const fs::path from_clauses = out_ / "assembled";
    app_.ok(command, {{"trustId", trust_}, {"outputPath", from_stored.string()}, {"includeAssets", true}});
    app_.exec("UPDATE trusts SET terms = NULL");
    app_.ok(command, {{"trustId", trust_}, {"outputPath", from_clauses.string()}, {"includeAssets", true}});
    app_.ok("update_trust_terms", {{"trustId", trust_}, {"terms", raw}});
    EXPECT_TRUE(testing::read_file_bytes(from_stored) == testing::read_file_bytes(from_clauses)) << command;
  }
}

TEST_F(DocumentTerms, AHandEditReachesEveryDocument) {
  build_trust();
  hand_edit();
  EXPECT_TRUE(hand_edits());
  for (const bool reveal : {false, true}) {
    const Documents docs = documents(reveal);
    EXPECT_THAT(docs.preview, HasSubstr(kAddedSentenceFilled));
    EXPECT_THAT(docs.json_text_terms, HasSubstr(kAddedSentence)) << "the JSON text keeps its placeholders";
    EXPECT_THAT(docs.json_file_terms, HasSubstr(kAddedSentenceFilled)) << reveal;
    EXPECT_THAT(docs.pdf_text, HasSubstr(kAddedSentenceFilled)) << reveal;
    EXPECT_THAT(docs.docx_text, HasSubstr(kAddedSentenceFilled)) << reveal;
    // The edit stands where the user put it: after the amendment clause.
    EXPECT_LT(docs.preview.find("Added by amendment"), docs.preview.find(kAddedSentenceFilled));
  }
  // The assembled text is still there to compare with, and holds no edit.
  EXPECT_THAT(assembled(), Not(HasSubstr("The user added")));
}

TEST_F(DocumentTerms, StoredTermsNeedNoClauseConfiguration) {
  build_trust();
  hand_edit();
  app_.exec("DELETE FROM trust_clause_configs");
  EXPECT_THAT(documents().pdf_text, HasSubstr(kAddedSentenceFilled));
  EXPECT_FALSE(hand_edits()) << "nothing to rebuild from";
  EXPECT_EQ(app_.error("rebuild_trust_terms", {{"trustId", trust_}}), "Query returned no rows");
  EXPECT_THAT(stored_terms(), HasSubstr(kAddedSentence)) << "a failed rebuild stores nothing";
  // Blank stored terms count as none, as the terms tab shows them.
  app_.exec("UPDATE trusts SET terms = ' \n\t'");
  EXPECT_EQ(app_.error("generate_terms_preview_command", {{"trustId", trust_}}), "Query returned no rows");
}

// Every kind of change the user makes to a trust, each one run once on a trust set up by
// build_trust.
struct TrustChange {
  const char* name;
  std::function<void(DocumentTerms&)> run;
};

const std::vector<TrustChange>& trust_changes() {
  static const std::vector<TrustChange> changes = {
      {"a party added",
       [](DocumentTerms& t) {
         t.entity("beneficiary", "June Vance", {{"relationship", "niece"}});
       }},
      {"the grantor renamed",
       [](DocumentTerms& t) {
         const json grantor = t.app_.ok("get_entities", {{"trustId", t.trust_}})["grantors"][0];
         t.app_.ok("update_entity", {{"entityType", "grantor"},
                                     {"id", grantor["id"]},
                                     {"trustId", t.trust_},
                                     {"data", {{"name", "Eleanor Hale"}}}});
       }},
      {"a party deleted",
       [](DocumentTerms& t) {
         const json trustee = t.app_.ok("get_entities", {{"trustId", t.trust_}})["trustees"][1];
         t.app_.ok("delete_entity", {{"entityType", "trustee"}, {"id", trustee["id"]}, {"trustId", t.trust_}});
       }},
      {"an asset added",
       [](DocumentTerms& t) {
         t.entity("asset", "Boat", {{"type", "vehicle"}});
       }},
      {"the state changed",
       [](DocumentTerms& t) {
         t.app_.ok("update_trust", {{"id", t.trust_}, {"state", "NY"}});
       }},
      {"the clauses changed",
       [](DocumentTerms& t) {
         const json clauses = json::array({{{"clause_id", "trust_declaration"}, {"is_included", true}, {"order", 1}}});
         t.app_.ok("save_trust_clause_configs", {{"trustId", t.trust_}, {"clauses", clauses.dump()}});
       }},
      {"a clause draft flushed",
       [](DocumentTerms& t) {
         const json clauses = json::array({{{"clause_id", "successor_trustee"}, {"is_included", true}}});
         t.app_.ok("save_temp_clause_configs", {{"trustId", t.trust_}, {"clauses", clauses.dump()}});
         t.app_.ok("flush_temp_to_final", {{"trustId", t.trust_}});
       }},
      {"an amendment clause taken out",
       [](DocumentTerms& t) {
         t.app_.ok("toggle_amendment_clause_in_terms", {{"clauseId", t.amendment_clause_}, {"isIncluded", false}});
       }},
      {"an amendment clause added",
       [](DocumentTerms& t) {
         t.app_.ok("add_amendment_clause", {{"amendmentId", t.amendment_},
                                            {"clauseId", "another"},
                                            {"action", "add"},
                                            {"newText", "A second amendment clause."},
                                            {"isIncludedInTerms", true}});
       }},
      {"the amendment deleted",
       [](DocumentTerms& t) {
         t.app_.ok("delete_amendment", {{"amendmentId", t.amendment_}});
       }},
  };
  return changes;
}

TEST_F(DocumentTerms, AssembledTermsFollowEveryChange) {
  for (const TrustChange& change : trust_changes()) {
    SCOPED_TRACE(change.name);
    build_trust();
    change.run(*this);
    EXPECT_EQ(stored_terms(), assembled());
    EXPECT_FALSE(hand_edits());
  }
}

TEST_F(DocumentTerms, AHandEditOutlivesEveryChangeUntilItIsRebuilt) {
  for (const TrustChange& change : trust_changes()) {
    SCOPED_TRACE(change.name);
    build_trust();
    hand_edit();
    const std::string edited = stored_terms();
    change.run(*this);
    EXPECT_EQ(stored_terms(), edited);
    // Filled with the names as they are now.
    EXPECT_THAT(documents().preview, HasSubstr("The user added this sentence for Eleanor "));
    EXPECT_TRUE(hand_edits());

    // Rebuilt on request: the assembled text, known as such, so the next change follows the
    // clauses again.
    const std::string rebuilt = app_.ok("rebuild_trust_terms", {{"trustId", trust_}}).get<std::string>();
    EXPECT_EQ(rebuilt, assembled());
    EXPECT_EQ(stored_terms(), rebuilt);
    EXPECT_FALSE(hand_edits());
    app_.ok("update_trust", {{"id", trust_}, {"state", "WA"}});
    EXPECT_EQ(stored_terms(), assembled());
  }
}

TEST_F(DocumentTerms, RetypingTheAssembledTextMakesItAssembledAgain) {
  build_trust();
  hand_edit();
  app_.ok("update_trust_terms", {{"trustId", trust_}, {"terms", assembled()}});
  EXPECT_FALSE(hand_edits());
  app_.ok("update_trust", {{"id", trust_}, {"state", "NY"}});
  EXPECT_EQ(stored_terms(), assembled());
}

// A text put in place by another path (a reverted terms version) does not match the digest kept
// beside the terms before it, so it counts as the user's.
TEST_F(DocumentTerms, TermsReplacedWithoutTheirDigestCountAsHandMade) {
  build_trust();
  app_.exec("UPDATE trusts SET terms = 'Terms written elsewhere.'");
  EXPECT_TRUE(hand_edits());
  app_.ok("update_trust", {{"id", trust_}, {"state", "NY"}});
  EXPECT_EQ(stored_terms(), "Terms written elsewhere.");
}

// A reverted version of the terms is the document, and a change keeps it as it keeps hand edits.
TEST_F(DocumentTerms, ARevertedVersionIsTheDocumentAndOutlivesAChange) {
  build_trust();
  app_.exec(
      "INSERT INTO terms_versions (id, trust_id, version_number, terms_text, created_at) SELECT 'v1', id, 1, "
      "'Version one, held by {{GRANTOR_NAME}}.', 'c' FROM trusts");
  app_.ok("revert_to_version", {{"trustId", trust_}, {"versionId", "v1"}});
  EXPECT_EQ(documents().preview, "Version one, held by Eleanor Vance.");
  EXPECT_TRUE(hand_edits());
  app_.ok("update_trust", {{"id", trust_}, {"state", "NY"}});
  entity("beneficiary", "June Vance", json::object());
  EXPECT_EQ(stored_terms(), "Version one, held by {{GRANTOR_NAME}}.");
}

// Rows written before the digest existed hold NULL: untouched terms follow their clauses as they
// always did, edited ones stay, whichever change comes first.
TEST_F(DocumentTerms, TermsFromBeforeTheDigestAreJudgedByTheirText) {
  for (const TrustChange& change : trust_changes()) {
    SCOPED_TRACE(change.name);
    build_trust();
    app_.exec("UPDATE trusts SET terms_assembled_digest = NULL");
    change.run(*this);
    EXPECT_EQ(stored_terms(), assembled());

    build_trust();
    hand_edit();
    app_.exec("UPDATE trusts SET terms_assembled_digest = NULL");
    const std::string edited = stored_terms();
    EXPECT_TRUE(hand_edits());
    change.run(*this);
    EXPECT_EQ(stored_terms(), edited);
  }
}

TEST_F(DocumentTerms, BackupsCarryTheDigestAndOlderOnesImportWithout) {
  build_trust();
  hand_edit();
  const fs::path backup = out_ / "backup.json";
  app_.ok("export_full_backup", {{"outputPath", backup.string()}});
  json file = json::parse(testing::read_file_bytes(backup));
  ASSERT_EQ(file["trusts"].size(), 1u);
  EXPECT_EQ(file["trusts"][0]["terms_assembled_digest"], "") << "the mark of a hand-made text";

  // The backup as an older program wrote it, and as this one writes it: the edit survives a
  // change of the imported trust either way.
  json older = file;
  older["trusts"][0].erase("terms_assembled_digest");
  const fs::path older_backup = out_ / "older.json";
  testing::write_bytes(older_backup, older.dump());
  for (const fs::path& path : {backup, older_backup}) {
    SCOPED_TRACE(path.filename().string());
    const json before = app_.ok("get_trusts");
    app_.ok("import_full_backup", {{"backupPath", path.string()}});
    std::string imported;
    for (const json& trust : app_.ok("get_trusts"))
      if (!std::any_of(before.begin(), before.end(), [&](const json& b) { return b["id"] == trust["id"]; }))
        imported = trust["id"];
    ASSERT_FALSE(imported.empty());
    std::swap(trust_, imported);
    EXPECT_TRUE(hand_edits());
    entity("beneficiary", "June Vance", json::object());
    app_.ok("update_trust", {{"id", trust_}, {"state", "NY"}});
    EXPECT_THAT(stored_terms(), HasSubstr(kAddedSentence));
    std::swap(trust_, imported);
  }

  // Assembled terms come back known as assembled: the next change rebuilds them.
  app_.ok("rebuild_trust_terms", {{"trustId", trust_}});
  app_.ok("export_full_backup", {{"outputPath", backup.string()}});
  file = json::parse(testing::read_file_bytes(backup));
  const json& element = file["trusts"][0]["trust"]["id"] == trust_ ? file["trusts"][0] : file["trusts"][2];
  ASSERT_EQ(element["trust"]["id"], trust_);
  EXPECT_EQ(element["terms_assembled_digest"].get<std::string>().size(), 64u);
}

// With reveal off, an empty personal field prints empty as it does revealed; only a value
// prints its mask.
TEST_F(DocumentTerms, AnEmptyPersonalFieldPrintsNoMask) {
  app_.ok("set_passphrase", {{"passphrase", "Correct horse 42!"}});
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", "Correct horse 42!"}})["success"], true);
  trust_ = app_.ok("create_trust", {{"name", "Plain Trust"}, {"trustType", "living"}})["id"];
  // As the page's blank form sends them: every field present, the empty ones as empty text.
  entity("grantor", "Ada Blank", {{"address", ""}, {"city", ""}, {"state", ""}, {"zip", ""}, {"email", ""}});
  entity("trustee", "Tom Full",
         {{"role", "primary"}, {"address", "88 Alder Court"}, {"city", "Salem"}, {"state", "OR"}, {"zip", "97301"}});
  ASSERT_EQ(app_.query_rows("SELECT substr(address, 1, 4) FROM grantors").size(), 1u);
  const json clauses = json::array({{{"clause_id", "grantor_identification"}, {"is_included", true}, {"order", 1}},
                                    {{"clause_id", "c"},
                                     {"is_included", true},
                                     {"order", 2},
                                     {"custom_text", "{{TRUSTEE_NAME}} of {{TRUSTEE_ADDRESS}}, {{TRUSTEE_CITY}}."}}});
  app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", clauses.dump()}});
  const Documents hidden = documents(false);
  const Documents shown = documents(true);
  EXPECT_THAT(hidden.preview, HasSubstr("The Grantor, Ada Blank, whose address is , ,  , hereby"));
  EXPECT_THAT(hidden.preview, Not(HasSubstr("****,")));
  EXPECT_THAT(hidden.preview, HasSubstr("Tom Full of *****ourt, *****alem."));
  EXPECT_THAT(shown.json_file_terms, HasSubstr("The Grantor, Ada Blank, whose address is , ,  , hereby"));
  EXPECT_THAT(shown.json_file_terms, HasSubstr("Tom Full of 88 Alder Court, Salem."));
  EXPECT_EQ(hidden.json_file_terms, hidden.preview);
}

}  // namespace
}  // namespace brindlemar
