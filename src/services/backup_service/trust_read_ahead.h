// The trusts of a laid-out backup, taken in order by the import on its own thread. Where a data
// key is loaded, worker threads parse them ahead of the import and open each trust's personal
// values with a cipher of their own under that key, so the import's thread learns which values
// the loaded key reads without opening them itself: most values of a backup made in the same
// folder are such, and opening them costs more than inserting them. The opened plain text stays
// in the worker's buffer, wiped after each value.
//
// A trust's document and what was found of its values stay readable until the next trust is
// taken. A few trusts are parsed ahead, never the whole file. Without a loaded key, on one core,
// or when no thread could be started, each trust is parsed when it is taken and nothing is
// opened ahead: a parse alone costs the import's thread less than taking it from another thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "encryption/field_encryption.h"
#include "models/json_document.h"
#include "services/backup_service/import_row_values.h"

namespace brindlemar::backup_import {

// The personal values of one trust that the loaded key was found to read, by where their text
// lies in the trust's document; a value not listed may still be read by it.
class OpenedValues {
 public:
  bool contains(std::string_view value) const {
    return !value.empty() && std::binary_search(at_.begin(), at_.end(), value.data(), std::less<>());
  }

 private:
  friend class TrustReadAhead;
  std::vector<const char*> at_;
};

class TrustReadAhead {
 public:
  // `texts`: the trusts' texts, each followed by the fast parser's padding; they outlive this.
  // Made on the import's thread while it holds the database, so the loaded key cannot change.
  explicit TrustReadAhead(const std::vector<std::string_view>& texts);
  ~TrustReadAhead();
  // Stops the workers, each after the trust it is parsing, and waits for them; nothing is taken
  // after. Called before the import lets the database go, so no worker holds the loaded key
  // beyond the import's hold on it.
  void stop();
  TrustReadAhead(const TrustReadAhead&) = delete;
  TrustReadAhead& operator=(const TrustReadAhead&) = delete;

  std::size_t size() const { return texts_.size(); }

  // The trust at `i`, which follows the one taken last; absent when its text does not parse.
  std::optional<Value> take(std::size_t i);
  // The values of the trust taken last that the loaded key reads.
  const OpenedValues& opened() const;

 private:
  struct Slot {
    std::size_t index = 0;
    bool ready = false;
    JsonDocumentReader reader;
    std::optional<JsonDocument> document;
    OpenedValues opened;
  };

  // The end of the trusts a worker may claim from `next_` now: within the places and the text
  // allowed ahead of the import. Called under the mutex.
  std::size_t claimable_end() const;
  void start_workers(std::size_t count);
  void work(std::optional<FieldCipher> cipher);
  void parse(Slot& slot, std::size_t i, std::optional<FieldCipher>& cipher) const;
  void release_taken();

  const std::vector<std::string_view>& texts_;
  std::vector<std::size_t> text_before_;  // the bytes of the texts before each, and of all
  std::vector<RowSlots> row_slots_;       // by table, as backup_tables()
  std::vector<Slot> slots_;               // trust i in slots_[i % size]
  std::optional<std::size_t> taken_;
  std::mutex mutex_;
  std::condition_variable parsed_;    // a slot became ready
  std::condition_variable released_;  // a slot became free, or the workers are to stop
  std::size_t next_ = 0;              // the next trust a worker parses
  std::size_t free_below_ = 0;        // every trust before this one has been taken and let go
  std::size_t waiting_ = 0;           // workers waiting for places to be let go
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace brindlemar::backup_import
