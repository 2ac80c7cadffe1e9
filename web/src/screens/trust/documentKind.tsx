// The documents tab: a named record with a notarized flag. The file chooser only supplies a
// name; nothing of the file is read or sent.
import { documentSchema } from "../../lib/validation";
import { defineKind } from "./entityKind";
import { text } from "./entityValues";
import { Field, InputField, inputClass } from "../../components/formParts";

type DocumentValues = { name: string; is_notarized: boolean };

export const documentKind = defineKind<DocumentValues>({
  tab: "documents",
  addWord: "document",
  schema: documentSchema,
  checkOnUpdate: false,
  contactBlock: false,
  defaults: () => ({ name: "", is_notarized: false }),
  keyFieldFilled: (v) => v.name !== "",
  validationObject: (v) => ({ name: v.name }),
  createName: (v) => v.name,
  addData: (v) => ({ name: v.name, type: "uploaded", file_path: v.name, is_notarized: v.is_notarized }),
  // Type and path are left out, so the stored ones stay.
  updateData: (v) => ({ name: v.name, is_notarized: v.is_notarized }),
  load: (record) => ({ name: text(record, "name"), is_notarized: record.is_notarized === true }),
  linesBeforeContact: (record) => {
    const path = text(record, "file_path");
    return (
      <>
        {path !== "" && <p className="text-sm text-gray-600 dark:text-gray-300 truncate">File: {path}</p>}
        {record.is_notarized === true && <p className="text-sm text-green-700 dark:text-green-400">✓ Notarized</p>}
      </>
    );
  },
  Fields: ({ values, change, messages }) => (
    <>
      {/* Typing does not remove the name's message: the next save checks again. */}
      <InputField
        label="Document Name *"
        name="name"
        value={values.name}
        onValue={(name) => change({ name })}
        message={messages.name}
        placeholder="Document name"
      />
      <Field label="Upload File *">
        <input
          type="file"
          name="file"
          onChange={(e) => {
            const file = e.target.files?.[0];
            if (file) change({ name: file.name });
          }}
          className={`${inputClass(!!messages.name)} text-sm`}
        />
      </Field>
      <div className="flex items-center gap-2">
        <input
          id="is-notarized"
          type="checkbox"
          checked={values.is_notarized}
          onChange={(e) => change({ is_notarized: e.target.checked }, ["is_notarized"])}
        />
        <label htmlFor="is-notarized" className="text-sm text-gray-700 dark:text-gray-300">
          Notarized
        </label>
      </div>
    </>
  ),
});
