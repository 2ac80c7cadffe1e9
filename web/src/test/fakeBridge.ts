// A stand-in for the window's bridge in unit tests: answers each command from a table of
// handlers and records every call. A handler that throws rejects the call with that value.
type Handler = (args: Record<string, unknown>) => unknown;

export type FakeBridge = { calls: [string, Record<string, unknown>][]; handlers: Record<string, Handler> };

export function installFakeBridge(handlers: Record<string, Handler> = {}): FakeBridge {
  const bridge: FakeBridge = { calls: [], handlers };
  const answer = (cmd: string, args: Record<string, unknown>) => {
    bridge.calls.push([cmd, args]);
    const handler = bridge.handlers[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  };
  Object.defineProperty(window, "__BRINDLEMAR__", {
    configurable: true,
    value: {
      invoke: async (cmd: string, args: Record<string, unknown>) => answer(cmd, args),
      // The answer as the window gives it: its JSON text.
      invokeText: async (cmd: string, args: Record<string, unknown>) => JSON.stringify(answer(cmd, args)),
    },
  });
  return bridge;
}
