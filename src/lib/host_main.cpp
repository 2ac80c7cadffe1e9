// brindlemar-host: the command bridge without a window, for tests and scripting.
//   brindlemar-host --data-dir DIR [--dialog-script FILE] [--plugin-log FILE]
// Reads one request per line on standard input, {"id": any, "cmd": "name", "args": any}, and
// writes one line per request: {"id":..,"ok":true,"value":<reply JSON>} or
// {"id":..,"ok":false,"error":"<text>"}. Log lines go to standard error only.
// Requests pass the same bridge as the window's page, capability check included. The dialog
// plug-in answers from --dialog-script, and dialog options and opened addresses are recorded in
// --plugin-log (formats in platform/scripted_plugins.h); no real dialog or link is ever opened.
// For crash and error tests, the variables of platform/file_changes.h install the file change
// seam: the host ends at, or fails, its Nth change to a file or folder, the database's included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/logger.h"
#include "commands/plugin_commands.h"
#include "db/database_file_changes.h"
#include "lib/bridge.h"
#include "lib/setup.h"
#include "platform/file_changes.h"
#include "platform/heap_reuse.h"
#include "platform/scripted_plugins.h"
#include "platform/stdio_lines.h"

namespace {

using namespace brindlemar;

// A reply may carry recovery codes: its text and the line are wiped once written.
void write_line(const nlohmann::json& id, Reply reply) {
  file_changes_before_reply();
  std::string line = reply_envelope(&id, reply.ok, reply.text, reply.warning);
  line += '\n';
  (void)write_stdout(line);
  wipe_line(line);
  wipe_line(reply.text);
}

FileChange seam_change(DatabaseFileChange change) {
  switch (change) {
    case DatabaseFileChange::Create: return FileChange::Create;
    case DatabaseFileChange::Write: return FileChange::Write;
    case DatabaseFileChange::Truncate: return FileChange::Truncate;
    case DatabaseFileChange::Sync: return FileChange::FlushFile;
    case DatabaseFileChange::Delete: return FileChange::Unlink;
    case DatabaseFileChange::FlushFolder: return FileChange::FlushFolder;
  }
  return FileChange::Write;
}

// The file change seam a test asked for, installed before the database is opened; false when
// the variables are set but cannot be honoured.
bool install_file_change_seam() {
  auto asked = file_change_seam_from_environment();
  if (!asked) {
    std::fprintf(stderr, "%s\n", asked.error().c_str());
    return false;
  }
  if (!*asked) return true;
  if (auto installed = install_file_change_seam(**asked); !installed) {
    std::fprintf(stderr, "%s\n", installed.error().c_str());
    return false;
  }
  const DatabaseFileChangeHook hook{
      [](DatabaseFileChange change) { return file_change_starts(seam_change(change)); },
      [] { file_change_made(); },
      [](const char* path) { note_entry_changed(path); },
      [](const char* path) { note_folder_flushed(path); },
  };
  if (auto routed = route_database_file_changes(hook); !routed) {
    std::fprintf(stderr, "%s\n", routed.error().c_str());
    return false;
  }
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: brindlemar-host --data-dir DIR [--dialog-script FILE] [--plugin-log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Only slower without it.
  (void)keep_freed_heap_memory();
  std::filesystem::path data_dir, dialog_script, plugin_log;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) data_dir = argv[++i];
    else if (std::strcmp(argv[i], "--dialog-script") == 0 && i + 1 < argc) dialog_script = argv[++i];
    else if (std::strcmp(argv[i], "--plugin-log") == 0 && i + 1 < argc) plugin_log = argv[++i];
    else return usage();
  }
  if (data_dir.empty()) return usage();
  auto record = PluginRecord::open(plugin_log);
  if (!record) {
    std::fprintf(stderr, "%s\n", record.error().c_str());
    return 2;
  }
  auto dialogs = ScriptedDialogs::load(dialog_script, record->get());
  if (!dialogs) {
    std::fprintf(stderr, "%s\n", dialogs.error().c_str());
    return 2;
  }
  RecordingUrlOpener opener(record->get());
  NativePlugins plugins(**dialogs, opener);

  init_logger_from_env();
  if (!install_file_change_seam()) return 2;
  auto db = open_app_database(data_dir);
  if (!db) return 101;
  AppState state{db->get()};

  // Requests may carry passphrases and recovery codes: the line, the parsed request and the reply
  // are wiped once it has been answered.
  StdinLines input;
  std::string line;
  line.reserve(4096);
  while (input.next(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    auto request = parse_bridge_request(line);
    wipe_line(line);
    if (!request) {
      write_line(nullptr, Reply::failure(request.error()));
      continue;
    }
    write_line(request->id, bridge_invoke(state, request->cmd, request->payload, &plugins));
    wipe_bridge_request(*request);
  }
  return 0;
}
