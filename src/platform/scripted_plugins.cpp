/*
 * Replays file dialog answers from a JSON script and logs each request as a line of JSON. The
 * script's array is moved into a queue when it is loaded; each open or save request writes its log
 * entry first and then takes the front answer, so a request that finds the queue empty is still on
 * record. Message boxes and opened addresses are only logged and use up no answer. The dialogs and
 * the opener borrow the record pointer without freeing it, so the record must outlive them; a null
 * pointer turns logging off.
 */
#include "platform/scripted_plugins.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "models/json_parse.h"
#include "models/json_text.h"

namespace brindlemar {

namespace {

// The options as the plug-in understood them, in the page's own key names.
nlohmann::json file_dialog_options_json(const FileDialogOptions& options) {
  using nlohmann::json;
  json out = json::object();
  out["title"] = options.title ? json(*options.title) : json(nullptr);
  out["defaultPath"] = options.default_path ? json(*options.default_path) : json(nullptr);
  out["multiple"] = options.multiple;
  // Made an array up front, so that no filters gives [] and not null.
  json filters = json::array();
  for (const auto& f : options.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
  out["filters"] = std::move(filters);
  return out;
}

}  // namespace

std::expected<std::unique_ptr<PluginRecord>, std::string> PluginRecord::open(const std::filesystem::path& path) {
  // The record then holds a null file and write() returns at once, so callers need no separate
  // case for running without a log.
  if (path.empty()) return std::unique_ptr<PluginRecord>(new PluginRecord(nullptr));
  // Append mode keeps the lines of earlier runs.
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return std::unexpected(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  return std::unique_ptr<PluginRecord>(new PluginRecord(file));
}

PluginRecord::~PluginRecord() {
  if (file_ != nullptr) std::fclose(file_);
}

void PluginRecord::write(const nlohmann::json& entry) {
  if (file_ == nullptr) return;
  std::string line;
  write_json_value(line, entry);
  line += '\n';
  // The entry and its newline go out as one block, and the flush lets a reader see the line while
  // the process is still running.
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

std::expected<std::unique_ptr<ScriptedDialogs>, std::string> ScriptedDialogs::load(const std::filesystem::path& script,
                                                                                   PluginRecord* record) {
  std::deque<nlohmann::json> answers;
  // Without a script the queue stays empty: the first file dialog fails, while message() still
  // succeeds.
  if (!script.empty()) {
    std::ifstream in(script, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read {}: {}", script.string(), std::strerror(errno)));
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parse_json_limited(text.str());
    if (!parsed) return std::unexpected(fmt::format("{}: {}", script.string(), parsed.error()));
    if (!parsed->is_array())
      return std::unexpected(fmt::format("{}: the script must be a JSON array", script.string()));
    for (auto& answer : *parsed) answers.push_back(std::move(answer));
  }
  return std::unique_ptr<ScriptedDialogs>(new ScriptedDialogs(std::move(answers), record));
}

std::expected<nlohmann::json, std::string> ScriptedDialogs::next_answer() {
  // Running out is an error, unlike a null entry, which is returned as a normal answer and stands
  // for a cancelled dialog.
  if (answers_.empty()) return std::unexpected(std::string("no scripted dialog answer left"));
  nlohmann::json answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::expected<std::vector<std::string>, std::string> ScriptedDialogs::open_file(const FileDialogOptions& options) {
  if (record_) record_->write({{"command", "plugin:dialog|open"}, {"options", file_dialog_options_json(options)}});
  auto answer = next_answer();
  if (!answer) return std::unexpected(answer.error());
  std::vector<std::string> paths;
  // "a" gives one path, ["a", 3, "b"] gives a and b because entries that are not strings are
  // skipped, and null gives an empty list. The `multiple` option is not consulted.
  if (answer->is_string()) paths.push_back(answer->get<std::string>());
  else if (answer->is_array())
    for (const auto& p : *answer)
      if (p.is_string()) paths.push_back(p.get<std::string>());
  return paths;
}

std::expected<std::optional<std::string>, std::string> ScriptedDialogs::save_file(const FileDialogOptions& options) {
  if (record_) {
    // Worked out for the record alone; the scripted answer does not depend on it.
    const SaveDialogStart start = save_dialog_start(options);
    record_->write({{"command", "plugin:dialog|save"},
                    {"options", file_dialog_options_json(options)},
                    {"folder", start.folder.empty() ? nlohmann::json(nullptr) : nlohmann::json(start.folder.string())},
                    {"name", start.name}});
  }
  auto answer = next_answer();
  if (!answer) return std::unexpected(answer.error());
  // Anything but a string, an array included, counts as cancelled.
  if (answer->is_string()) return answer->get<std::string>();
  return std::nullopt;
}

std::expected<void, std::string> ScriptedDialogs::message(const MessageDialogOptions& options) {
  if (record_)
    record_->write({{"command", "plugin:dialog|message"},
                    {"message", options.message},
                    {"title", options.title ? nlohmann::json(*options.title) : nlohmann::json(nullptr)},
                    {"kind", options.kind}});
  return {};
}

std::expected<void, std::string> RecordingUrlOpener::open_url(const std::string& url) {
  if (record_) record_->write({{"command", "plugin:shell|open"}, {"path", url}});
  return {};
}

}  // namespace brindlemar
