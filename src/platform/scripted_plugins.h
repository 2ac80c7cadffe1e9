// Test stand-ins for the dialogs and the URL opener, used by the headless host and by the window
// under --automation: dialog answers come from a script file, and every dialog's options and
// every opened address are appended to a record file. Nothing here opens a real dialog or link.
//
// Script file: one JSON array, consumed in order, one entry per file dialog:
//   a string (the chosen path), null (the user cancelled), or an array of strings (open with
//   `multiple`). A dialog with no entry left fails with "no scripted dialog answer left".
// Record file: one JSON object per line, written and flushed as it happens:
//   {"command":"plugin:dialog|save","options":{"defaultPath":..,"filters":[..],"multiple":..,"title":..},
//    "folder":..,"name":..}   (where the real dialog would open and the name it would propose)
//   {"command":"plugin:dialog|message","message":..,"title":..,"kind":..}
//   {"command":"plugin:shell|open","path":".."}
#pragma once

#include <cstdio>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/dialogs.h"

namespace brindlemar {

class PluginRecord {
 public:
  // An empty path records nothing.
  static std::expected<std::unique_ptr<PluginRecord>, std::string> open(const std::filesystem::path& path);
  PluginRecord(const PluginRecord&) = delete;
  PluginRecord& operator=(const PluginRecord&) = delete;
  ~PluginRecord();
  void write(const nlohmann::json& entry);

 private:
  explicit PluginRecord(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

class ScriptedDialogs : public Dialogs {
 public:
  // An empty path gives a script with no answers.
  static std::expected<std::unique_ptr<ScriptedDialogs>, std::string> load(const std::filesystem::path& script,
                                                                           PluginRecord* record);
  std::expected<std::vector<std::string>, std::string> open_file(const FileDialogOptions& options) override;
  std::expected<std::optional<std::string>, std::string> save_file(const FileDialogOptions& options) override;
  std::expected<void, std::string> message(const MessageDialogOptions& options) override;

 private:
  ScriptedDialogs(std::deque<nlohmann::json> answers, PluginRecord* record)
      : answers_(std::move(answers)), record_(record) {}
  std::expected<nlohmann::json, std::string> next_answer();
  std::deque<nlohmann::json> answers_;
  PluginRecord* record_;
};

class RecordingUrlOpener : public UrlOpener {
 public:
  explicit RecordingUrlOpener(PluginRecord* record) : record_(record) {}
  std::expected<void, std::string> open_url(const std::string& url) override;

 private:
  PluginRecord* record_;
};

}  // namespace brindlemar
