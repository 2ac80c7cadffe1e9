/*
 * Checks how a JSON payload becomes typed arguments and how a command's outcome becomes a reply.
 * The decoders are first called directly and their full rejection texts compared. Small bodies
 * then go through run_command to show decoding order, a thrown exception and a missing database.
 * Last, a registered command is called through TestApp, and both the switch it sets and its log
 * lines are observed. The probe body reports through the global g_seen, which has to be cleared
 * before a run that must not reach the body.
 */
#include <gtest/gtest.h>

#include "base/logger.h"
#include "commands/command_args.h"
#include "commands/command_wrapper.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {
using nlohmann::json;

// Runs the decoder for the given kind and reduces its result to "ok" or the error text. The
// decoded value is dropped, so the table below tests acceptance and wording, not values.
std::string reason(std::string_view cmd, std::string_view key, const json& payload, ArgKind kind) {
  const Payload p(payload);
  const CommandRequest req{cmd, p};
  // The decoders return different expected types, so the lambda is generic and relies only on the
  // success test and error().
  auto message = [](auto&& r) { return r ? std::string("ok") : r.error(); };
  switch (kind) {
    case ArgKind::Text: return message(args::text(req, key));
    case ArgKind::OptText: return message(args::opt_text(req, key));
    case ArgKind::Bool: return message(args::boolean(req, key));
    case ArgKind::OptBool: return message(args::opt_bool(req, key));
    case ArgKind::U32: return message(args::u32(req, key));
    case ArgKind::OptU32: return message(args::opt_u32(req, key));
    case ArgKind::TextList: return message(args::text_list(req, key));
    case ArgKind::OptTextList: return message(args::opt_text_list(req, key));
    case ArgKind::Json: return message(args::json(req, key));
  }
  // A kind without a case ends here. The empty text matches neither "ok" nor a rejection, so such
  // a row fails instead of passing unnoticed.
  return "";
}

// The payload is JSON text, parsed when its row runs. The key is given apart from it because
// several rows ask for a key that the payload lacks or spells differently.
struct DecodeCase {
  const char* payload;
  ArgKind kind;
  const char* key;
  const char* expected;  // "ok" or the full rejection text
};

// A required kind tells a missing key from null and refuses both, while an optional kind takes
// null as absent. Json differs: null is a value there, but a missing key is still an error. Keys
// are case-sensitive, so trustid does not serve trustId, and an array payload counts as having no
// keys.
TEST(ArgumentDecoding, KindsAndRejectionTexts) {
  // For u32, an integer out of range is an invalid value and anything else is an invalid type:
  // 4294967295 passes, 4294967296 and -1 are invalid values, and 5.0 is an invalid type although
  // it is whole. 1e3 parses as floating point and is shown as 1000.0. A bad list element is
  // reported with its own type under the list's key. Strings are quoted with their escapes put
  // back.
  const DecodeCase cases[] = {
      {R"({"id":"x"})", ArgKind::Text, "id", "ok"},
      {R"({"id":""})", ArgKind::Text, "id", "ok"},
      {R"({})", ArgKind::Text, "id", "invalid args `id` for command `cmd`: command cmd missing required key id"},
      {R"({"id":null})", ArgKind::Text, "id",
       "invalid args `id` for command `cmd`: invalid type: null, expected a string"},
      {R"({"id":5})", ArgKind::Text, "id",
       "invalid args `id` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"id":-5})", ArgKind::Text, "id",
       "invalid args `id` for command `cmd`: invalid type: integer `-5`, expected a string"},
      {R"({"id":true})", ArgKind::Text, "id",
       "invalid args `id` for command `cmd`: invalid type: boolean `true`, expected a string"},
      {R"({"id":[1]})", ArgKind::Text, "id",
       "invalid args `id` for command `cmd`: invalid type: sequence, expected a string"},
      {R"({"id":{}})", ArgKind::Text, "id",
       "invalid args `id` for command `cmd`: invalid type: map, expected a string"},
      {R"({"trustid":"x"})", ArgKind::Text, "trustId",
       "invalid args `trustId` for command `cmd`: command cmd missing required key trustId"},
      {R"([1,2])", ArgKind::Text, "id", "invalid args `id` for command `cmd`: command cmd missing required key id"},
      {R"(null)", ArgKind::OptText, "name", "ok"},
      {R"({"name":null})", ArgKind::OptText, "name", "ok"},
      {R"({"name":1.5})", ArgKind::OptText, "name",
       "invalid args `name` for command `cmd`: invalid type: floating point `1.5`, expected a string"},
      {R"({"reveal":"true"})", ArgKind::Bool, "reveal",
       "invalid args `reveal` for command `cmd`: invalid type: string \"true\", expected a boolean"},
      {R"({"reveal":null})", ArgKind::Bool, "reveal",
       "invalid args `reveal` for command `cmd`: invalid type: null, expected a boolean"},
      {R"({"isDraft":null})", ArgKind::OptBool, "isDraft", "ok"},
      {R"({"isDraft":0})", ArgKind::OptBool, "isDraft",
       "invalid args `isDraft` for command `cmd`: invalid type: integer `0`, expected a boolean"},
      {R"({"minutes":4294967295})", ArgKind::U32, "minutes", "ok"},
      {R"({"minutes":0})", ArgKind::U32, "minutes", "ok"},
      {R"({"minutes":4294967296})", ArgKind::U32, "minutes",
       "invalid args `minutes` for command `cmd`: invalid value: integer `4294967296`, expected u32"},
      {R"({"minutes":-1})", ArgKind::U32, "minutes",
       "invalid args `minutes` for command `cmd`: invalid value: integer `-1`, expected u32"},
      {R"({"minutes":5.5})", ArgKind::U32, "minutes",
       "invalid args `minutes` for command `cmd`: invalid type: floating point `5.5`, expected u32"},
      {R"({"minutes":5.0})", ArgKind::U32, "minutes",
       "invalid args `minutes` for command `cmd`: invalid type: floating point `5.0`, expected u32"},
      {R"({"minutes":1e3})", ArgKind::U32, "minutes",
       "invalid args `minutes` for command `cmd`: invalid type: floating point `1000.0`, expected u32"},
      {R"({"minutes":"5"})", ArgKind::U32, "minutes",
       "invalid args `minutes` for command `cmd`: invalid type: string \"5\", expected u32"},
      {R"({"minutes":null})", ArgKind::U32, "minutes",
       "invalid args `minutes` for command `cmd`: invalid type: null, expected u32"},
      {R"({"limit":null})", ArgKind::OptU32, "limit", "ok"},
      {R"({"limit":-3})", ArgKind::OptU32, "limit",
       "invalid args `limit` for command `cmd`: invalid value: integer `-3`, expected u32"},
      {R"({"ids":[]})", ArgKind::TextList, "ids", "ok"},
      {R"({"ids":["a",2]})", ArgKind::TextList, "ids",
       "invalid args `ids` for command `cmd`: invalid type: integer `2`, expected a string"},
      {R"({"ids":"a"})", ArgKind::TextList, "ids",
       "invalid args `ids` for command `cmd`: invalid type: string \"a\", expected a sequence"},
      {R"({"ids":null})", ArgKind::TextList, "ids",
       "invalid args `ids` for command `cmd`: invalid type: null, expected a sequence"},
      {R"({"ids":null})", ArgKind::OptTextList, "ids", "ok"},
      {R"({"data":null})", ArgKind::Json, "data", "ok"},
      {R"({"data":[]})", ArgKind::Json, "data", "ok"},
      {R"({})", ArgKind::Json, "data", "invalid args `data` for command `cmd`: command cmd missing required key data"},
      {R"({"s":"a\"b\\c\n"})", ArgKind::Bool, "s",
       "invalid args `s` for command `cmd`: invalid type: string \"a\\\"b\\\\c\\n\", expected a boolean"},
  };
  // Rows have no names, so a failure prints the payload and key to identify the one concerned.
  for (const auto& c : cases)
    EXPECT_EQ(reason("cmd", c.key, json::parse(c.payload), c.kind), c.expected) << c.payload << " key " << c.key;
}

TEST(ArgumentDecoding, SignedIntegersBuiltInCodeDecodeAsU32) {
  // The JSON parser stores non-negative integers as unsigned, but a C++ int becomes a signed
  // number. The table, being parsed from text, never reaches that form: signed 2 must be accepted
  // and signed -2 refused.
  const Payload p(json{{"limit", 2}, {"neg", -2}});
  const CommandRequest req{"cmd", p};
  // The star unwraps the expected, and what remains is the optional that is compared.
  EXPECT_EQ(*args::opt_u32(req, "limit"), std::optional<std::uint32_t>(2));
  EXPECT_FALSE(args::u32(req, "neg").has_value());
}

TEST(ArgumentDecoding, RawBytesPayloadFailsEveryKindOptionalToo) {
  // A bytes payload has no keys to look up. It is refused even for optional kinds, unlike a null
  // payload, which an optional kind reads as absent.
  const Payload p(RawBytes{"\x00\x01"});
  const CommandRequest req{"cmd", p};
  const std::string expected =
      "invalid args `limit` for command `cmd`: command cmd expected a value for key limit but the IPC call used a "
      "bytes payload";
  EXPECT_EQ(args::opt_u32(req, "limit").error(), expected);
  EXPECT_FALSE(args::text(req, "limit").has_value());
}

// A body that records what it received, to check decoding order and absent forms.
std::string g_seen;
// The parameters follow the order of the argument tags given to run_command below. An absent
// optional is recorded as "<absent>", so it cannot be confused with an empty text or with false.
std::expected<std::string, std::string> probe(std::string id, std::optional<std::string> name,
                                              std::optional<bool> draft) {
  g_seen = id + "|" + (name ? *name : "<absent>") + "|" + (draft ? (*draft ? "true" : "false") : "<absent>");
  return std::string("done");
}

TEST(CommandWrapper, DecodesInOrderAndReportsTheFirstFailureOnly) {
  // An empty state is enough here, because NoDb means the body is given no database.
  const AppState state{};
  auto run = [&](const char* payload) {
    const Payload p(json::parse(payload));
    return run_command<&probe, NoDb, Text<"id">, OptText<"name">, OptBool<"isDraft">>(state, {"probe", p});
  };
  // Clearing first means that text left by an earlier run cannot pass for a call of the body.
  g_seen.clear();
  // This payload has two faults, a missing id and a numeric name. Only the id is reported, because
  // its tag comes first.
  auto reply = run(R"({"name":5})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "invalid args `id` for command `probe`: command probe missing required key id");
  EXPECT_TRUE(g_seen.empty()) << "the body must not run";

  // A null name and a missing isDraft reach the body alike, as absent, and the unknown key extra
  // is ignored.
  reply = run(R"({"id":"x","name":null,"extra":1})");
  EXPECT_TRUE(reply.ok);
  // A successful result is sent as JSON, hence the quotes around done, whereas an error text is
  // sent bare.
  EXPECT_EQ(reply.text, "\"done\"");
  EXPECT_EQ(g_seen, "x|<absent>|<absent>");
}

// Throws while the guard is still held, so the lock is released by unwinding, and that is what
// poisons it. When the lock cannot be taken, the body returns the lock's error and never gets to
// the throw.
std::expected<std::string, std::string> thrower(Database& db) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  throw std::runtime_error("boom");
}

TEST(CommandWrapper, ExceptionInsideABodyPoisonsTheLockAndNeverEscapes) {
  brindlemar::testing::TestApp app;
  // The exception becomes a failed reply made of the command's name and the exception's message.
  auto reply = run_command<&thrower, TakesDb>(app.state(), {"thrower", Payload(json::object())});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "command thrower failed: boom");
  // The second call must use the same app, since the poisoned lock lives in its state. This time
  // the body returns an error instead of throwing, so its text arrives without the "command
  // thrower failed" prefix.
  reply = run_command<&thrower, TakesDb>(app.state(), {"thrower", Payload(json::object())});
  EXPECT_EQ(reply.text, "poisoned lock: another task failed inside");
}

TEST(CommandWrapper, MissingDatabaseStateIsAnErrorNotACrash) {
  const AppState state{};
  // The reply has to mention db, which the text of a thrown boom would not, so this also shows
  // that the body did not get as far as its throw.
  auto reply = run_command<&thrower, TakesDb>(state, {"thrower", Payload(json::object())});
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.text.find("db"), std::string::npos);
}

TEST(ExportReveal, SetThroughTheCommandOnlyWithABoolean) {
  brindlemar::testing::TestApp app;
  // Loads the switch afresh on each call, so every check sees the value left by the command just
  // run.
  const auto export_reveal = [&] { return app.state().export_reveal.load(); };
  // The level must let info lines through, or the log checks at the end would find nothing. It is
  // set before the capture starts, so the first capture covers only the refused calls.
  init_logger("info", false);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.error("set_export_reveal", {{"reveal", "true"}}),
            "invalid args `reveal` for command `set_export_reveal`: invalid type: string \"true\", expected a boolean");
  // A null and a missing argument are refused just like the string "true", so the switch has no
  // default value that a careless call could set.
  EXPECT_FALSE(app.call("set_export_reveal", {{"reveal", nullptr}}).ok);
  EXPECT_FALSE(app.call("set_export_reveal").ok);
  EXPECT_FALSE(export_reveal()) << "a refused call must leave the switch as it was";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a refused call writes no log line";

  ::testing::internal::CaptureStderr();
  // Success answers null. Setting true and then false shows that the command stores the given
  // value and does not merely turn the switch on.
  EXPECT_EQ(app.ok("set_export_reveal", {{"reveal", true}}), nullptr);
  EXPECT_TRUE(export_reveal());
  EXPECT_EQ(app.ok("set_export_reveal", {{"reveal", false}}), nullptr);
  EXPECT_FALSE(export_reveal());
  // The text is collected before the logger is set up again, so it covers only the two accepted
  // calls.
  const std::string log = ::testing::internal::GetCapturedStderr();
  init_logger("", false);
  // Only the part of the line from the level onwards is matched, so whatever the logger writes
  // before it does not matter.
  EXPECT_NE(log.find(" INFO  brindlemar_lib::commands] Export reveal set to: true\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" INFO  brindlemar_lib::commands] Export reveal set to: false\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace brindlemar
