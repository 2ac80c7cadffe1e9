// The shared parts of the entity cards: the reveal button of a masked value and the contact block
// of people and assets.
import type { EntityRecord } from "./entityKind";
import { maskValue, text } from "./entityValues";

const EYE_MASKED = "\u{1F441}\u{FE0F}\u{200D}\u{1F5E8}\u{FE0F}";
const EYE_REVEALED = "\u{1F441}\u{FE0F}";

const CONTACT_LINES: { key: string; label: string; visible: number }[] = [
  { key: "email", label: "Email:", visible: 4 },
  { key: "phone", label: "Phone:", visible: 4 },
  { key: "address", label: "Address:", visible: 6 },
  { key: "account_number", label: "Account:", visible: 4 },
];

export function RevealButton({ revealed, onToggle }: { revealed: boolean; onToggle: () => void }) {
  return (
    <button type="button" title="Toggle reveal" onClick={onToggle} className="ml-2 text-xs shrink-0">
      {revealed ? EYE_REVEALED : EYE_MASKED}
    </button>
  );
}

type ContactProps = { record: EntityRecord; revealed: ReadonlySet<string>; toggleReveal: (key: string) => void };

export function ContactBlock({ record, revealed, toggleReveal }: ContactProps) {
  const lines = CONTACT_LINES.filter(({ key }) => text(record, key) !== "");
  if (lines.length === 0) return null;
  return (
    <div className="contact-block border-t border-gray-200 dark:border-gray-700 pt-2 mt-2 space-y-1 text-sm">
      {lines.map(({ key, label, visible }) => {
        const revealKey = `${record.id}-${key}`;
        const shown = revealed.has(revealKey);
        const value = text(record, key);
        return (
          <div key={key} className="flex items-center min-w-0" data-field={key}>
            <span className="text-gray-500 dark:text-gray-400 mr-1 shrink-0">{label}</span>
            <span
              className={`font-mono text-gray-800 dark:text-gray-200 ${key === "address" ? "truncate" : "break-all"}`}
            >
              {shown ? value : maskValue(value, visible)}
            </span>
            <RevealButton revealed={shown} onToggle={() => toggleReveal(revealKey)} />
          </div>
        );
      })}
    </div>
  );
}
