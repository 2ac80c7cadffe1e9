// A backup file's text as the import reads it: parsed whole, or, where its layout was found
// (backup_file_layout.h), one root member and one trust at a time, so only one trust's values
// are held at once. Either way the import meets the same root members and the same elements of
// "trusts"; a whole text that does not parse answers the text the import reports.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encryption/passphrase.h"
#include "models/json_document.h"
#include "services/backup_service/import_row_values.h"
#include "services/backup_service/trust_read_ahead.h"

namespace brindlemar::backup_import {

// The parse of a whole backup file, for a text without a layout of its own; its refusals are the
// texts the import answers with.
std::expected<JsonDocument, std::string> parse_backup_text(const std::string& bytes);

// The elements of a backup's "trusts": those of the whole parsed file, or each parsed from its
// text a few ahead of the import (trust_read_ahead.h), so only a few are held at a time. A text
// that does not parse gives no element: the caller then reads the file whole, whose parse says
// what is wrong with it.
class TrustElements {
 public:
  explicit TrustElements(std::vector<Value> parsed) : parsed_(std::move(parsed)) {}
  explicit TrustElements(const std::vector<std::string_view>& texts) : texts_(&texts) {}

  std::size_t size() const { return texts_ ? texts_->size() : parsed_.size(); }

  // Parsing the texts ahead, from when it is made until it goes: made once, on the import's
  // thread while it holds the database, before the first element is asked for, and gone before
  // the import lets the database go. No element is asked for after.
  class ReadingAhead {
   public:
    explicit ReadingAhead(TrustElements& elements);
    ReadingAhead(const ReadingAhead&) = delete;
    ReadingAhead& operator=(const ReadingAhead&) = delete;
    ReadingAhead(ReadingAhead&&) = delete;
    ReadingAhead& operator=(ReadingAhead&&) = delete;
    ~ReadingAhead();

   private:
    TrustElements& elements_;
  };
  [[nodiscard]] ReadingAhead read_ahead() { return ReadingAhead(*this); }

  // The element at `i`, asked for in order from 0; readable until the next call.
  std::optional<Value> at(std::size_t i);
  // The personal values of the element asked for last that the loaded key was found to read.
  const OpenedValues& opened() const;

 private:
  std::vector<Value> parsed_;
  const std::vector<std::string_view>* texts_ = nullptr;
  std::optional<TrustReadAhead> ahead_;
  OpenedValues none_opened_;
};

// What a piece of a laid-out file that does not parse makes of a step: the file is read whole.
struct ReadWhole {};

// The root members the import reads, whichever way the file was read.
struct BackupRoot {
  std::optional<std::string> version;     // "backup_version", when it is a string
  std::optional<FieldKeyForm> field_key;  // the key form the file records, if any
};

// A "backup_version" member's text, when it is a string.
std::optional<std::string> version_text(Value version);

}  // namespace brindlemar::backup_import
