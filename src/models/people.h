// The party records of a trust, each one row of its table: Trustee, Representative,
// Beneficiary, TrustProtector, Grantor, and GrantorVersion (a numbered snapshot of a grantor).
// All six have a text form, a value tree and a reader; the value tree and reader exist for the
// decryption of listed records. Personal fields are carried exactly as the builder left them
// (stored, possibly encrypted, text or the decrypted value); these records never encrypt.
// An empty text is a value, written "" and read back as "", never as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/record_fields.h"

namespace brindlemar {

// The required texts are plain strings and the rest are optional, so a missing role can be told
// from an empty one, while a missing name cannot.
struct Trustee {
  static constexpr std::string_view kRecordName = "Trustee";

  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> role;  // "primary", "co_trustee", "successor" as the page offers them
  std::optional<std::string> date_of_birth;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> powers;
  std::optional<std::string> compensation;
  std::optional<std::string> successor_for;  // id of the trustee succeeded; not checked
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  // Hands each field's JSON name and a reference to it to the visitor v, in this order. Self may
  // be const or not, so one list can serve visitors that read the record and visitors that fill
  // it. A new member needs a line here as well: without it operator== would compare the member,
  // but no visitor would see it.
  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("role", self.role);
    v("date_of_birth", self.date_of_birth);
    v("address", self.address);
    v("city", self.city);
    v("state", self.state);
    v("zip", self.zip);
    v("email", self.email);
    v("phone", self.phone);
    v("powers", self.powers);
    v("compensation", self.compensation);
    v("successor_for", self.successor_for);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  // Compares every member, timestamps included, so two copies that differ only in updated_at are
  // unequal. An absent optional also differs from one holding an empty text.
  bool operator==(const Trustee&) const = default;
};

// Contact fields stand in a different order than a trustee's (phone, email first).
struct Representative {
  // The name the record carries for code that handles records generically; it is a static
  // constant, so it takes no part in comparison or in fields.
  static constexpr std::string_view kRecordName = "Representative";

  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> role;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> authority;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  // The visiting order follows the members above, with phone and email ahead of the address. A
  // visitor that depends on order therefore sees a different sequence than for a Trustee, even
  // where the names are the same.
  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("role", self.role);
    v("phone", self.phone);
    v("email", self.email);
    v("address", self.address);
    v("city", self.city);
    v("state", self.state);
    v("zip", self.zip);
    v("authority", self.authority);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  bool operator==(const Representative&) const = default;
};

// The one party record with members that are not text: a number and a flag, both optional. A
// visitor passed to fields must therefore accept std::optional<double> and std::optional<bool>
// besides the string types.
struct Beneficiary {
  static constexpr std::string_view kRecordName = "Beneficiary";

  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> relationship;
  std::optional<std::string> date_of_birth;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  // Absent means no share is stated, which is not the same as a share of 0. Nothing in the record
  // relates it to the shares of other beneficiaries.
  std::optional<double> percentage;  // share in percent, unbounded
  // Check that it holds a value before reading it: value_or(false) would turn "not stated" into
  // "contingent".
  std::optional<bool> is_primary;    // false: contingent; absent: not stated
  std::optional<std::string> conditions;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("relationship", self.relationship);
    v("date_of_birth", self.date_of_birth);
    v("address", self.address);
    v("city", self.city);
    v("state", self.state);
    v("zip", self.zip);
    v("email", self.email);
    v("phone", self.phone);
    v("percentage", self.percentage);
    v("is_primary", self.is_primary);
    v("conditions", self.conditions);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  // The share is compared as an exact double, so 33.3 and 33.33 differ, and a record holding NaN
  // is not even equal to itself.
  bool operator==(const Beneficiary&) const = default;
};

// Only id and trust_id are required; the name is optional here.
struct TrustProtector {
  static constexpr std::string_view kRecordName = "TrustProtector";

  std::string id;
  std::string trust_id;
  // Optional, unlike the name of a trustee, representative, beneficiary or grantor, so code shared
  // between the records cannot assume a plain string here.
  std::optional<std::string> name;
  std::optional<std::string> role;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  // A free field of its own beside phone and email; nothing here derives one from another.
  std::optional<std::string> contact;
  std::optional<std::string> powers;
  std::optional<std::string> conditions;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  // The names passed to v must stay unique within a record, because they become the keys of one
  // JSON object.
  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("role", self.role);
    v("phone", self.phone);
    v("email", self.email);
    v("address", self.address);
    v("city", self.city);
    v("state", self.state);
    v("zip", self.zip);
    v("contact", self.contact);
    v("powers", self.powers);
    v("conditions", self.conditions);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  bool operator==(const TrustProtector&) const = default;
};

// The current state of a grantor. GrantorVersion repeats the fields from name to conditions in the
// same order, so a personal field added here has to be added there too if snapshots are to keep
// it.
struct Grantor {
  static constexpr std::string_view kRecordName = "Grantor";

  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> conditions;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("address", self.address);
    v("city", self.city);
    v("state", self.state);
    v("zip", self.zip);
    v("email", self.email);
    v("phone", self.phone);
    v("conditions", self.conditions);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  bool operator==(const Grantor&) const = default;
};

// A snapshot: no updated_at, the name optional, created_at required.
struct GrantorVersion {
  // Differs from the name of Grantor, so the two stay distinct although most of their fields
  // match.
  static constexpr std::string_view kRecordName = "GrantorVersion";

  std::string id;
  // Names the grantor the snapshot was taken of. There is no trust_id here; the trust is found
  // through that grantor.
  std::string grantor_id;
  // Stays 0 until the builder sets it, a number below that of any first snapshot.
  std::int32_t version = 0;  // 1 for a grantor's first snapshot
  std::optional<std::string> name;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> conditions;
  // A plain string, so a snapshot without a time could only show as an empty text, not as absent.
  std::string created_at;

  // The version goes to v as a std::int32_t, the only integer field among the party records.
  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("grantor_id", self.grantor_id);
    v("version", self.version);
    v("name", self.name);
    v("address", self.address);
    v("city", self.city);
    v("state", self.state);
    v("zip", self.zip);
    v("email", self.email);
    v("phone", self.phone);
    v("conditions", self.conditions);
    v("created_at", self.created_at);
  }

  bool operator==(const GrantorVersion&) const = default;
};

// These specializations switch the reader flag on for each of the six records. They must stay
// ahead of any code that uses the flag for the type, because specializing a template after it has
// been instantiated for that type is ill-formed. A new record type needs its own line.
template <>
inline constexpr bool kHasReader<Trustee> = true;
template <>
inline constexpr bool kHasReader<Representative> = true;
template <>
inline constexpr bool kHasReader<Beneficiary> = true;
template <>
inline constexpr bool kHasReader<TrustProtector> = true;
template <>
inline constexpr bool kHasReader<Grantor> = true;
template <>
inline constexpr bool kHasReader<GrantorVersion> = true;

// The argument type alone picks the overload, so generic code can print any party record with the
// same call.
void to_json_text(std::string& out, const Trustee& trustee);
void to_json_text(std::string& out, const Representative& representative);
void to_json_text(std::string& out, const Beneficiary& beneficiary);
void to_json_text(std::string& out, const TrustProtector& protector);
void to_json_text(std::string& out, const Grantor& grantor);
void to_json_text(std::string& out, const GrantorVersion& version);

// The tree form lets single fields be changed before printing. Its objects keep their keys sorted,
// so write_json_value prints a trustee's address before its id, whatever the order in fields.
nlohmann::json to_json_value(const Trustee& trustee);
nlohmann::json to_json_value(const Representative& representative);
nlohmann::json to_json_value(const Beneficiary& beneficiary);
nlohmann::json to_json_value(const TrustProtector& protector);
nlohmann::json to_json_value(const Grantor& grantor);
nlohmann::json to_json_value(const GrantorVersion& version);

}  // namespace brindlemar
