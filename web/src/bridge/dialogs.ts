// The shell's native file dialogs: each answers with the chosen path, or null when cancelled.
import { z } from "zod";
import { command } from "./checked";
import type { FileDialogOptions, FileFilter } from "./commands";

const chosenPath = z
  .string()
  .nullish()
  .transform((path) => path ?? null);
const open = command("plugin:dialog|open", chosenPath);
const save = command("plugin:dialog|save", chosenPath);

function frozenOptions(options: FileDialogOptions): Readonly<FileDialogOptions> {
  const filters = options.filters?.map((f) =>
    Object.freeze({ name: f.name, extensions: Object.freeze([...f.extensions]) }),
  );
  return Object.freeze({
    ...options,
    ...(filters ? { filters: Object.freeze(filters) as unknown as FileFilter[] } : {}),
  });
}

export function openFileDialog(options: FileDialogOptions): Promise<string | null> {
  return open({ options: frozenOptions(options) });
}

export function saveFileDialog(options: FileDialogOptions): Promise<string | null> {
  return save({ options: frozenOptions(options) });
}
