// Trusts, their parties and assets, grantor versions, the tax identifier and the audit log.
import { z } from "zod";
import { command, none, repeatedRead } from "./checked";
import { auditLogReply, entitiesReply, grantorVersionReply, trustListReply, trustReply } from "./records.schema";

export const getTrusts = repeatedRead("get_trusts", trustListReply);
export const getTrust = command("get_trust", trustReply);
export const createTrust = command("create_trust", trustReply);
export const updateTrust = command("update_trust", trustReply);
export const deleteTrust = command("delete_trust", none);

export const getEntities = command("get_entities", entitiesReply);
export const createEntity = command("create_entity", z.string());
export const updateEntity = command("update_entity", z.string());
export const deleteEntity = command("delete_entity", none);

export const getGrantorVersions = command("get_grantor_versions", z.array(grantorVersionReply));
export const restoreGrantorVersion = command("restore_grantor_version", grantorVersionReply);

export const getTrustTaxId = command("get_trust_tax_id", z.string().nullable());
export const setTrustTaxId = command("set_trust_tax_id", none);
export const clearTrustTaxId = command("clear_trust_tax_id", none);

export const getAssetBeneficiaries = command("get_asset_beneficiaries", z.array(z.string()));
// Every linked asset of a trust: its id to its beneficiaries' ids.
export const getTrustAssetBeneficiaries = command("get_trust_asset_beneficiaries", z.record(z.array(z.string())));
export const setAssetBeneficiaries = command("set_asset_beneficiaries", none);

export const getAuditLogs = command("get_audit_logs", z.array(auditLogReply));
