// The bridge's capability check and the dialog and shell plug-ins, through bridge_invoke and
// through the headless host with scripted dialog answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "commands/plugin_commands.h"
#include "lib/bridge.h"
#include "lib/capability.h"
#include "models/json_parse.h"
#include "platform/scripted_plugins.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using brindlemar::testing::TempDir;
using brindlemar::testing::TestApp;
using nlohmann::json;

namespace {

// Exercises the plug-in commands, the request parser, the page-origin check and the reply formats,
// comparing exact texts wherever the wording is settled. The fixture joins a test app to scripted
// dialog answers and a URL opener that share one record file, so a test can check both the reply
// and what reached a plug-in. One test repeats this through the host executable, with files as its
// input, output and record. The parser, origin and format tests call their functions directly and
// need no fixture.
struct Plugged {
  TestApp app;
  TempDir files;
  // Members are destroyed in reverse order: plugins goes before the dialogs and opener it was
  // built on, and those go before the record whose raw pointer they were given. Keep this order
  // when adding a member.
  std::unique_ptr<brindlemar::PluginRecord> record;
  std::unique_ptr<brindlemar::ScriptedDialogs> dialogs;
  std::unique_ptr<brindlemar::RecordingUrlOpener> opener;
  std::unique_ptr<brindlemar::NativePlugins> plugins;

  explicit Plugged(const json& answers) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // load reads the script below.
    std::ofstream(files.path() / "script.json") << answers.dump();
    record = std::move(*brindlemar::PluginRecord::open(files.path() / "record.jsonl"));
    dialogs = std::move(*brindlemar::ScriptedDialogs::load(files.path() / "script.json", record.get()));
    opener = std::make_unique<brindlemar::RecordingUrlOpener>(record.get());
    plugins = std::make_unique<brindlemar::NativePlugins>(*dialogs, *opener);
  }
  // Passes the plug-in host along with the app's state. RefusalTexts also goes through app.error,
  // to cover the bridge without such a host.
  brindlemar::Reply call(std::string_view command, const json& args) {
    return brindlemar::bridge_invoke(app.state(), command, brindlemar::Payload(args), plugins.get());
  }
  // Reads the file afresh on each call, so the result covers every call recorded so far in the
  // test.
  std::vector<json> recorded() { return brindlemar::testing::read_json_lines(files.path() / "record.jsonl"); }
};

}  // namespace

TEST(Capability, GrantsExactlyTheDefaultSet) {
  const auto granted = brindlemar::granted_plugin_commands();
  // The total is pinned as well as the samples below, so a grant added or dropped elsewhere in the
  // set still fails here.
  EXPECT_EQ(granted.size(), 96u);
  for (const char* name : {"plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message", "plugin:shell|open",
                           "plugin:window|title", "plugin:path|join", "plugin:app|version"})
    EXPECT_TRUE(brindlemar::is_plugin_command_granted(name)) << name;
  // The last entries show that names are matched exactly: another letter case, a trailing space or
  // the bare prefix is not granted.
  for (const char* name :
       {"plugin:window|close", "plugin:window|set_title", "plugin:shell|execute", "plugin:shell|spawn",
        "plugin:shell|kill", "plugin:webview|set_webview_zoom", "plugin:webview|create_webview_window",
        "plugin:fs|read_file", "plugin:dialog|Open", "plugin:dialog|open ", "plugin:"})
    EXPECT_FALSE(brindlemar::is_plugin_command_granted(name)) << name;
}

TEST(Bridge, RefusalTexts) {
  Plugged p(json::array());
  // Three kinds of refusal are told apart. A plugin: name outside the grant gets the ACL text,
  // even one without a bar; a granted one that nothing here carries out, such as plugin:menu|new,
  // is "not available"; a name without the prefix is "not found".
  const std::pair<std::string, std::string> cases[] = {
      {"plugin:window|close", "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:shell|execute", "Command plugin:shell|execute not allowed by ACL"},
      {"plugin:nothing", "Command plugin:nothing not allowed by ACL"},
      {"plugin:menu|new", "Command plugin:menu|new is not available in this application"},
      {"no_such_command", "Command no_such_command not found"},
  };
  for (const auto& [name, text] : cases) {
    auto reply = p.call(name, json::object());
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.text, text);
  }
  // Without a plug-in host the grant still decides first.
  EXPECT_EQ(p.app.error("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
  EXPECT_TRUE(p.call("ping", json::object()).ok);
  // Neither the refusals nor the ping reached a dialog or the opener, so the record is still
  // empty.
  EXPECT_TRUE(p.recorded().empty());
}

TEST(DialogPlugin, AnswersFromTheScriptAndRecordsTheOptions) {
  // Answers are taken in order, one per dialog, whichever command asks. The two saves use up the
  // path and the first null, and the three opens after them take "/tmp/in.json", the second null
  // and the list.
  Plugged p(json::array({"/tmp/terms.pdf", nullptr, "/tmp/in.json", nullptr, json::array({"/a", "/b"})}));
  const json save_options = {{"title", "Export Terms as PDF"},
                             {"defaultPath", "Family Trust.pdf"},
                             {"filters", json::array({{{"name", "PDF"}, {"extensions", {"pdf"}}}})}};
  auto saved = p.call("plugin:dialog|save", {{"options", save_options}});
  ASSERT_TRUE(saved.ok) << saved.text;
  // The reply carries JSON text, so a path comes back with its quotes and a cancelled dialog as
  // the word null.
  EXPECT_EQ(saved.text, "\"/tmp/terms.pdf\"");
  auto cancelled = p.call("plugin:dialog|save", {{"options", save_options}});
  EXPECT_EQ(cancelled.text, "null");
  auto opened = p.call("plugin:dialog|open", {{"options", {{"multiple", false}}}});
  EXPECT_EQ(opened.text, "\"/tmp/in.json\"");
  EXPECT_EQ(p.call("plugin:dialog|open", {{"options", json::object()}}).text, "null");
  EXPECT_EQ(p.call("plugin:dialog|open", {{"options", {{"multiple", true}}}}).text, R"(["/a","/b"])");
  // The sixth dialog finds the five answers used up, which is an error and not a cancel.
  auto exhausted = p.call("plugin:dialog|open", {{"options", json::object()}});
  EXPECT_FALSE(exhausted.ok);
  EXPECT_EQ(exhausted.text, "no scripted dialog answer left");

  const auto record = p.recorded();
  // Five answers but six entries: the dialog that found no answer was recorded too.
  ASSERT_EQ(record.size(), 6u);
  EXPECT_EQ(record[0]["command"], "plugin:dialog|save");
  EXPECT_EQ(record[0]["options"]["title"], "Export Terms as PDF");
  EXPECT_EQ(record[0]["options"]["defaultPath"], "Family Trust.pdf");
  EXPECT_EQ(record[0]["options"]["filters"][0]["extensions"][0], "pdf");
  // Index 2 is the first open, after the two saves.
  EXPECT_EQ(record[2]["command"], "plugin:dialog|open");
}

TEST(DialogPlugin, MistypedOptionsAreRefusedBeforeAnyDialog) {
  Plugged p(json::array({"/never"}));
  // The cases go from a missing key through a wrong type inside the options to options that are no
  // object at all. The last text stops after the colon because only the start of the message is
  // compared, which leaves the parser's own wording open.
  const std::pair<json, std::string> cases[] = {
      {json::object(),
       "invalid args `options` for command `plugin:dialog|save`: command plugin:dialog|save missing required key "
       "options"},
      {{{"options", {{"title", 3}}}},
       "invalid args `options` for command `plugin:dialog|save`: `title` must be a string"},
      {{{"options", {{"filters", {{{"name", "PDF"}}}}}}},
       "invalid args `options` for command `plugin:dialog|save`: `filters` must be a list of {name: string, "
       "extensions: [string]}"},
      {{{"options", "x"}}, "invalid args `options` for command `plugin:dialog|save`: "},
  };
  for (const auto& [args, text] : cases) {
    auto reply = p.call("plugin:dialog|save", args);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.text.starts_with(text)) << reply.text;
  }
  // A dialog is recorded even when it has no answer, so an empty record shows that the options
  // were refused before any dialog was asked for.
  EXPECT_TRUE(p.recorded().empty());
}

TEST(ShellPlugin, OpensOnlyAddressesMatchingThePattern) {
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com", true},   {"http://a.b", true},
      {"mailto:me@example.com", true}, {"tel:5551234", true},
      {"https://é.fr", true},          {"https://x", false},
      {"file:///etc/passwd", false},   {"/etc/passwd", false},
      {"javascript:alert(1)", false},  {"ftp://example.com", false},
      {"https:///x", false},           {"mailto:", false},
      {"HTTPS://example.com", false},  {"", false},
  };
  for (const auto& [path, allowed] : cases) EXPECT_EQ(brindlemar::shell_open_path_allowed(path), allowed) << path;

  Plugged p(json::array());
  EXPECT_TRUE(p.call("plugin:shell|open", {{"path", "https://example.com/help"}}).ok);
  auto refused = p.call("plugin:shell|open", {{"path", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  // The refusal quotes the pattern itself, so the text is searched for the constant and follows it
  // if the pattern changes.
  EXPECT_NE(refused.text.find(std::string(brindlemar::kShellOpenPattern)), std::string::npos) << refused.text;
  // The address alone would be allowed; naming a program to open it with is what gets the call
  // refused.
  auto with = p.call("plugin:shell|open", {{"path", "https://example.com/x"}, {"with", "/bin/sh"}});
  EXPECT_FALSE(with.ok);
  EXPECT_EQ(p.call("plugin:shell|open", json::object()).text,
            "invalid args `path` for command `plugin:shell|open`: command plugin:shell|open missing required key path");
  const auto record = p.recorded();
  // Of the four calls only the accepted one left an entry. The whole object is compared below, so
  // an extra key would fail too.
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0], json({{"command", "plugin:shell|open"}, {"path", "https://example.com/help"}}));
}

TEST(HeadlessHost, PluginCommandsGoThroughTheSameBridge) {
  TempDir dir;
  std::ofstream(dir.path() / "script.json") << R"(["/tmp/out.json"])";
  // One request per line: a dialog, a command outside the grant and an address to open. The second
  // has no args at all, and is refused by name all the same.
  std::ofstream(dir.path() / "in.jsonl")
      << R"({"id":1,"cmd":"plugin:dialog|save","args":{"options":{"title":"Save"}}})"
         "\n"
      << R"({"id":2,"cmd":"plugin:window|close"})"
         "\n"
      << R"({"id":3,"cmd":"plugin:shell|open","args":{"path":"https://example.com/a"}})"
         "\n";
  const std::string command = std::string(BRINDLEMAR_HOST_PATH) + " --data-dir '" + (dir.path() / "data").string() +
                              "' --dialog-script '" + (dir.path() / "script.json").string() + "' --plugin-log '" +
                              (dir.path() / "record.jsonl").string() + "' < '" + (dir.path() / "in.jsonl").string() +
                              "' > '" + (dir.path() / "out.jsonl").string() + "'";
  // The refused second request does not change the exit status; it shows only in its own reply
  // line.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto out = brindlemar::testing::read_json_lines(dir.path() / "out.jsonl");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], json({{"id", 1}, {"ok", true}, {"value", "/tmp/out.json"}}));
  EXPECT_EQ(out[1], json({{"id", 2}, {"ok", false}, {"error", "Command plugin:window|close not allowed by ACL"}}));
  // Opening an address has no result, so the value is null but still present.
  EXPECT_EQ(out[2], json({{"id", 3}, {"ok", true}, {"value", nullptr}}));
  const auto record = brindlemar::testing::read_json_lines(dir.path() / "record.jsonl");
  // Three requests leave two entries, since the refused one never reached a plug-in.
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0]["options"]["title"], "Save");
  EXPECT_EQ(record[1]["path"], "https://example.com/a");
}

TEST(BridgeRequest, ParsesTheRequestFormOrSaysWhyNot) {
  auto full = brindlemar::parse_bridge_request(R"({"id":[7],"cmd":"get_trust","args":{"id":"t"}})");
  ASSERT_TRUE(full) << full.error();
  // The id may be any JSON value, here an array, and comes back unchanged for the reply to carry.
  EXPECT_EQ(full->id, json::array({7}));
  EXPECT_EQ(full->cmd, "get_trust");
  // The payload is a variant, and std::get throws if it holds something other than JSON.
  EXPECT_EQ(std::get<json>(full->payload), json({{"id", "t"}}));

  auto bare = brindlemar::parse_bridge_request(R"({"cmd":"ping"})");
  ASSERT_TRUE(bare) << bare.error();
  // A request without an id is accepted and its id reads as null.
  EXPECT_EQ(bare->id, nullptr);
  EXPECT_EQ(std::get<json>(bare->payload), json::object()) << "missing args count as {}";
  auto null_args = brindlemar::parse_bridge_request(R"({"cmd":"ping","args":null})");
  ASSERT_TRUE(null_args);
  EXPECT_EQ(std::get<json>(null_args->payload), nullptr) << "args given are passed as they are";

  // The last case nests 129 arrays in args, one more than the limit. The 128 accepted below sit
  // inside the request object as well, so that outer level is not counted against the payload.
  const std::pair<std::string, std::string> refused[] = {
      {R"([1])", "a request must be a JSON object"},
      {R"("ping")", "a request must be a JSON object"},
      {R"({"id":1})", "a request needs a \"cmd\" string"},
      {R"({"id":1,"cmd":5})", "a request needs a \"cmd\" string"},
      {R"({"cmd":"ping","args":)" + std::string(129, '[') + std::string(129, ']') + "}",
       "payload is nested more than 128 levels deep"},
  };
  for (const auto& [text, why] : refused) {
    auto request = brindlemar::parse_bridge_request(text);
    ASSERT_FALSE(request) << text;
    EXPECT_EQ(request.error(), why) << text;
  }
  auto deepest = brindlemar::parse_bridge_request(R"({"cmd":"ping","args":)" + std::string(128, '[') +
                                                  std::string(128, ']') + "}");
  EXPECT_TRUE(deepest) << "a payload 128 levels deep is accepted";
}

// The parse that leaves no copy of a request behind reads each text exactly as the plain one does,
// texts built to close its padding array early among them.
TEST(BridgeRequest, TheWipingParseReadsEveryTextAsThePlainParseDoes) {
  // "1,2" and "1],[2" are no documents by themselves, but could pass as list content if wrapped in
  // brackets. The others cover surrounding blanks, a byte order mark, a string of 5000 characters,
  // broken syntax, trailing text and empty input.
  const std::string texts[] = {
      R"({"cmd":"unlock_app","args":{"passphrase":"Lark#7 quill"}})",
      R"(  {"a" : [1, -2.5e3, true, null, "\u00e9\"x"]}  )",
      "\xEF\xBB\xBF{\"bom\":1}",
      std::string(R"({"long":")") + std::string(5000, 'z') + "\"}",
      R"("only a string")",
      R"(1],[2)",
      R"(1,2)",
      R"({"a":})",
      R"({"a":1} x)",
      "",
      "   ",
  };
  for (const std::string& text : texts) {
    const auto plain = brindlemar::parse_json_limited(text, brindlemar::kMaxJsonDepth, 1);
    const auto wiping = brindlemar::parse_secret_json_limited(text, brindlemar::kMaxJsonDepth, 1);
    // Both must agree on success before either result is read: the values are compared when both
    // parsed, the error texts when both failed.
    ASSERT_EQ(plain.has_value(), wiping.has_value()) << text;
    if (plain) EXPECT_EQ(*plain, *wiping) << text;
    else EXPECT_EQ(plain.error(), wiping.error()) << text;
  }
}

#include "platform/page_bridge.h"

TEST(PageOrigin, OnlyTheExactApplicationOriginPasses) {
  const std::string_view app[] = {"app://localhost"};
  // Several refused addresses begin with the allowed origin and then go on with ".", "@" or ":",
  // so a plain prefix test would let them through. The origin must be followed by a slash or by
  // nothing.
  const std::pair<std::string_view, bool> cases[] = {
      {"app://localhost/", true},
      {"app://localhost/trusts/abc?x=1#y", true},
      {"app://localhost", true},
      {"app://localhost.evil.com/", false},
      {"app://localhost@evil.com/", false},
      {"app://localhost:8080/", false},
      {"http://localhost:1420/", false},
      {"https://example.com/", false},
      {"about:blank", false},
      {"", false},
      {"app:///index.html", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(brindlemar::origin_allowed(uri, app), allowed) << uri;
  const std::string_view with_dev[] = {"app://localhost", "http://localhost:1420"};
  EXPECT_TRUE(brindlemar::origin_allowed("http://localhost:1420/settings", with_dev));
  // Port 14200 begins with the allowed 1420, the same prefix trap in the port number.
  EXPECT_FALSE(brindlemar::origin_allowed("http://localhost:14200/", with_dev));
}

TEST(PageOrigin, ReplyWireFormat) {
  // A value goes as its own text, an error after "!" as a JSON string.
  EXPECT_EQ(brindlemar::bridge_reply_text(true, "\"pong\""), R"("pong")");
  EXPECT_EQ(brindlemar::bridge_reply_text(true, "[1,{\"a\":null}]"), R"([1,{"a":null}])");
  EXPECT_EQ(brindlemar::bridge_reply_text(false, "Command x not found"), R"(!"Command x not found")");
  // A byte that is not valid UTF-8 becomes U+FFFD, so the error still parses as JSON. substr(1)
  // drops the leading "!".
  EXPECT_EQ(json::parse(brindlemar::bridge_reply_text(false, "bad \xff byte").substr(1)), "bad \ufffd byte");
  // A success with a warning: "?", the warning as a JSON string, a line feed, the value as it is.
  EXPECT_EQ(brindlemar::bridge_reply_text(true, "{\"a\":1}", "disk\nnot sure"), "?\"disk\\nnot sure\"\n{\"a\":1}");
  // A warning never goes with an error.
  EXPECT_EQ(brindlemar::bridge_reply_text(false, "failed", "ignored"), R"(!"failed")");
}

TEST(PageOrigin, HostReplyLineCarriesAWarningAfterTheValue) {
  const json id = 7;
  EXPECT_EQ(brindlemar::reply_envelope(&id, true, "[1]"), R"({"id":7,"ok":true,"value":[1]})");
  // The value's text is put in as it stands, while the warning is escaped as a JSON string, as its
  // inner quotes show.
  EXPECT_EQ(brindlemar::reply_envelope(&id, true, "[1]", "not \"sure\""),
            R"({"id":7,"ok":true,"value":[1],"warning":"not \"sure\""})");
  // As on the page's side, a warning given with an error is dropped.
  EXPECT_EQ(brindlemar::reply_envelope(&id, false, "failed", "ignored"), R"({"id":7,"ok":false,"error":"failed"})");
}
