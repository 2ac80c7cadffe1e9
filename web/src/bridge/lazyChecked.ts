// Commands whose reply checks load on their first call, beside the call itself: the start-up
// script then holds no checking library, and the first request goes out at once.
import { callCommand } from "./index";
import type { CommandArgsParam, CommandName } from "./commands";
import type { Reply } from "./checked";

export function malformed(cmd: string): string {
  return `The answer to ${cmd} was not in the expected form`;
}

// The answer to `cmd`, already asked for, checked once both it and its check have arrived.
export async function checkedAnswer<T>(cmd: string, answer: Promise<unknown>, reply: () => Promise<Reply<T>>) {
  const [value, check] = await Promise.all([answer, reply()]);
  const checked = check.safeParse(value);
  if (!checked.success) throw malformed(cmd);
  return checked.data;
}

export function lazyCommand<C extends CommandName, T>(cmd: C, reply: () => Promise<Reply<T>>) {
  return (...args: CommandArgsParam<C>): Promise<T> => checkedAnswer(cmd, callCommand(cmd, ...args), reply);
}
