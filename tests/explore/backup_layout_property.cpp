// The layout of a backup's text, found without parsing it, for texts of every shape: strings full
// of quotes, backslash runs and brackets, at every distance from one another and from the edges
// of the blocks the scan reads, printed compact or indented; then the same texts with a byte
// changed. What must hold for every generated text:
//   - a text that parses has a layout whose trusts and members parse to the whole text's own
//     elements and members;
//   - a text that does not parse never has a layout whose every piece parses: the import then
//     reads it whole and reports what is wrong with it.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "explore/explore_property.h"
#include "services/backup_service/backup_file_layout.h"

namespace brindlemar::test {
namespace {

using nlohmann::json;

// Strings from the bytes that matter to the scan, with filler that moves them around.
rc::Gen<std::string> scan_strings() {
  const auto picks = rc::gen::mapcat(rc::gen::inRange<std::size_t>(0, 24), [](std::size_t count) {
    return rc::gen::container<std::vector<int>>(count, rc::gen::inRange(0, 12));
  });
  return rc::gen::map(picks, [](const std::vector<int>& picks) {
    static const char* const kPieces[] = {"\"", "\\", "\\\\",    "[", "]", "{", "}", "a", "abcdefghijklmnop",
                                          " ",  "\n", "\xc3\xa9"};
    std::string text;
    for (const int pick : picks) text += kPieces[pick];
    return text;
  });
}

// A few of `gen`'s values.
template <class T>
rc::Gen<std::vector<T>> a_few(rc::Gen<T> gen) {
  return rc::gen::mapcat(rc::gen::inRange<std::size_t>(0, 4),
                         [gen](std::size_t count) { return rc::gen::container<std::vector<T>>(count, gen); });
}

// A value nested up to `depth` levels of arrays and objects.
rc::Gen<json> scan_values(int depth) {
  const rc::Gen<json> scalar =
      rc::gen::oneOf(rc::gen::map(scan_strings(), [](std::string s) { return json(s); }), rc::gen::just(json(nullptr)),
                     rc::gen::just(json(-1.5)), rc::gen::just(json(true)));
  if (depth == 0) return scalar;
  return rc::gen::oneOf(scalar,
                        rc::gen::map(a_few(scan_values(depth - 1)),
                                     [](std::vector<json> items) { return json(std::move(items)); }),
                        rc::gen::map(a_few(rc::gen::pair(scan_strings(), scan_values(depth - 1))),
                                     [](const std::vector<std::pair<std::string, json>>& members) {
                                       json object = json::object();
                                       for (const auto& [key, value] : members) object[key] = value;
                                       return object;
                                     }));
}

std::optional<json> parsed(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

TEST(BackupLayoutProperty, PiecesReadAsTheWholeTextAndNeverHideAFault) {
  check_property("backup layout of any text", 400, [] {
    const auto trusts = *rc::gen::mapcat(rc::gen::inRange<std::size_t>(0, 8), [](std::size_t count) {
      return rc::gen::container<std::vector<json>>(
          count, rc::gen::oneOf(scan_values(3), rc::gen::map(scan_values(3), [](json v) { return json::array({v}); })));
    });
    const int indent = *rc::gen::element(-1, 0, 1, 2, 4);
    json root = json::object();
    root["app_version"] = *scan_strings();
    root["backup_version"] = "1.0";
    root["trusts"] = trusts;
    const std::string text = root.dump(indent);

    const auto layout = backup_file_layout(text);
    RC_ASSERT(layout.has_value());
    RC_ASSERT(layout->trusts.size() == trusts.size());
    for (std::size_t i = 0; i < trusts.size(); ++i) RC_ASSERT(parsed(layout->trusts[i]) == trusts[i]);
    for (const BackupFileLayout::Member& member : layout->members)
      RC_ASSERT(parsed(member.value) == root[std::string(member.key)]);

    // One byte changed, put in or taken out, where it moves a string's or a container's end.
    std::string changed = text;
    const std::size_t at = *rc::gen::inRange<std::size_t>(0, changed.size());
    const char byte = *rc::gen::element('"', '\\', '[', ']', '{', '}', ',', 'x');
    switch (*rc::gen::inRange(0, 3)) {
      case 0: changed[at] = byte; break;
      case 1: changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
      default: changed.erase(at, 1);
    }
    const auto changed_layout = backup_file_layout(changed);
    if (!changed_layout) return;
    const std::optional<json> whole = parsed(changed);
    bool every_piece_parses = true;
    for (const std::string_view piece : changed_layout->trusts) every_piece_parses &= parsed(piece).has_value();
    for (const BackupFileLayout::Member& member : changed_layout->members)
      every_piece_parses &= parsed(member.value).has_value();
    if (!whole) {
      RC_ASSERT(!every_piece_parses);
      return;
    }
    RC_ASSERT(every_piece_parses);
    RC_ASSERT(changed_layout->trusts.size() == (*whole)["trusts"].size());
    for (std::size_t i = 0; i < changed_layout->trusts.size(); ++i)
      RC_ASSERT(parsed(changed_layout->trusts[i]) == (*whole)["trusts"][i]);
  });
}

}  // namespace
}  // namespace brindlemar::test
