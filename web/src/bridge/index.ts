// The page's one way to the back end. The window injects a frozen global before any page script
// runs; its `invoke` resolves with the command's decoded JSON result or rejects with the error
// text as a plain string.

export type FileFilter = { name: string; extensions: string[] };

export type FileDialogOptions = {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
  multiple?: boolean;
};

type HostBridge = { invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> };

declare global {
  interface Window {
    __BRINDLEMAR__?: HostBridge;
  }
}

function host(): HostBridge {
  const bridge = window.__BRINDLEMAR__;
  if (!bridge) throw "The application bridge is not available";
  return bridge;
}

export async function callCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await host().invoke(cmd, args)) as T;
}

function frozenOptions(options: FileDialogOptions): FileDialogOptions {
  const filters = options.filters?.map((f) => Object.freeze({ name: f.name, extensions: Object.freeze([...f.extensions]) }));
  return Object.freeze({ ...options, ...(filters ? { filters: Object.freeze(filters) as unknown as FileFilter[] } : {}) });
}

export function openFileDialog(options: FileDialogOptions): Promise<string | null> {
  return callCommand<string | null>("plugin:dialog|open", { options: frozenOptions(options) });
}

export function saveFileDialog(options: FileDialogOptions): Promise<string | null> {
  return callCommand<string | null>("plugin:dialog|save", { options: frozenOptions(options) });
}
