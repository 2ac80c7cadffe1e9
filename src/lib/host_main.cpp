// brindlemar-host: the command router without a window, for tests and scripting.
//   brindlemar-host --data-dir DIR
// Reads one request per line on standard input, {"id": any, "cmd": "name", "args": any}, and
// writes one line per request: {"id":..,"ok":true,"value":<reply JSON>} or
// {"id":..,"ok":false,"error":"<text>"}. Log lines go to standard error only.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "lib/bridge.h"
#include "lib/logger.h"
#include "lib/payload.h"
#include "lib/setup.h"
#include "models/json_text.h"

namespace {

using namespace brindlemar;

void write_line(const nlohmann::json& id, const Reply& reply) {
  std::string line = "{\"id\":";
  write_json_value(line, id);
  if (reply.ok) {
    line += ",\"ok\":true,\"value\":";
    line += reply.text;
  } else {
    line += ",\"ok\":false,\"error\":";
    write_json_string(line, sanitize_utf8(reply.text));
  }
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr, "usage: brindlemar-host --data-dir DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data_dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) data_dir = argv[++i];
    else return usage();
  }
  if (data_dir.empty()) return usage();

  init_logger_from_env();
  auto db = open_app_database(data_dir);
  if (!db) return 101;
  AppState state{db->get()};

  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // One level more than a payload may have: the request object around it.
    auto request = parse_json_limited(line, kMaxPayloadDepth + 1);
    if (!request) {
      write_line(nullptr, Reply::failure(request.error()));
      continue;
    }
    if (!request->is_object()) {
      write_line(nullptr, Reply::failure("a request must be a JSON object"));
      continue;
    }
    const auto cmd = request->find("cmd");
    const auto id_it = request->find("id");
    const nlohmann::json id = id_it == request->end() ? nlohmann::json(nullptr) : *id_it;
    if (cmd == request->end() || !cmd->is_string()) {
      write_line(nullptr, Reply::failure("a request needs a \"cmd\" string"));
      continue;
    }
    const auto args_it = request->find("args");
    const Payload payload = args_it == request->end() ? nlohmann::json::object() : *args_it;
    write_line(id, bridge_invoke(state, cmd->get<std::string>(), payload));
  }
  return 0;
}
