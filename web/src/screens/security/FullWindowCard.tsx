import type { ReactNode } from "react";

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
    <div role="alert" data-testid="error-box" className="p-3 bg-red-50 border border-red-200 rounded-lg text-red-700 text-sm">
      {text}
    </div>
  );
}

export const inputClass =
  "w-full px-4 py-3 border border-gray-300 rounded-lg focus:ring-2 focus:ring-blue-500 focus:border-blue-500 disabled:bg-gray-100 disabled:cursor-not-allowed";

export const primaryButtonClass =
  "w-full py-3 px-4 bg-blue-600 hover:bg-blue-700 text-white font-medium rounded-lg transition-colors disabled:bg-gray-400 disabled:cursor-not-allowed";
