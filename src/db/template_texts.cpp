/*
 * Holds the wording of the built-in trust clauses as a compile-time table and gives read-only
 * access to it, either as a whole in seeding order or one entry at a time by id. Both ways lead to
 * the same static entries, so no text is copied and there is no state to set up first. The
 * double-brace markers and square-bracket blanks in the texts are plain characters here: nothing
 * in this code fills them in, and they reach the database as written. Only the governing-law entry
 * sets state variations, as a JSON object keyed by two-letter state codes.
 */
#include "db/template_texts.h"

namespace brindlemar {

namespace {

// The built-in catalogue in seeding order; the seed inserts the rows in this order, so their
// rowids follow it. Every text is one paragraph, stored exactly as written here.
constexpr BuiltinTemplate
    kBuiltinTemplates[] =
        {
            {
                .id = "trust_declaration",
                .name = "Trust Declaration",
                .description = "Names the trust and identifies it as revocable or irrevocable",
                .type = "living",
                .default_terms =
                    R"tt(THIS TRUST AGREEMENT (the "Trust") is made and entered into as of {{EFFECTIVE_DATE}} by and between {{GRANTOR_NAME}} (the "Grantor") and the Trustee named herein. This Trust shall be known as the {{TRUST_NAME}}.)tt",
                .required_fields = "trust_name,grantor_name,effective_date",
                .trust_type = "all",
                .category = "core",
            },
            {
                .id = "grantor_identification",
                .name = "Grantor Identification",
                .description = "Identifies the grantor with full details",
                .type = "living",
                .default_terms =
                    R"tt(The Grantor, {{GRANTOR_NAME}}, whose address is {{GRANTOR_ADDRESS}}, {{GRANTOR_CITY}}, {{GRANTOR_STATE}} {{GRANTOR_ZIP}}, hereby declares that the Grantor has transferred, and hereby transfers, to the Trustee the property described in Schedule A to be held in trust for the purposes set forth herein.)tt",
                .required_fields = "grantor_name,grantor_address,grantor_city,grantor_state,grantor_zip",
                .trust_type = "all",
                .category = "core",
            },
            {
                .id = "trust_effective_date",
                .name = "Effective Date",
                .description = "Specifies when the trust becomes effective",
                .type = "living",
                .default_terms =
                    R"tt(This Trust shall become effective on {{EFFECTIVE_DATE}}. The Trust was established on {{ESTABLISHED_DATE}}. If no effective date is specified, the Trust shall be effective upon execution.)tt",
                .required_fields = "effective_date,established_date",
                .trust_type = "all",
                .category = "core",
            },
            {
                .id = "revocability_statement",
                .name = "Revocability Statement",
                .description = "States that the trust is revocable",
                .type = "living",
                .default_terms =
                    R"tt(This Trust shall be revocable by the Grantor. The Grantor reserves the right to amend, modify, or revoke this Trust at any time during the Grantor's lifetime by written instrument delivered to the Trustee. Upon the death of the Grantor, this Trust shall become irrevocable.)tt",
                .required_fields = "",
                .trust_type = "living,revocable",
                .category = "core",
            },
            {
                .id = "irrevocability_statement",
                .name = "Irrevocability Statement",
                .description = "States that the trust is irrevocable",
                .type = "living",
                .default_terms =
                    R"tt(This Trust shall be irrevocable. The Grantor expressly intends that this Trust shall not be amended, modified, or revoked by the Grantor or any other person. The Grantor does not retain any power to amend, modify, or terminate this Trust.)tt",
                .required_fields = "",
                .trust_type = "irrevocable,testamentary,charitable,special_needs,asset_protection,custom",
                .category = "core",
            },
            {
                .id = "trustee_appointment",
                .name = "Trustee Appointment",
                .description = "Names the initial trustee",
                .type = "living",
                .default_terms =
                    R"tt({{TRUSTEE_NAME}}, whose address is {{TRUSTEE_ADDRESS}}, {{TRUSTEE_CITY}}, {{TRUSTEE_STATE}} {{TRUSTEE_ZIP}}, is hereby appointed as Trustee of this Trust. The Trustee accepts the duties and responsibilities of Trustee hereunder and agrees to administer this Trust in accordance with its terms.)tt",
                .required_fields = "trustee_name,trustee_address,trustee_city,trustee_state,trustee_zip",
                .trust_type = "all",
                .category = "trustee",
            },
            {
                .id = "successor_trustee",
                .name = "Successor Trustee",
                .description = "Names successor trustee when primary cannot serve",
                .type = "living",
                .default_terms =
                    R"tt(If the Trustee is unable or unwilling to serve, {{SUCCESSOR_TRUSTEE_NAME}} shall serve as Successor Trustee. If the Successor Trustee is unable or unwilling to serve, the Beneficiaries may appoint a successor Trustee in accordance with the laws of the State of {{GOVERNING_STATE}}. The successor Trustee shall have all the powers and duties of the original Trustee.)tt",
                .required_fields = "successor_trustee_name",
                .trust_type = "all",
                .category = "trustee",
            },
            {
                .id = "trustee_powers",
                .name = "Trustee Powers",
                .description = "Enumerates powers granted to trustee",
                .type = "living",
                .default_terms =
                    R"tt(The Trustee shall have all powers granted by law and shall have the following specific powers, without limitation: (a) to retain and invest trust property in any form of investment; (b) to sell, exchange, lease, or otherwise dispose of any trust property; (c) to borrow money and encumber trust property; (d) to make distributions to beneficiaries; (e) to compromise or settle claims; (f) to employ attorneys, accountants, and other professionals; (g) to make tax elections and file tax returns.)tt",
                .required_fields = "",
                .trust_type = "all",
                .category = "trustee",
            },
            {
                .id = "trustee_compensation",
                .name = "Trustee Compensation",
                .description = "Specifies trustee compensation",
                .type = "living",
                .default_terms =
                    R"tt(The Trustee shall be entitled to reasonable compensation for services rendered in administering this Trust. Compensation shall be consistent with the prevailing rates for professional trustees in {{GOVERNING_STATE}}. The Trustee may also be reimbursed for reasonable expenses incurred in the administration of the Trust.)tt",
                .required_fields = "",
                .trust_type = "all",
                .category = "trustee",
            },
            {
                .id = "trustee_bond",
                .name = "Trustee Bond",
                .description = "Specifies bond requirements",
                .type = "living",
                .default_terms =
                    R"tt(The Trustee shall not be required to post bond or other security in any jurisdiction, unless required by applicable law. Any successor Trustee shall also be exempt from posting bond unless specifically required by a court of competent jurisdiction.)tt",
                .required_fields = "",
                .trust_type = "all",
                .category = "trustee",
            },
            {
                .id = "beneficiary_designation",
                .name = "Beneficiary Designation",
                .description = "Names primary beneficiaries",
                .type = "living",
                .default_terms = R"tt({{BENEFICIARY_DETAILS}})tt",
                .required_fields = "beneficiary_name,beneficiary_relationship,beneficiary_percentage",
                .trust_type = "all",
                .category = "beneficiary",
            },
            {
                .id = "contingent_beneficiary",
                .name = "Contingent Beneficiary",
                .description = "Names contingent beneficiaries if primary fails",
                .type = "living",
                .default_terms =
                    R"tt(If any primary beneficiary fails to survive the Grantor by thirty (30) days, or if any primary beneficiary disclaims their interest, the distribution shall be made to the contingent beneficiaries as follows: {{BENEFICIARY_LIST}}. If no contingent beneficiaries are named or none survive, the distribution shall be made to the Grantor's estate.)tt",
                .required_fields = "beneficiary_list",
                .trust_type = "all",
                .category = "beneficiary",
            },
            {
                .id = "distribution_standard",
                .name = "Distribution Standard",
                .description = "Specifies standard for distributions (HEMS)",
                .type = "living",
                .default_terms =
                    R"tt(The Trustee shall pay to or apply for the benefit of each beneficiary so much of the net income and principal as the Trustee, in the Trustee's sole discretion, deems necessary for the beneficiary's {{DISTRIBUTION_STANDARD}}. Any income not distributed shall be accumulated and added to principal.)tt",
                .required_fields = "distribution_standard",
                .trust_type = "all",
                .category = "distribution",
            },
            {
                .id = "trust_termination",
                .name = "Trust Termination",
                .description = "Specifies when and how trust terminates",
                .type = "living",
                .default_terms =
                    R"tt(This Trust shall terminate upon the earliest of: (a) the death of the last surviving beneficiary; (b) the accomplishment of all purposes of the Trust; or (c) the expiration of any applicable rule against perpetuities period. Upon termination, the remaining trust property shall be distributed as follows: {{REMAINDER_DISTRIBUTION}}. Any property not effectively distributed shall be transferred to the Beneficiaries' estates.)tt",
                .required_fields = "remainder_distribution",
                .trust_type = "all",
                .category = "distribution",
            },
            {
                .id = "governing_law",
                .name = "Governing Law",
                .description = "Specifies which state law governs",
                .type = "living",
                .default_terms =
                    R"tt(This Trust shall be governed by and construed in accordance with the laws of the State of {{GOVERNING_STATE}}. The Trustee's principal place of administration shall be {{GOVERNING_STATE}}. All questions regarding the validity of this Trust and the interpretation of its provisions shall be determined by the laws of {{GOVERNING_STATE}}.)tt",
                .required_fields = "governing_state",
                .trust_type = "all",
                .category = "administrative",
                .state_variations =
                    R"tt({"CA": "This Trust shall be governed by and construed in accordance with the laws of the State of California, including the California Trust Law (California Probate Code Division 9) and the California Uniform Trust Code.", "TX": "This Trust shall be governed by and construed in accordance with the laws of the State of Texas, including the Texas Trust Code (Chapter 114 of the Texas Property Code).", "FL": "This Trust shall be governed by and construed in accordance with the laws of the State of Florida, including the Florida Trust Code (Chapter 736 of the Florida Statutes).", "NY": "This Trust shall be governed by and construed in accordance with the laws of the State of New York, including the New York Estates, Powers and Trusts Law.", "NV": "This Trust shall be governed by and construed in accordance with the laws of the State of Nevada, including the Nevada Trust Code (NRS Chapter 163).", "AZ": "This Trust shall be governed by and construed in accordance with the laws of the State of Arizona, including the Arizona Trust Code (Title 14, Chapter 11)."})tt",
            },
            {
                .id = "spendthrift_clause",
                .name = "Spendthrift Clause",
                .description = "Protects beneficiary interests from creditors",
                .type = "living",
                .default_terms =
                    R"tt(No beneficiary shall have the power to anticipate, sell, assign, pledge, encumber, or otherwise dispose of any interest in the principal or income of any trust created hereunder. The interest of any beneficiary shall not be liable for or subject to the debts, contracts, obligations, liabilities, or torts of such beneficiary, {{SPENDTHRIFT_EXCEPTIONS}}. This provision shall not limit the Trustee's authority to make distributions as provided herein.)tt",
                .required_fields = "spendthrift_exceptions",
                .trust_type = "special,asset_protection",
                .category = "special",
            },
            {
                .id = "asset_assignment_real_estate",
                .name = "Asset Assignment - Real Estate",
                .description = "Wording for transferring real property to trust",
                .type = "living",
                .default_terms =
                    R"tt({{GRANTOR_NAME}} hereby transfers and conveys to {{TRUSTEE_NAME}}, as Trustee of the {{TRUST_NAME}}, the following real property: [Property Address]. This transfer is made pursuant to the terms of the {{TRUST_NAME}} dated {{EFFECTIVE_DATE}}.)tt",
                .required_fields = "grantor_name,trustee_name,trust_name",
                .trust_type = "all",
                .category = "administrative",
            },
            {
                .id = "asset_assignment_bank_account",
                .name = "Asset Assignment - Bank Account",
                .description = "Wording for retitling bank accounts",
                .type = "living",
                .default_terms =
                    R"tt({{GRANTOR_NAME}} hereby retitles the following bank account(s) to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}: [Account Number] at [Institution]. This retitling is effective as of {{EFFECTIVE_DATE}}.)tt",
                .required_fields = "grantor_name,trustee_name,trust_name",
                .trust_type = "all",
                .category = "administrative",
            },
            {
                .id = "asset_assignment_investment",
                .name = "Asset Assignment - Investment Account",
                .description = "Wording for retitling investment accounts",
                .type = "living",
                .default_terms =
                    R"tt({{GRANTOR_NAME}} hereby transfers and retitles the following investment account(s) to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}: [Account Number] at [Broker]. All securities and funds held therein are now held in trust pursuant to the {{TRUST_NAME}}.)tt",
                .required_fields = "grantor_name,trustee_name,trust_name",
                .trust_type = "all",
                .category = "administrative",
            },
            {
                .id = "asset_assignment_vehicle",
                .name = "Asset Assignment - Vehicle",
                .description = "Wording for retitling vehicles",
                .type = "living",
                .default_terms =
                    R"tt({{GRANTOR_NAME}} hereby transfers and assigns to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}, all right, title, and interest in the following vehicle: [Year] [Make] [Model] with VIN [VIN]. This transfer is effective as of {{EFFECTIVE_DATE}}.)tt",
                .required_fields = "grantor_name,trustee_name,trust_name",
                .trust_type = "all",
                .category = "administrative",
            },
            {
                .id = "asset_assignment_personal_property",
                .name = "Asset Assignment - Personal Property",
                .description = "Wording for retitling personal property",
                .type = "living",
                .default_terms =
                    R"tt({{GRANTOR_NAME}} hereby transfers and assigns to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}, all right, title, and interest in the personal property described in Schedule A attached hereto. This transfer is effective as of {{EFFECTIVE_DATE}}.)tt",
                .required_fields = "grantor_name,trustee_name,trust_name",
                .trust_type = "all",
                .category = "administrative",
            },
            {
                .id = "asset_assignment_business",
                .name = "Asset Assignment - Business Interest",
                .description = "Wording for transferring business interests",
                .type = "living",
                .default_terms =
                    R"tt({{GRANTOR_NAME}} hereby assigns and transfers to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}, all right, title, and interest in the following business interest: [Business Name] ([Ownership %]). This transfer is effective as of {{EFFECTIVE_DATE}}.)tt",
                .required_fields = "grantor_name,trustee_name,trust_name",
                .trust_type = "all",
                .category = "administrative",
            },
            {
                .id = "asset_assignment_insurance",
                .name = "Asset Assignment - Insurance",
                .description = "Wording for assigning insurance policies to trust",
                .type = "living",
                .default_terms =
                    R"tt({{GRANTOR_NAME}} hereby assigns and transfers to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}, all right, title, and interest in the following insurance policy: [Policy Number] issued by [Insurance Company]. This assignment is effective as of {{EFFECTIVE_DATE}}.)tt",
                .required_fields = "grantor_name,trustee_name,trust_name",
                .trust_type = "all",
                .category = "administrative",
            },
            {
                .id = "asset_assignment_other",
                .name = "Asset Assignment - Other/Custom",
                .description = "Wording for transferring other assets",
                .type = "living",
                .default_terms =
                    R"tt({{GRANTOR_NAME}} hereby transfers and assigns to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}, all right, title, and interest in the following asset: [Asset Description]. This transfer is effective as of {{EFFECTIVE_DATE}}.)tt",
                .required_fields = "grantor_name,trustee_name,trust_name",
                .trust_type = "all",
                .category = "administrative",
            },
            {
                .id = "age_based_vesting",
                .name = "Age-Based Vesting",
                .description = "Distribution triggers at specified age",
                .type = "living",
                .default_terms =
                    R"tt(Upon reaching the age of {{VESTING_AGE}}, any beneficiary entitled to receive distributions from the {{TRUST_NAME}} shall become entitled to receive their full vested interest in the trust property. Prior to reaching age {{VESTING_AGE}}, distributions shall be made at the discretion of the Trustee for the beneficiary's health, education, maintenance, and support.)tt",
                .required_fields = "vesting_age",
                .trust_type = "all",
                .category = "distribution",
            },
};

}  // namespace

// Returns a view over the whole table, with its length taken from the array, so an added entry is
// picked up without changing a count here. The table has static storage, so the span, pointers to
// its entries and the views inside them remain valid for the whole run. The order of the entries
// is part of the contract, since seed_templates collects ids in it. An entry added later reaches
// newly seeded databases this way, but not a table that already has rows, because seeding stops
// there; such a table needs a separate insert.
std::span<const BuiltinTemplate> builtin_templates() { return kBuiltinTemplates; }

// Scans the table from the front and compares ids exactly, including case: "governing_law" matches
// the fifteenth entry after fifteen comparisons, while "Governing_Law" matches none. Ids therefore
// need to be unique, because a second entry with the same id could never be found here, and
// seeding would insert the first one's values twice. The linear search suits a table of this size.
// The caller gets a pointer into the static table, must not free it, and may keep it as long as it
// likes.
const BuiltinTemplate* find_builtin_template(std::string_view id) {
  // The loop variable has to be a reference: its address is what gets returned, and with a copy
  // that would be the address of a local that is gone once the function returns.
  for (const BuiltinTemplate& entry : kBuiltinTemplates)
    if (entry.id == id) return &entry;
  // An unknown id, including an empty one, is an ordinary outcome reported as null, so callers
  // must check before dereferencing. insert_builtin_templates turns it into an error that names
  // the id. Renaming an id in the table therefore makes any insert that still lists the old name
  // fail when it runs, not when it is compiled.
  return nullptr;
}

}  // namespace brindlemar
