#include "services/backup_service/backup_tables.h"

#include <array>

#include <fmt/format.h>

namespace brindlemar {

namespace {

using K = BackupKind;

constexpr BackupColumn kBeneficiaries[] = {
    {"name", K::RequiredText}, {"relationship"}, {"date_of_birth"}, {"address"},
    {"city"},                  {"state"},        {"zip"},           {"email"},
    {"phone"},                 {"percentage", K::OptionalReal},     {"is_primary", K::OptionalInt32},
    {"conditions"},
};
constexpr BackupColumn kTrustees[] = {
    {"name", K::RequiredText}, {"role"},  {"date_of_birth"}, {"address"}, {"city"},         {"state"},
    {"zip"},                   {"email"}, {"phone"},         {"powers"},  {"compensation"}, {"successor_for"},
};
constexpr BackupColumn kGrantors[] = {
    {"name", K::RequiredText}, {"address"}, {"city"}, {"state"}, {"zip"}, {"email"}, {"phone"}, {"conditions"},
};
constexpr BackupColumn kRepresentatives[] = {
    {"name", K::RequiredText}, {"role"}, {"phone"}, {"email"}, {"address"}, {"city"}, {"state"}, {"zip"}, {"authority"},
};
constexpr BackupColumn kTrustProtectors[] = {
    {"name"}, {"role"}, {"phone"}, {"email"}, {"address"}, {"city"}, {"state"}, {"zip"}, {"contact"}, {"powers"},
    {"conditions"},
};
// The address columns came with a later schema version; backups without them import with NULLs.
constexpr BackupColumn kAssets[] = {
    {"name", K::RequiredText},
    {"type", K::RequiredText, {}, "other"},
    {"description"},
    {"value", K::OptionalReal},
    {"account_number"},
    {"institution"},
    {"location"},
    {"allocated_to"},
    {"notes"},
    {"address"},
    {"city"},
    {"state"},
    {"zip"},
};
// The stored path is written as "original_file_path": on import the path is decided anew.
constexpr BackupColumn kDocuments[] = {
    {"name", K::RequiredText, {}, "document"},
    {"type", K::RequiredText, {}, "uploaded"},
    {"file_path", K::OptionalText, "original_file_path"},
    {"file_hash"},
    {"is_notarized", K::OptionalInt32},
    {"notarization_date"},
    {"notarization_doc"},
};
constexpr BackupColumn kMeetingMinutes[] = {
    {"name"},         {"meeting_date", K::RequiredText}, {"meeting_time"},
    {"meeting_type"}, {"location"},                      {"attendees"},
    {"agenda"},       {"discussion"},                    {"decisions"},
    {"votes_for", K::OptionalInt32},                     {"votes_against", K::OptionalInt32},
    {"votes_abstain", K::OptionalInt32},                 {"action_items"},
    {"next_meeting_date"},                               {"conducted_by"},
    {"notes"},
};

BackupTable describe(std::string_view name, std::span<const BackupColumn> columns, bool maps_ids) {
  std::string list = "id, trust_id";
  std::string params = "?1, ?2";
  int n = kBackupLeadingColumns;
  for (const BackupColumn& c : columns) {
    list += fmt::format(", {}", c.column);
    params += fmt::format(", ?{}", ++n);
  }
  list += ", created_at, updated_at";
  params += fmt::format(", ?{}, ?{}", n + 1, n + 2);
  return BackupTable{name, columns, maps_ids, fmt::format("SELECT {} FROM {}", list, name),
                     fmt::format("INSERT INTO {} ({}) VALUES ({})", name, list, params)};
}

}  // namespace

std::span<const BackupTable> backup_tables() {
  // Built on first use, so no other static initialiser can see it unbuilt.
  static const std::array<BackupTable, 8> tables = {
    describe("beneficiaries", kBeneficiaries, true),   describe("trustees", kTrustees, true),
    describe("grantors", kGrantors, true),             describe("representatives", kRepresentatives, true),
    describe("trust_protectors", kTrustProtectors, true), describe("assets", kAssets, true),
    describe("documents", kDocuments, false),          describe("meeting_minutes", kMeetingMinutes, false),
  };
  return tables;
}

}  // namespace brindlemar
