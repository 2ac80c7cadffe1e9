// What a command receives from the bridge, and what it answers.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace brindlemar {

class Database;

// The page's arguments: a parsed JSON value, or raw bytes when the caller sent no JSON.
struct RawBytes {
  std::string bytes;
};
using Payload = std::variant<nlohmann::json, RawBytes>;

struct CommandRequest {
  std::string_view name;
  const Payload& payload;
};

// The one reply of a command: JSON text on success, the error text (sent to the page as a
// JSON string) on failure. A success may carry a warning (the bridge sets it: a change stored
// but not confirmed by the disk); empty when nothing is wrong.
struct Reply {
  bool ok;
  std::string text;
  std::string warning = {};

  static Reply success(std::string json_text) { return {true, std::move(json_text)}; }
  static Reply failure(std::string error_text) { return {false, std::move(error_text)}; }
};

// The application state registered at start-up; the wrappers look the database up here.
struct AppState {
  Database* db = nullptr;
  // The export-reveal switch: false at start, never stored. Set by `set_export_reveal`; a command
  // that needs it takes it through the `Reveal` adapter, read once when the command starts.
  mutable std::atomic<bool> export_reveal{false};
};

}  // namespace brindlemar
