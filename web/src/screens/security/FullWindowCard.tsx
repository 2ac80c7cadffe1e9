import { useLayoutEffect, useRef, useState, type ComponentType, type ReactNode } from "react";
import { buttonClass } from "../../components/Button";

// The window's margin around the card.
const EDGE = 16;

// The dark slate background of the gate's full-window views with the white card. The card opens
// centred and keeps that top while its content grows or shrinks (a message, the strength meter,
// the lockout box), so nothing the pointer is on moves; a change of the window's size centres it
// again.
export default function FullWindowCard({ view, children }: { view: string; children: ReactNode }) {
  const card = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(EDGE);
  useLayoutEffect(() => {
    const centre = () => {
      const height = card.current?.offsetHeight ?? 0;
      setTop(Math.max(EDGE, Math.floor((window.innerHeight - height) / 2)));
    };
    centre();
    window.addEventListener("resize", centre);
    return () => window.removeEventListener("resize", centre);
  }, []);
  return (
    <div
      data-view={view}
      className="min-h-screen flex items-start justify-center bg-gradient-to-br from-slate-900 via-slate-800 to-slate-900 px-4"
      style={{ paddingTop: top, paddingBottom: EDGE }}
    >
      <div ref={card} className="w-full max-w-md bg-white rounded-2xl shadow-2xl p-8 text-gray-900">
        {children}
      </div>
    </div>
  );
}

// The card's error box, in a space of one line kept for it while there is no error, so the
// button under it stays where the pointer is.
export function ErrorBox({ text }: { text: string }) {
  return (
    <div className="min-h-[2.875rem]">
      {text && (
        <div
          role="alert"
          data-testid="error-box"
          className="p-3 bg-red-50 border border-red-200 rounded-lg text-red-700 text-sm"
        >
          {text}
        </div>
      )}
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
