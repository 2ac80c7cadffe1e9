// Data folders filled straight in their database file before the program starts, for the screens
// and measurements that need thousands of rows: the host makes the file as the program does, then
// the sqlite3 tool writes the rows in one transaction.
import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { sqlite } from "./app.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const host = process.env.BRINDLEMAR_HOST ?? path.join(root, "build/brindlemar-host");

export const dataFolderOf = (dataHome) => path.join(dataHome, "org.brindlemar.Brindlemar");

// Opens the data folder of `dataHome` once with the host, so its file has every table.
export function createDataFile(dataHome) {
  const folder = dataFolderOf(dataHome);
  mkdirSync(folder, { recursive: true });
  const run = spawnSync(host, ["--data-dir", folder], {
    input: '{"id":1,"cmd":"ping","args":{}}\n',
    encoding: "utf8",
    timeout: 30000,
  });
  if (run.status !== 0 || !run.stdout.includes('"ok":true')) {
    throw new Error(`the host did not make the data file: ${run.status} ${run.stderr}`);
  }
}

// The name of the nth seeded trust (1-based): "Trust 00042".
export const seededName = (n) => `Trust ${String(n).padStart(5, "0")}`;

// `count` trusts "Trust 00001" to "Trust NNNNN", with ids "trust-1".. and one minute apart, the
// first oldest; the types take turns among living, revocable and dynasty.
export function seedTrusts(dataHome, count) {
  sqlite(dataHome, `BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
    INSERT INTO trusts (id, name, type, state, created_at, updated_at)
    SELECT 'trust-' || i, 'Trust ' || printf('%05d', i), CASE i % 3 WHEN 0 THEN 'living' WHEN 1 THEN 'revocable' ELSE 'dynasty' END,
      'CA', strftime('%Y-%m-%dT%H:%M:%S+00:00', '2020-01-01', '+' || i || ' minutes'),
      strftime('%Y-%m-%dT%H:%M:%S+00:00', '2020-01-01', '+' || i || ' minutes') FROM n;
    COMMIT;`);
}

// `count` beneficiaries "Heir 00001".. of the trust `trustId`, in that order.
export function seedBeneficiaries(dataHome, trustId, count) {
  sqlite(dataHome, `BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
    INSERT INTO beneficiaries (id, trust_id, name, relationship, percentage, created_at, updated_at)
    SELECT '${trustId}-heir-' || i, '${trustId}', 'Heir ' || printf('%05d', i), 'child', 1.0,
      '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00' FROM n;
    COMMIT;`);
}
