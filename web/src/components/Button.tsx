// The page's filled buttons: a colour for what the button does and a size. Anything a single
// button needs beyond these (a margin, a width, a cursor) comes in `className`.
import type { ButtonHTMLAttributes } from "react";

export const BUTTON_TONES = {
  primary: "bg-blue-600 text-white hover:bg-blue-700",
  confirm: "bg-green-700 text-white hover:bg-green-800",
  danger: "bg-red-600 text-white hover:bg-red-700",
  caution: "bg-amber-700 text-white hover:bg-amber-800",
  warning: "bg-yellow-700 text-white hover:bg-yellow-800",
  preview: "bg-purple-600 text-white hover:bg-purple-700",
  clauses: "bg-indigo-600 text-white hover:bg-indigo-700",
  export: "bg-orange-700 text-white hover:bg-orange-800",
  muted: "bg-gray-500 text-white hover:bg-gray-600",
  secondary: "bg-gray-200 text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-200",
} as const;

export const BUTTON_SIZES = {
  // Form and page actions.
  md: "rounded-lg px-4 py-2",
  // The lock, set-up and recovery cards' one action.
  lg: "w-full rounded-lg px-4 py-3 font-medium transition-colors",
  // Toolbar actions beside a heading.
  sm: "rounded-lg px-3 py-1.5 text-sm font-medium",
  // Card actions.
  xs: "rounded px-3 py-1 text-sm",
  // Sized by the caller.
  bare: "",
} as const;

export type ButtonTone = keyof typeof BUTTON_TONES;
export type ButtonSize = keyof typeof BUTTON_SIZES;

export function buttonClass(tone: ButtonTone = "primary", size: ButtonSize = "md", extra = ""): string {
  return [BUTTON_SIZES[size], BUTTON_TONES[tone], extra].filter((part) => part !== "").join(" ");
}

type Props = ButtonHTMLAttributes<HTMLButtonElement> & { tone?: ButtonTone; size?: ButtonSize };

export function Button({ tone, size, className = "", type = "button", ...rest }: Props) {
  return <button type={type} className={buttonClass(tone, size, className)} {...rest} />;
}
