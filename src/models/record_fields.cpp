/*
 * Gives each JSON value kind a phrase with its article, which the tree reader puts after "found"
 * in its error texts.
 */
#include "models/record_fields.h"

namespace brindlemar::record_fields {

std::string_view json_kind_name(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return "a boolean";
    case T::number_integer:
    case T::number_unsigned: return "an integer";
    case T::number_float: return "a float";
    case T::string: return "a string";
    case T::array: return "an array";
    case T::object: return "an object";
    // With no default label, these two leave the switch for the general phrase.
    case T::binary:
    case T::discarded: break;
  }
  return "another kind of value";
}

}  // namespace brindlemar::record_fields
