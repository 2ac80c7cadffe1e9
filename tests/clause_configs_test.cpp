// Clause configurations and their drafts as the page calls them, with the rows looked at in the
// database; faults are injected with triggers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "services/terms_service/terms_origin.h"
#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

// Every test drives commands through app_ and then checks the tables with final_row, drafts, cell
// or count, so a reply and the stored row are judged apart. The row helpers look only at the
// fixture's trust_.
class ClauseConfigs : public testing::TrustFixture {
 protected:
  // The stored text inside the reply object, or null.
  json clauses_of(std::string_view command, const std::string& trust) {
    // The reply is a JSON string whose text is itself a JSON object, so it is decoded twice: once
    // by the harness and once by the parse below. The size check makes sure that nothing travels
    // beside the clauses key.
    const json reply = app_.ok(command, {{"trustId", trust}});
    EXPECT_TRUE(reply.is_string()) << reply.dump();
    const json object = json::parse(reply.get<std::string>());
    EXPECT_EQ(object.size(), 1u);
    return object["clauses"];
  }
  // cell puts "text:" before a text value, so the expectations in these tests carry that prefix.
  std::string final_row() { return cell("SELECT clauses AS v FROM trust_clause_configs WHERE trust_id = ?1", trust_); }
  std::int64_t drafts() { return count("SELECT COUNT(*) FROM trust_clause_configs_temp WHERE trust_id = ?1", trust_); }
};

TEST_F(ClauseConfigs, FinalConfigurationIsStoredAndReadBackAsSent) {
  // Quotes, backslashes and escaped control characters survive the nesting; the reply is compact.
  const std::string text = "[{\"custom_text\":\"say \\\"hi\\\"\\\\\\n\\u0001\"}]\t\n ";
  // The text ends in a tab, a newline and a space. They must reach the row too, which shows that
  // the text is checked but not trimmed or written out anew.
  app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", text}});
  EXPECT_EQ(final_row(), "text:" + text);
  const Reply reply = app_.call("get_trust_clause_configs", {{"trustId", trust_}});
  ASSERT_TRUE(reply.ok);
  // One parse takes off the outer string only, so the inner object is compared character by
  // character. Here the raw tab and newline after the list must appear as \t and \n escapes.
  EXPECT_EQ(json::parse(reply.text).get<std::string>(),
            R"({"clauses":"[{\"custom_text\":\"say \\\"hi\\\"\\\\\\n\\u0001\"}]\t\n "})");
  EXPECT_EQ(clauses_of("get_trust_clause_configs", trust_), text);
}

// A text the terms commands could not read back is refused before it is stored, so a preview,
// an export and a backup's import never meet it; the stored configuration stays as it was.
TEST_F(ClauseConfigs, TextThatIsNoClauseListIsRefusedAndNothingChanges) {
  // A valid list goes in first, so that a refused text which was stored anyway, or which cleared
  // the row, would show.
  app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", "[{\"id\":\"kept\"}]"}});
  // The NUL is added as a single character because a plain literal would end there when turned
  // into a std::string. The 0x01 literal is split because a hex escape takes in every hex digit
  // that follows, so "\x01b" would be the one character 0x1b.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"raw NUL in a string", std::string("[{\"custom_text\":\"a") + '\0' + "b\"}]"},
      {"raw 0x01 in a string",
       "[{\"custom_text\":\"a\x01"
       "b\"}]"},
      {"raw newline in a string", "[{\"custom_text\":\"a\nb\"}]"},
      {"empty", ""},
      {"not JSON", "not json"},
      {"cut short", "[1,"},
      {"an object", "{\"a\":1}"},
      {"a number", "5"},
      {"text after the list", "[]\t\x01 not checked"},
  };
  for (const auto& [label, text] : refused) {
    SCOPED_TRACE(label);
    EXPECT_EQ(app_.error("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", text}}),
              "The clause configuration was not saved: it is not a list of clauses in JSON form");
    EXPECT_EQ(final_row(), "text:[{\"id\":\"kept\"}]");
  }
}

TEST_F(ClauseConfigs, MissingFinalRowReadsAsEmptyAndSavingCreatesIt) {
  sql("DELETE FROM trust_clause_configs WHERE trust_id = ?1", {trust_});
  // A missing final row reads as the text "[]", while a missing draft reads as null. Callers can
  // tell "no draft" from an empty list, but not a missing final row from one.
  EXPECT_EQ(clauses_of("get_trust_clause_configs", trust_), "[]");
  app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", "[1]"}});
  EXPECT_EQ(clauses_of("get_trust_clause_configs", trust_), "[1]");
  // "[]" passes the list check, so this refusal comes from the database: the row would point at a
  // trust that does not exist.
  EXPECT_EQ(app_.error("save_trust_clause_configs", {{"trustId", "no-such-trust"}, {"clauses", "[]"}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trust_clause_configs WHERE trust_id = 'no-such-trust'"), 0);
}

TEST_F(ClauseConfigs, FailedReadsAreErrorsNotEmptyConfigurations) {
  // The cast keeps the same bytes and changes only the storage class, so the read must fail on the
  // column type and not on the content.
  sql("UPDATE trust_clause_configs SET clauses = CAST('[]' AS BLOB) WHERE trust_id = ?1", {trust_});
  EXPECT_EQ(app_.error("get_trust_clause_configs", {{"trustId", trust_}}),
            "Invalid column type Blob at index: 0, name: clauses");
  app_.ok("save_temp_clause_configs", {{"trustId", trust_}, {"clauses", "[]"}});
  sql("UPDATE trust_clause_configs_temp SET clauses = x'00'");
  EXPECT_EQ(app_.error("get_temp_clause_configs", {{"trustId", trust_}}),
            "Invalid column type Blob at index: 0, name: clauses");
  // With the table gone, the existence check still answers false while the read reports the error.
  // A false answer therefore does not prove that the drafts could be read.
  sql("DROP TABLE trust_clause_configs_temp");
  EXPECT_EQ(app_.ok("check_temp_exists", {{"trustId", trust_}}), false);
  EXPECT_EQ(app_.error("get_temp_clause_configs", {{"trustId", trust_}}), "no such table: trust_clause_configs_temp");
}

TEST_F(ClauseConfigs, DraftsAccumulateAndFlushReplacesTheFinalRowAndRegeneratesTheTerms) {
  EXPECT_EQ(clauses_of("get_temp_clause_configs", trust_), nullptr);
  EXPECT_EQ(app_.ok("check_temp_exists", {{"trustId", trust_}}), false);

  const std::string first = R"([{"clause_id":"x","is_included":true,"custom_text":"First {{TRUST_NAME}}"}])";
  const std::string second = R"([{"clause_id":"x","is_included":true,"custom_text":"Second {{TRUST_NAME}}"}])";
  // Each save adds a row instead of replacing the one before. The count becomes 2, and the read
  // returns the draft saved last.
  app_.ok("save_temp_clause_configs", {{"trustId", trust_}, {"clauses", first}});
  app_.ok("save_temp_clause_configs", {{"trustId", trust_}, {"clauses", second}});
  EXPECT_EQ(drafts(), 2);
  EXPECT_EQ(app_.ok("check_temp_exists", {{"trustId", trust_}}), true);
  EXPECT_EQ(clauses_of("get_temp_clause_configs", trust_), second);
  // Both rows need an id of 36 characters and a creation time written with a zero UTC offset.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trust_clause_configs_temp WHERE length(id) = 36 AND created_at LIKE '%+00:00'"),
            2);
  EXPECT_EQ(app_.error("save_temp_clause_configs", {{"trustId", "no-such-trust"}, {"clauses", "[]"}}),
            "FOREIGN KEY constraint failed");

  // Flushing with auto-regenerate on (NULL counts as on) stores the raw terms of the newest draft
  // over terms that are still an assembly (an older one, with its digest).
  sql("UPDATE trusts SET auto_regenerate = NULL, terms = 'old', terms_assembled_digest = ?2, updated_at = 'before' "
      "WHERE id = ?1",
      {trust_, assembled_terms_digest("old")});
  // The flush takes only the newest draft, but removes both of them.
  app_.ok("flush_temp_to_final", {{"trustId", trust_}});
  EXPECT_EQ(final_row(), "text:" + second);
  EXPECT_EQ(drafts(), 0);
  EXPECT_EQ(app_.ok("check_temp_exists", {{"trustId", trust_}}), false);
  // The placeholder stays unfilled in the stored terms, and the clause is followed by two
  // newlines.
  EXPECT_EQ(cell("SELECT terms AS v FROM trusts WHERE id = ?1", trust_), "text:Second {{TRUST_NAME}}\n\n");
  // updated_at was set to the marker 'before', so any other value shows that the flush touched the
  // trust's row.
  EXPECT_NE(cell("SELECT updated_at AS v FROM trusts WHERE id = ?1", trust_), "text:before");

  // Without drafts nothing changes.
  sql("UPDATE trusts SET terms = 'kept', updated_at = 'before' WHERE id = ?1", {trust_});
  app_.ok("flush_temp_to_final", {{"trustId", trust_}});
  EXPECT_EQ(final_row(), "text:" + second);
  // Joining the two columns checks both in one comparison. It would also fail if either became
  // NULL, since SQL then makes the whole result NULL.
  EXPECT_EQ(cell("SELECT terms || updated_at AS v FROM trusts WHERE id = ?1", trust_), "text:keptbefore");

  // With auto-regenerate off the configuration moves but the terms stay.
  sql("UPDATE trusts SET auto_regenerate = 0 WHERE id = ?1", {trust_});
  // The older text is saved again as a new draft, so the final row has to change from second back
  // to first, which shows that the move really took place.
  app_.ok("save_temp_clause_configs", {{"trustId", trust_}, {"clauses", first}});
  app_.ok("flush_temp_to_final", {{"trustId", trust_}});
  EXPECT_EQ(final_row(), "text:" + first);
  EXPECT_EQ(cell("SELECT terms || updated_at AS v FROM trusts WHERE id = ?1", trust_), "text:keptbefore");
}

TEST_F(ClauseConfigs, FlushCreatesAMissingFinalRowAndKeepsTermsWhenAssemblyFails) {
  sql("DELETE FROM trust_clause_configs WHERE trust_id = ?1", {trust_});
  sql("UPDATE trusts SET terms = 'kept' WHERE id = ?1", {trust_});
  // Saving a draft accepts text that save_trust_clause_configs refuses. The flush moves it
  // unchanged and still succeeds, creating the final row, and the terms keep their text.
  app_.ok("save_temp_clause_configs", {{"trustId", trust_}, {"clauses", "not json"}});
  app_.ok("flush_temp_to_final", {{"trustId", trust_}});
  EXPECT_EQ(final_row(), "text:not json");
  EXPECT_EQ(cell("SELECT terms AS v FROM trusts WHERE id = ?1", trust_), "text:kept");
}

TEST_F(ClauseConfigs, FailedFlushKeepsTheFinalRowAndEveryDraft) {
  const std::string before = final_row();
  app_.ok("save_temp_clause_configs", {{"trustId", trust_}, {"clauses", "[]"}});
  // The trigger makes the removal of drafts fail in the middle of a flush. The final row must then
  // keep its old text, so writing it and deleting the drafts have to succeed or fail together. The
  // trigger's message comes back as the command's error.
  sql("CREATE TRIGGER refuse_draft_delete BEFORE DELETE ON trust_clause_configs_temp "
      "BEGIN SELECT RAISE(ABORT, 'drafts are kept'); END");
  EXPECT_EQ(app_.error("flush_temp_to_final", {{"trustId", trust_}}), "drafts are kept");
  EXPECT_EQ(final_row(), before);
  EXPECT_EQ(drafts(), 1);
}

}  // namespace
}  // namespace brindlemar
