import type { ComponentType, ReactNode } from "react";
import { buttonClass } from "../../components/Button";

// The dark slate background of the gate's full-window views with the centred white card.
export default function FullWindowCard({ view, children }: { view: string; children: ReactNode }) {
  return (
    <div
      data-view={view}
      className="min-h-screen flex items-center justify-center bg-gradient-to-br from-slate-900 via-slate-800 to-slate-900 p-4"
    >
      <div className="w-full max-w-md bg-white rounded-2xl shadow-2xl p-8 text-gray-900">{children}</div>
    </div>
  );
}

export function ErrorBox({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div
      role="alert"
      data-testid="error-box"
      className="p-3 bg-red-50 border border-red-200 rounded-lg text-red-700 text-sm"
    >
      {text}
    </div>
  );
}

// The text and passphrase fields of the cards' forms.
export const cardInputClass =
  "w-full px-4 py-3 border border-gray-300 rounded-lg focus:ring-2 focus:ring-blue-500 focus:border-blue-500 disabled:bg-gray-100 disabled:cursor-not-allowed";

export const primaryButtonClass = buttonClass("primary", "lg", "disabled:bg-gray-400 disabled:cursor-not-allowed");

const TINTS = {
  green: "bg-green-100 text-green-600",
  blue: "bg-blue-100 text-blue-600",
  yellow: "bg-yellow-100 text-yellow-600",
} as const;

// The round icon, the heading and the line under it at the top of a card.
export function CardHeading(props: {
  Icon: ComponentType<{ className?: string }>;
  tint: keyof typeof TINTS;
  title: string;
  line: string;
}) {
  const { Icon, tint, title, line } = props;
  return (
    <div className="flex flex-col items-center text-center mb-6">
      <div className={`w-16 h-16 rounded-full flex items-center justify-center mb-4 ${TINTS[tint]}`}>
        <Icon className="w-8 h-8" />
      </div>
      <h1 className="text-2xl font-bold">{title}</h1>
      <p className="text-gray-600 mt-1 dark:text-gray-300">{line}</p>
    </div>
  );
}
