// The page's one way to the back end. The window injects a frozen global before any page script
// runs; its `invoke` resolves with the command's decoded JSON result or rejects with the error
// text as a plain string.
import type { CommandArgsParam, CommandName, CommandResult } from "./commands";

export type {
  CommandArgs,
  CommandMap,
  CommandName,
  CommandResult,
  FileDialogOptions,
  FileFilter,
  JsonText,
} from "./commands";
export type * from "./records";

type HostBridge = {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  // The same, resolving with the reply's JSON text as the back end wrote it.
  invokeText(cmd: string, args: Record<string, unknown>): Promise<string>;
};

declare global {
  interface Window {
    __BRINDLEMAR__?: HostBridge;
  }
}

// Sent to the page by the bridge when a command's change was stored but the disk did not confirm
// it (a flush failed); its detail is the warning's text. The command itself resolves as usual.
export const STORAGE_WARNING_EVENT = "brindlemar-storage-warning";

// Sent to the page when its window is about to close. Its listeners run before the window goes
// and the commands they send are still carried out; their answers may not arrive.
export const WINDOW_CLOSING_EVENT = "brindlemar-window-closing";

function host(): HostBridge {
  const bridge = window.__BRINDLEMAR__;
  if (!bridge) throw "The application bridge is not available";
  return bridge;
}

export async function callCommand<C extends CommandName>(
  cmd: C,
  ...args: CommandArgsParam<C>
): Promise<CommandResult<C>> {
  return (await host().invoke(cmd, (args[0] ?? {}) as Record<string, unknown>)) as CommandResult<C>;
}

export async function callCommandText<C extends CommandName>(cmd: C, ...args: CommandArgsParam<C>): Promise<string> {
  return host().invokeText(cmd, (args[0] ?? {}) as Record<string, unknown>);
}
