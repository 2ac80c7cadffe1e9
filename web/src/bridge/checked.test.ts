// @vitest-environment jsdom
// Replies of the wrong form reject as a failing command does; replies of the right form pass as
// they came, members the check does not name included.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { z } from "zod";
import { installFakeBridge } from "../test/fakeBridge";
import { getAmendments } from "./amendments";
import { importFullBackup } from "./backups";
import { saveFileDialog } from "./dialogs";
import { repeatedRead } from "./checked";
import { getLockState } from "./security";
import { getTrusts } from "./trusts";

const malformed = (cmd: string) => `The answer to ${cmd} was not in the expected form`;

describe("checked replies", () => {
  it.each([
    ["get_lock_state", () => getLockState(), { has_passphrase: "yes", is_locked: false }],
    ["get_lock_state", () => getLockState(), null],
    ["get_trusts", () => getTrusts(), [{ id: 1, name: "A", type: "living" }]],
    ["get_trusts", () => getTrusts(), { id: "t1" }],
    ["get_amendments", () => getAmendments({ trustId: "t1" }), "not json"],
    ["get_amendments", () => getAmendments({ trustId: "t1" }), '{"id":"m1"}'],
    ["get_amendments", () => getAmendments({ trustId: "t1" }), ["not text"]],
    ["import_full_backup", () => importFullBackup({ backupPath: "/b.json" }), "[]"],
  ])("%s answering %j rejects", async (cmd, call, reply) => {
    installFakeBridge({ [cmd]: () => reply });
    await expect(call()).rejects.toBe(malformed(cmd));
  });

  it("a well-formed reply comes through with the members the check does not name", async () => {
    const trust = { id: "t1", name: "A", type: "living", state: null, extra: 1 };
    installFakeBridge({ get_trusts: () => [trust] });
    await expect(getTrusts()).resolves.toEqual([trust]);
  });

  it("the import's count and errors read as none when missing or of another type", async () => {
    installFakeBridge({ import_full_backup: () => '{"imported":"2","errors":[1,"b"]}' });
    await expect(importFullBackup({ backupPath: "/b.json" })).resolves.toEqual({ imported: 0, errors: ["1", "b"] });
  });

  it("a cancelled file dialog answers null", async () => {
    installFakeBridge({ "plugin:dialog|save": () => undefined });
    await expect(saveFileDialog({ title: "Save" })).resolves.toBeNull();
  });
});

describe("a repeated read", () => {
  const listed = (name: string) => [{ id: "t1", name, type: "living", updated_at: "2026-01-02T00:00:00+00:00" }];

  it("asks every time, and an answer of the same text gives the same value, checked once", async () => {
    let name = "A";
    const bridge = installFakeBridge({ get_trusts: () => listed(name) });
    const first = await getTrusts();
    expect(await getTrusts()).toBe(first);
    name = "B";
    const second = await getTrusts();
    expect(second).not.toBe(first);
    expect(second).toEqual(listed("B"));
    // Back to the first answer: read again from its text, not the value of two answers ago.
    name = "A";
    expect(await getTrusts()).toEqual(listed("A"));
    expect(bridge.calls).toHaveLength(4);
  });

  it("gives, for any run of answers, what reading each answer afresh would", async () => {
    const read = repeatedRead("get_audit_logs", z.array(z.object({ id: z.string() }).passthrough()));
    // A few answers, two of them of the same length, and one of the wrong form; a few arguments.
    const answers = [[{ id: "a" }], [{ id: "b" }], [{ id: "a" }, { id: "b" }], [], [{ id: 1 }]];
    const wrong = 4;
    const asked = [{ trustId: "t1" }, { trustId: "t2" }, {}];
    const step = fc.record({ answer: fc.nat({ max: answers.length - 1 }), args: fc.nat({ max: asked.length - 1 }) });
    await fc.assert(
      fc.asyncProperty(fc.array(step, { minLength: 1, maxLength: 12 }), async (steps) => {
        let previous = null as { answer: number; value: unknown } | null;
        for (const { answer, args } of steps) {
          installFakeBridge({ get_audit_logs: () => answers[answer] });
          const got = await read(asked[args] as never).then(
            (value) => ({ value }),
            (error: unknown) => ({ error }),
          );
          if (answer === wrong) {
            expect(got).toEqual({ error: malformed("get_audit_logs") });
            continue;
          }
          expect(got).toEqual({ value: answers[answer] });
          const value = (got as { value: unknown }).value;
          // The same answer as the last one read gives its very value.
          if (previous?.answer === answer) expect(value).toBe(previous.value);
          previous = { answer, value };
        }
      }),
      { numRuns: 200 },
    );
  });
});
