// Every command the page can call: its argument object (camelCase keys) and its result. A call
// with an unknown name, a missing or extra argument, or an argument of the wrong type does not
// compile. Results that the back end builds as JSON text arrive as strings the caller parses.
import type {
  Amendment,
  AmendmentClause,
  AmendmentSignature,
  AuditLog,
  EntityType,
  GrantorVersion,
  LockState,
  TemplateSummary,
  Trust,
  TrustEntities,
  UnlockResult,
} from "./records";

export type FileFilter = { name: string; extensions: string[] };

export type FileDialogOptions = {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
  multiple?: boolean;
};

type NoArgs = Record<string, never>;
type Optional<T> = T | null | undefined;
type Command<A, R> = { args: A; result: R };

// A JSON text (a string whose content the caller parses again).
export type JsonText = string;

export interface CommandMap {
  ping: Command<NoArgs, string>;
  set_export_reveal: Command<{ reveal: boolean }, null>;

  // The app lock and the security settings.
  set_passphrase: Command<{ passphrase: string }, string>;
  unlock_app: Command<{ passphrase: string }, UnlockResult>;
  lock_app: Command<NoArgs, null>;
  init_lock_state: Command<NoArgs, boolean>;
  get_lock_state: Command<NoArgs, LockState>;
  check_lock_status: Command<NoArgs, boolean>;
  has_passphrase: Command<NoArgs, boolean>;
  change_passphrase: Command<{ currentPassphrase: string; newPassphrase: string }, string>;
  get_recovery_codes: Command<NoArgs, string[]>;
  verify_recovery_code: Command<{ code: string }, boolean>;
  reset_passphrase_with_recovery: Command<{ recoveryCode: string; newPassphrase: string }, string>;
  get_app_lock_enabled: Command<NoArgs, boolean>;
  set_app_lock_enabled: Command<{ enabled: boolean }, null>;
  get_inactivity_timeout: Command<NoArgs, number>;
  set_inactivity_timeout: Command<{ minutes: number }, null>;

  // Trusts and parties.
  get_trusts: Command<NoArgs, Trust[]>;
  get_trust: Command<{ id: string }, Trust>;
  create_trust: Command<
    { name: string; trustType: string; state?: Optional<string>; effectiveDate?: Optional<string> },
    Trust
  >;
  update_trust: Command<
    {
      id: string;
      name?: Optional<string>;
      trustType?: Optional<string>;
      state?: Optional<string>;
      effectiveDate?: Optional<string>;
      isDraft?: Optional<boolean>;
    },
    Trust
  >;
  delete_trust: Command<{ id: string }, null>;
  get_entities: Command<{ trustId: string }, TrustEntities>;
  create_entity: Command<{ entityType: EntityType; trustId: string; name: string; data: unknown }, string>;
  update_entity: Command<{ entityType: EntityType; id: string; trustId: string; data: unknown }, string>;
  delete_entity: Command<{ entityType: EntityType; id: string; trustId: string }, null>;
  create_grantor_version: Command<{ grantorId: string }, GrantorVersion>;
  get_grantor_versions: Command<{ grantorId: string; entityType: "grantor" }, GrantorVersion[]>;
  restore_grantor_version: Command<{ versionId: string }, GrantorVersion>;
  get_trust_tax_id: Command<{ trustId: string }, string | null>;
  set_trust_tax_id: Command<{ trustId: string; taxId: string }, null>;
  clear_trust_tax_id: Command<{ trustId: string }, null>;
  get_asset_beneficiaries: Command<{ assetId: string }, string[]>;
  get_trust_asset_beneficiaries: Command<{ trustId: string }, Record<string, string[]>>;
  set_asset_beneficiaries: Command<{ assetId: string; beneficiaryIds: string[] }, null>;
  get_audit_logs: Command<{ trustId?: Optional<string>; limit?: Optional<number> }, AuditLog[]>;

  // Terms, clauses and amendments.
  update_trust_terms: Command<{ trustId: string; terms: string }, null>;
  update_trust_terms_notarized: Command<{ trustId: string; notarized: boolean }, null>;
  generate_terms_command: Command<{ trustId: string }, string>;
  terms_have_hand_edits: Command<{ trustId: string }, boolean>;
  rebuild_trust_terms: Command<{ trustId: string }, string>;
  generate_terms_preview_command: Command<{ trustId: string }, string>;
  // {"clauses": "<ClauseConfig array as JSON text>"}
  get_trust_clause_configs: Command<{ trustId: string }, JsonText>;
  save_trust_clause_configs: Command<{ trustId: string; clauses: JsonText }, null>;
  get_templates: Command<NoArgs, TemplateSummary[]>;
  generate_transfer_wording: Command<{ trustId: string; assetType: string }, string>;
  get_terms_versions: Command<{ trustId: string }, JsonText>;
  get_version_detail: Command<{ versionId: string }, JsonText>;
  revert_to_version: Command<{ trustId: string; versionId: string }, string>;
  save_temp_clause_configs: Command<{ trustId: string; clauses: JsonText }, null>;
  get_temp_clause_configs: Command<{ trustId: string }, JsonText>;
  check_temp_exists: Command<{ trustId: string }, boolean>;
  flush_temp_to_final: Command<{ trustId: string }, null>;
  create_amendment: Command<
    { trustId: string; name: string; description?: Optional<string>; effectiveDate?: Optional<string> },
    Amendment
  >;
  get_amendments: Command<{ trustId: string }, JsonText>;
  get_amendment_detail: Command<{ amendmentId: string }, JsonText>;
  add_amendment_clause: Command<
    {
      amendmentId: string;
      clauseId?: Optional<string>;
      action: string;
      originalText?: Optional<string>;
      newText: string;
      isIncludedInTerms?: Optional<boolean>;
    },
    AmendmentClause
  >;
  add_amendment_signature: Command<
    { amendmentId: string; signerName: string; signerType: string; signedDate: string; notes?: Optional<string> },
    AmendmentSignature
  >;
  update_amendment_status: Command<{ amendmentId: string; status: string }, null>;
  delete_amendment: Command<{ amendmentId: string }, null>;
  get_amendment_count: Command<{ trustId: string }, number>;
  get_amendment_clauses_for_terms: Command<{ trustId: string }, JsonText>;
  toggle_amendment_clause_in_terms: Command<{ clauseId: string; isIncluded: boolean }, null>;
  promote_amendment_clause_to_global: Command<{ clauseId: string }, null>;

  // Documents, exports and backups.
  export_terms_pdf: Command<
    { trustId: string; outputPath: string; includeAssets?: Optional<boolean>; includeDocuments?: Optional<boolean> },
    string
  >;
  export_terms_docx: Command<
    { trustId: string; outputPath: string; includeAssets?: Optional<boolean>; includeDocuments?: Optional<boolean> },
    string
  >;
  export_terms_json: Command<{ trustId: string }, JsonText>;
  export_terms_json_to_file: Command<{ trustId: string; outputPath: string }, string>;
  generate_certificate: Command<{ trustId: string; selectedPowers?: Optional<string[]> }, string>;
  export_certificate_pdf: Command<{ trustId: string; outputPath: string; selectedPowers?: Optional<string[]> }, string>;
  export_full_backup: Command<{ outputPath: string }, string>;
  // {"errors": [text], "imported": number}
  // backupPassphrase: the passphrase the backup was made with, when the import asked for it.
  import_full_backup: Command<{ backupPath: string; backupPassphrase?: string }, JsonText>;
  export_unencrypted_backup: Command<{ outputPath: string }, string>;

  // The shell's native file dialogs.
  "plugin:dialog|open": Command<{ options: Readonly<FileDialogOptions> }, string | null>;
  "plugin:dialog|save": Command<{ options: Readonly<FileDialogOptions> }, string | null>;
}

export type CommandName = keyof CommandMap;
export type CommandArgs<C extends CommandName> = CommandMap[C]["args"];
export type CommandResult<C extends CommandName> = CommandMap[C]["result"];

// The argument object may be left out only where nothing is required.
export type CommandArgsParam<C extends CommandName> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];
