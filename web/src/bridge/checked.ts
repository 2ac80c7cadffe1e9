// Every reply the page uses passes a zod check here before a screen or store sees it. A reply
// that is not in the expected form rejects the call with a plain text, as a failing command does.
import { z } from "zod";
import { callCommand, callCommandText } from "./index";
import type { CommandArgsParam, CommandName } from "./commands";
import { malformed } from "./lazyChecked";

export type Reply<T> = z.ZodType<T, z.ZodTypeDef, unknown>;

function check<T>(cmd: string, reply: Reply<T>, value: unknown): T {
  const checked = reply.safeParse(value);
  if (!checked.success) throw malformed(cmd);
  return checked.data;
}

// A command whose decoded result is checked against `reply`.
export function command<C extends CommandName, T>(cmd: C, reply: Reply<T>) {
  return async (...args: CommandArgsParam<C>): Promise<T> => check(cmd, reply, await callCommand(cmd, ...args));
}

// A command whose result is JSON text: the text is read, then checked against `reply`.
export function jsonCommand<C extends CommandName, T>(cmd: C, reply: Reply<T>) {
  return async (...args: CommandArgsParam<C>): Promise<T> => readJsonText(cmd, reply, await callCommand(cmd, ...args));
}

// A read that mostly answers what it answered the last time (the trust list, read on every visit
// of the dashboard and the list). An answer of the same text as the last one gives the value
// checked from that text then: a list of thousands is neither decoded nor checked again, and it
// stays the same object, so what was worked out from it holds. The value is shared between the
// calls, so its users treat it as read-only, as the store treats every reply.
export function repeatedRead<C extends CommandName, T>(cmd: C, reply: Reply<T>) {
  let last: { text: string; value: T } | null = null;
  return async (...args: CommandArgsParam<C>): Promise<T> => {
    const text = await callCommandText(cmd, ...args);
    if (last !== null && last.text === text) return last.value;
    const value = readJsonText(cmd, reply, text);
    last = { text, value };
    return value;
  };
}

export function readJsonText<T>(cmd: string, reply: Reply<T>, text: unknown): T {
  return check(cmd, reply, parseJsonText(cmd, text));
}

function parseJsonText(cmd: string, text: unknown): unknown {
  if (typeof text !== "string") throw malformed(cmd);
  try {
    return JSON.parse(text);
  } catch {
    throw malformed(cmd);
  }
}

// A record check that tests the members the page relies on and the type of every member that
// is present, and keeps members it does not name. The back end writes every member of a record;
// the record types say so, while the check accepts a reply that leaves one out.
export function shaped<T>(schema: z.ZodTypeAny): Reply<T> {
  return schema as Reply<T>;
}

export const text = z.string().nullish();
export const num = z.number().nullish();
export const flag = z.boolean().nullish();
export const none = z.null().or(z.undefined());
