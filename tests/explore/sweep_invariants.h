// The invariants every fault sweep holds, each a named check that reports through GoogleTest's
// expectations with the run it was given in the message:
//   database_is_whole       the file passes integrity_check and its foreign keys hold;
//   state_is_before_or_after the rows, the personal values read back and the stored key form are
//                            the whole state before a request of the operation or the whole
//                            state after it (an operation of several requests stops at its first
//                            error reply);
//   document_files_exist    every document row's file is there;
//   no_stray_files          no temporary file, pending record or hot journal is left after the
//                            start, and a documents folder holds only files a row or a backup on
//                            disk names;
//   target_is_old_or_new    a file the operation writes is the old one (or absent) or a whole new one;
//   backup_has_its_files    a backup on disk has every document file it names, with its bytes;
//   reply_tells_the_truth   an error reply leaves the state before, a success reply the state
//                            after; every folder that gained, lost or renamed an entry, and every
//                            file the operation wrote that has a name, was flushed before a success
//                            reply, unless the reply says the disk did not confirm it (only a
//                            failed folder flush may make it say so); no file ever takes a name
//                            with its data unflushed;
//   same_process_as_before  after an error reply, the same process still answers its lock state
//                            and reads back the state as before the request (its key unchanged).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "explore/fault_sweep.h"
#include "support/host_process.h"

namespace brindlemar::test {

// What the state compares of a trust's terms. A party change rebuilds them inside its own
// transaction, but a rebuild that fails is outlived by the change: where a fault can fail it, the
// terms are left out.
enum class Terms { Compared, LeftOut };

// The state the comparisons look at, as text: every table's rows with ids, times and sealed
// values blanked (they differ from run to run), then the trusts and their entities as an unlocked
// host reads them back, blanked the same way.
std::string read_state(testing::HostProcess& host, const std::filesystem::path& db_path, Terms terms);

// The text with UUIDs, timestamps and sealed (base64) values replaced by placeholders.
std::string blanked(std::string text);

void database_is_whole(const SweepRun& run, const std::filesystem::path& db_path);

// `states[k]`: the state once the first k requests of the operation have been answered, as the
// run without a fault leaves it (states_after_each_request).
void state_is_before_or_after(const SweepRun& run, const std::string& state, const std::vector<std::string>& states);

void document_files_exist(const SweepRun& run, const std::filesystem::path& db_path);

// `documents_folders`: the backups' documents folders whose files must each be named by a document
// row or by one of `backups` (the backup files there may be).
// `existing`: files that were there before the operation (a replaced backup's documents stay).
void no_stray_files(const SweepRun& run, const std::filesystem::path& data_dir,
                    const std::vector<std::filesystem::path>& documents_folders,
                    const std::vector<std::filesystem::path>& backups, const std::filesystem::path& db_path,
                    const std::vector<std::filesystem::path>& existing = {});

// `old_bytes`: the file before (nothing when there was none); `is_whole`: whether bytes are a whole
// file of the kind written.
void target_is_old_or_new(const SweepRun& run, const std::filesystem::path& target,
                          const std::optional<std::string>& old_bytes,
                          const std::function<bool(const std::string&)>& is_whole);

// Every document a full backup file names has its file in the documents folder beside it with the
// bytes of `sources` (by the document's original path) where given, else of its original path.
void backup_has_its_files(const SweepRun& run, const std::filesystem::path& backup,
                          const std::map<std::string, std::string>& sources = {});

// The warning a success reply carries where the disk did not confirm its change, if any.
std::optional<std::string> reply_warning(const nlohmann::json& reply);

// `bookkeeping`: folders whose entries only the program's own clean-up reads (the pending-write
// records), which a success reply need not have flushed.
// `known`: folders to name in a message instead of their device and inode numbers; the files in
// them (and in their "documents" folders) are the ones whose data must be flushed.
void reply_tells_the_truth(const SweepRun& run, const std::string& state, const std::vector<std::string>& states,
                           const std::vector<std::filesystem::path>& bookkeeping,
                           const std::vector<std::filesystem::path>& known = {});

// `state`: what the same process reads after its error reply; `states` as above.
void same_process_as_before(const SweepRun& run, const nlohmann::json& lock_state, const std::string& state,
                            const std::vector<std::string>& states);

// Whole files of the kinds the exports write.
bool whole_json(const std::string& bytes);
bool whole_pdf(const std::string& bytes);
bool whole_docx(const std::string& bytes);

}  // namespace brindlemar::test
