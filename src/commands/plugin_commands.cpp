/*
 * Answers the dialog and shell-open commands: decodes the request, calls the dialogs or the
 * opener, and encodes the outcome as JSON text. NativePlugins::invoke is the entry and picks the
 * branch by the full command name. Decoders return the first error they meet, and that text
 * becomes the failure reply, so no dialog is shown and no address opened for a request that does
 * not decode.
 */
#include "commands/plugin_commands.h"

// Must come before the include: it makes the generic pcre2_ names stand for the 8-bit library,
// which fits the byte strings matched here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "models/json_text.h"

namespace brindlemar {

namespace {

using nlohmann::json;

std::string invalid_options(std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `options` for command `{}`: {}", command, reason);
}

// A missing key and a null both give an empty optional; a value of another type is an error.
// Callers therefore test the outer expected first and then move the inner optional out.
std::expected<std::optional<std::string>, std::string> optional_text_member(const json& object, const char* key,
                                                                            std::string_view command) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(invalid_options(command, fmt::format("`{}` must be a string", key)));
  return it->get<std::string>();
}

// A null `options` gives the default options, and a member that is missing or null leaves its
// default in place. Members not looked up here are ignored.
std::expected<FileDialogOptions, std::string> decode_file_dialog_options(const CommandRequest& request) {
  auto options_value = args::json(request, "options");
  if (!options_value) return std::unexpected(options_value.error());
  const json& object = *options_value;
  FileDialogOptions options;
  if (object.is_null()) return options;
  if (!object.is_object()) return std::unexpected(invalid_options(request.name, args::describe_value(object)));
  auto title = optional_text_member(object, "title", request.name);
  if (!title) return std::unexpected(title.error());
  options.title = std::move(*title);
  auto default_path = optional_text_member(object, "defaultPath", request.name);
  if (!default_path) return std::unexpected(default_path.error());
  options.default_path = std::move(*default_path);

  if (const auto it = object.find("multiple"); it != object.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::unexpected(invalid_options(request.name, "`multiple` must be a boolean"));
    options.multiple = it->get<bool>();
  }
  if (const auto it = object.find("filters"); it != object.end() && !it->is_null()) {
    // One bad entry refuses the whole list: [{"name": "A", "extensions": ["x", 1]}] fails on the
    // 1, although "x" was already taken. An empty `extensions` list is accepted.
    const auto bad_filters = [&] {
      return std::unexpected(
          invalid_options(request.name, "`filters` must be a list of {name: string, extensions: [string]}"));
    };
    if (!it->is_array()) return bad_filters();
    for (const json& entry : *it) {
      if (!entry.is_object()) return bad_filters();
      const auto name = entry.find("name");
      const auto extensions = entry.find("extensions");
      if (name == entry.end() || !name->is_string() || extensions == entry.end() || !extensions->is_array())
        return bad_filters();
      FileFilter filter{name->get<std::string>(), {}};
      for (const json& extension : *extensions) {
        if (!extension.is_string()) return bad_filters();
        filter.extensions.push_back(extension.get<std::string>());
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

std::expected<MessageDialogOptions, std::string> decode_message_options(const CommandRequest& request) {
  auto message = args::text(request, "message");
  if (!message) return std::unexpected(message.error());
  auto title = args::opt_text(request, "title");
  if (!title) return std::unexpected(title.error());
  auto kind = args::opt_text(request, "kind");
  if (!kind) return std::unexpected(kind.error());
  // An unset `kind` becomes "info" before the check below, which compares exactly, so "Warning" is
  // refused.
  MessageDialogOptions options{std::move(*message), std::move(*title), kind->value_or("info")};
  if (options.kind != "info" && options.kind != "warning" && options.kind != "error")
    return std::unexpected(
        fmt::format("invalid args `kind` for command `{}`: expected info, warning or error", request.name));
  return options;
}

Reply text_or_null(const std::optional<std::string>& path) {
  if (!path) return Reply::success("null");
  std::string out;
  write_json_string(out, *path);
  return Reply::success(std::move(out));
}

// The shape follows `multiple`, not the number of paths: one path "a" is sent as ["a"] when
// `multiple` is set and as "a" when it is not, in which case later paths are dropped. No paths
// gives null either way.
Reply open_reply(const FileDialogOptions& options, const std::vector<std::string>& paths) {
  if (paths.empty()) return Reply::success("null");
  if (!options.multiple) return text_or_null(paths.front());
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ',';
    write_json_string(out, paths[i]);
  }
  out += ']';
  return Reply::success(std::move(out));
}

Reply shell_open(UrlOpener& opener, const CommandRequest& request) {
  auto path = args::text(request, "path");
  if (!path) return Reply::failure(path.error());
  // Opening with a program the page names would let the page choose what runs.
  auto with = args::opt_text(request, "with");
  if (!with) return Reply::failure(with.error());
  if (with->has_value()) return Reply::failure("opening with a named program is not allowed");
  // This check must stay ahead of open_url, which is called with the text exactly as it was
  // matched.
  if (!shell_open_path_allowed(*path))
    return Reply::failure(
        fmt::format("the address does not match the pattern {} and was not opened", kShellOpenPattern));
  if (auto opened = opener.open_url(*path); !opened) return Reply::failure(opened.error());
  return Reply::success("null");
}

}  // namespace

// Searches the path for kShellOpenPattern. The match is not anchored by any option here, so
// whether the whole path must fit is decided by the pattern alone.
bool shell_open_path_allowed(std::string_view path) {
  // Compiled once; \w is Unicode-aware, as the pattern intends.
  static pcre2_code* const code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kShellOpenPattern.data()), kShellOpenPattern.size(),
                         PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  }();
  // A pattern that does not compile leaves null for the rest of the process, and then every path
  // is refused.
  if (code == nullptr) return false;
  // The compiled pattern is shared between calls, but a match writes to its match data, so each
  // call makes its own block and frees it.
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  if (match == nullptr) return false;
  // Invalid UTF-8 does not match.
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(path.data()), path.size(), 0, 0, match, nullptr);
  pcre2_match_data_free(match);
  // A negative result covers both no match and a matching error, so errors refuse the path too.
  return rc >= 0;
}

// Returns nullopt for a name it does not handle, which differs from a failure reply. The request
// only refers to the payload, so the payload must outlive this call.
std::optional<Reply> NativePlugins::invoke(std::string_view command, const Payload& payload) {
  const CommandRequest request{command, payload};
  if (command == "plugin:dialog|open") {
    auto options = decode_file_dialog_options(request);
    if (!options) return Reply::failure(options.error());
    auto paths = dialogs_.open_file(*options);
    if (!paths) return Reply::failure(paths.error());
    return open_reply(*options, *paths);
  }
  if (command == "plugin:dialog|save") {
    auto options = decode_file_dialog_options(request);
    if (!options) return Reply::failure(options.error());
    auto path = dialogs_.save_file(*options);
    if (!path) return Reply::failure(path.error());
    return text_or_null(*path);
  }
  if (command == "plugin:dialog|message") {
    auto options = decode_message_options(request);
    if (!options) return Reply::failure(options.error());
    if (auto shown = dialogs_.message(*options); !shown) return Reply::failure(shown.error());
    return Reply::success("null");
  }
  if (command == "plugin:shell|open") return shell_open(opener_, request);
  return std::nullopt;
}

}  // namespace brindlemar
