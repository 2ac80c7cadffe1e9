#include "services/backup_service/trust_read_ahead.h"

#include <exception>
#include <functional>
#include <utility>

#include "encryption/encryption_state.h"
#include "models/json_parse.h"
#include "platform/stack_wipe.h"
#include "services/backup_service/backup_tables.h"

namespace brindlemar::backup_import {

namespace {

// The import's own thread inserts; two workers keep ahead of it even when every value is
// opened, and on two cores one does.
std::size_t worker_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min<std::size_t>(2, cores - 1);
}

// A worker claims up to this many trusts at a time, and the import wakes a waiting worker only
// when as many have been let go (or when it needs the next one): a wake for each trust would cost
// the import more than the parse it saves.
constexpr std::size_t kTrustsPerClaim = 16;
// Trusts parsed ahead at most, for each worker, and text parsed ahead at most in all: a file of
// large trusts is held only a few megabytes ahead of the import, one trust at least.
constexpr std::size_t kClaimsAheadPerWorker = 2;
constexpr std::size_t kTextAheadBytes = std::size_t{16} << 20;
// A parser keeps buffers of about fourteen times the largest text it has read. A place's parser
// that read a trust larger than this is replaced once the trust is let go, so the places keep
// buffers of a few megabytes in all between them, whatever the trusts.
constexpr std::size_t kLargeTrustBytes = std::size_t{64} << 10;

}  // namespace

TrustReadAhead::TrustReadAhead(const std::vector<std::string_view>& texts) : texts_(texts) {
  for (const BackupTable& table : backup_tables()) row_slots_.emplace_back(table);
  text_before_.reserve(texts.size() + 1);
  text_before_.push_back(0);
  for (const std::string_view text : texts) text_before_.push_back(text_before_.back() + text.size());
  const std::size_t workers = texts.size() > 1 && has_encryption_key() ? worker_count() : 0;
  slots_ = std::vector<Slot>(std::max<std::size_t>(1, workers * kClaimsAheadPerWorker * kTrustsPerClaim));
  start_workers(workers);
  if (workers_.empty()) slots_.resize(1);  // take() parses each trust in the one place
}

void TrustReadAhead::start_workers(std::size_t count) {
  try {
    workers_.reserve(count);  // no thread is moved, or left unjoined, by a growing vector
    for (std::size_t w = 0; w < count; ++w)
      workers_.emplace_back([this, cipher = FieldCipher::loaded()]() mutable { work(std::move(cipher)); });
  } catch (const std::exception&) {
    // A thread that could not be started (no resources, no memory for it) leaves the parsing to
    // those that were, or to take().
    return;
  }
}

void TrustReadAhead::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

TrustReadAhead::~TrustReadAhead() { stop(); }

void TrustReadAhead::parse(Slot& slot, std::size_t i, std::optional<FieldCipher>& cipher) const {
  slot.document.reset();
  slot.opened.at_.clear();
  // Root object and "trusts" array around it; the file's text is padded for the fast parser.
  auto parsed = slot.reader.parse(texts_[i], true, kMaxJsonDepth, 2);
  if (!parsed) return;
  slot.document.emplace(std::move(*parsed));
  if (!cipher) return;
  // Every value of a personal member of an entity row, as the import reads the rows; a key given
  // twice has both values opened, of which the import asks for the last.
  const Value entities = slot.document->root().member("entities");
  const auto tables = backup_tables();
  StoredField field;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const Value rows = entities.member(tables[t].name);
    if (!rows.is_array()) continue;
    const RowSlots& row_slots = row_slots_[t];
    for (const Value row : rows.children()) {
      std::size_t expected = 0;
      row.for_each_member([&](std::string_view key, Value value) {
        const std::size_t column = row_slots.slot_of(key, expected);
        if (column >= row_slots.personal.size() || !row_slots.personal[column] || !value.is_string()) return;
        const std::string_view text = value.string();
        if (!text.empty() && field.decode(text) && cipher->reads(field)) slot.opened.at_.push_back(text.data());
      });
    }
  }
  std::sort(slot.opened.at_.begin(), slot.opened.at_.end(), std::less<>());
}

std::size_t TrustReadAhead::claimable_end() const {
  std::size_t end = next_;
  while (end < size() && end < next_ + kTrustsPerClaim && end < free_below_ + slots_.size() &&
         (end == free_below_ || text_before_[end + 1] - text_before_[free_below_] <= kTextAheadBytes))
    ++end;
  return end;
}

void TrustReadAhead::work(std::optional<FieldCipher> cipher) {
  // The values this thread opened stay in its stack, which the C library keeps for the next
  // thread once this one ends.
  struct WipeStackOnExit {
    WipeStackOnExit() = default;
    WipeStackOnExit(const WipeStackOnExit&) = delete;
    WipeStackOnExit& operator=(const WipeStackOnExit&) = delete;
    ~WipeStackOnExit() { wipe_unused_stack(); }
  } wipe_stack;
  for (;;) {
    std::size_t first = 0, end = 0;
    {
      std::unique_lock lock(mutex_);
      ++waiting_;
      released_.wait(lock, [&] { return stopping_ || next_ >= size() || claimable_end() > next_; });
      --waiting_;
      if (stopping_ || next_ >= size()) return;
      first = next_;
      end = next_ = claimable_end();
    }
    for (std::size_t i = first; i < end; ++i) {
      Slot& slot = slots_[i % slots_.size()];
      try {
        parse(slot, i, cipher);
      } catch (const std::exception&) {
        // Out of memory: what was found is dropped, and the import opens the values itself. A
        // document that could not be made reads as a text that does not parse, and the file is
        // then read whole, which reports the failure.
        slot.opened.at_.clear();
      }
      {
        std::lock_guard lock(mutex_);
        slot.index = i;
        slot.ready = true;
        if (stopping_) return;
      }
      parsed_.notify_one();  // only the import waits for a parse; no call is made when it does not
    }
  }
}

void TrustReadAhead::release_taken() {
  if (!taken_) return;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[*taken_ % slots_.size()];
    slot.ready = false;
    slot.document.reset();
    if (slots_.size() > 1 && texts_[*taken_].size() > kLargeTrustBytes) slot.reader = JsonDocumentReader();
    free_below_ = *taken_ + 1;
    wake = waiting_ > 0 && (free_below_ % kTrustsPerClaim == 0 || free_below_ == next_);
  }
  if (wake) released_.notify_all();
}

std::optional<Value> TrustReadAhead::take(std::size_t i) {
  release_taken();
  taken_ = i;
  Slot& slot = slots_[i % slots_.size()];
  if (workers_.empty()) {
    std::optional<FieldCipher> none;
    parse(slot, i, none);
  } else {
    std::unique_lock lock(mutex_);
    parsed_.wait(lock, [&] { return slot.ready && slot.index == i; });
  }
  if (!slot.document) return std::nullopt;
  return slot.document->root();
}

const OpenedValues& TrustReadAhead::opened() const { return slots_[taken_.value_or(0) % slots_.size()].opened; }

}  // namespace brindlemar::backup_import
