/*
 * Parses a backup's text whole, or hands out its trusts in turn from whichever source the import
 * has: the values of a whole parse, or texts parsed by a read-ahead that is started at most once
 * and then serves the later calls.
 */
#include "services/backup_service/backup_file_reading.h"

#include <utility>

#include <fmt/format.h>

#include "models/json_parse.h"
#include "models/utf8.h"

namespace brindlemar::backup_import {

std::expected<JsonDocument, std::string> parse_backup_text(const std::string& bytes) {
  // Both parsers refuse invalid UTF-8, so a text that parses needs no check of its own; a
  // refused one reports bad UTF-8 before any other problem.
  auto parsed = parse_json_document_with_limit(bytes, kMaxJsonDepth);
  if (!parsed) {
    if (!is_valid_utf8(bytes))
      return std::unexpected(std::string("Failed to read backup: stream did not contain valid UTF-8"));
    if (parsed.error().too_deep)
      return std::unexpected(fmt::format("Invalid JSON: nested more than {} levels deep", kMaxJsonDepth));
    return std::unexpected(fmt::format("Invalid JSON: {}", parsed.error().message));
  }
  return std::move(*parsed);
}

TrustElements::ReadingAhead::ReadingAhead(TrustElements& elements) : elements_(elements) {
  // Nothing starts for a file parsed whole, where `texts_` is null.
  if (elements_.texts_ && !elements_.ahead_) elements_.ahead_.emplace(*elements_.texts_);
}

TrustElements::ReadingAhead::~ReadingAhead() {
  if (elements_.ahead_) elements_.ahead_->stop();
}

std::optional<Value> TrustElements::at(std::size_t i) {
  // The index is not checked here, so it must be below size().
  if (!texts_) return parsed_[i];
  if (!ahead_) ahead_.emplace(*texts_);
  return ahead_->take(i);
}

// Without a read-ahead the answer is `none_opened_`, which nothing in this class fills.
const OpenedValues& TrustElements::opened() const { return ahead_ ? ahead_->opened() : none_opened_; }

std::optional<std::string> version_text(Value version) {
  if (!version.is_string()) return std::nullopt;
  return std::string(version.string());
}

}  // namespace brindlemar::backup_import
