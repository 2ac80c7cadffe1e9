import { useEffect, useRef, useState } from "react";
import { buttonClass } from "../../components/Button";
import { CheckIcon, CopyIcon, LockIcon } from "../../components/layout/icons";
import Backdrop from "../../components/Backdrop";

type Marker = number | "all" | null;

type Props = { isOpen: boolean; codes: string[]; onClose: () => void };

export default function RecoveryCodesDialog({ isOpen, codes, onClose }: Props) {
  const [copied, setCopied] = useState<Marker>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [isOpen, onClose]);

  if (!isOpen) return null;

  // The write is not awaited: the marker shows the attempt.
  const copy = (text: string, marker: Marker, clearAfter: number) => {
    void navigator.clipboard?.writeText(text).catch(() => {});
    setCopied(marker);
    timers.current.push(setTimeout(() => setCopied(null), clearAfter));
  };
  const copyAll = () => copy(codes.join("\n"), "all", 3000);

  return (
    <Backdrop onBackdropClick={onClose} testId="recovery-codes-overlay">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="recovery-codes-title"
        className="w-full max-w-lg bg-white rounded-2xl shadow-2xl p-6 text-gray-900"
      >
        <div className="flex flex-col items-center text-center mb-4">
          <div className="w-14 h-14 rounded-full bg-yellow-100 flex items-center justify-center mb-3">
            <LockIcon className="w-7 h-7 text-yellow-600" />
          </div>
          <h2 id="recovery-codes-title" className="text-2xl font-bold">
            Recovery Codes
          </h2>
          <p className="text-gray-600 mt-1 dark:text-gray-300">
            Save these codes in a secure place. Each code can only be used once.
          </p>
        </div>
        <div className="p-3 mb-4 bg-yellow-50 border border-yellow-200 rounded-lg text-sm text-yellow-800">
          <strong>Warning:</strong> These codes will not be shown again. If you lose both your passphrase and these
          codes, your data cannot be recovered.
        </div>
        <ul className="grid grid-cols-2 gap-2 mb-4" data-testid="recovery-codes">
          {codes.map((code, index) => (
            <li
              key={index}
              className="flex items-center justify-between px-3 py-2 bg-gray-50 border border-gray-200 rounded-lg"
            >
              <code className="font-mono text-sm" data-testid="recovery-code">
                {code}
              </code>
              <button
                type="button"
                title="Copy code"
                onClick={() => copy(code, index, 2000)}
                className="p-1 text-gray-500 hover:text-gray-800 dark:text-gray-400"
              >
                {copied === index ? <CheckIcon className="w-4 h-4 text-green-600" /> : <CopyIcon className="w-4 h-4" />}
              </button>
            </li>
          ))}
        </ul>
        <button
          type="button"
          onClick={copyAll}
          className="w-full py-2 px-4 mb-3 bg-gray-100 hover:bg-gray-200 text-gray-800 font-medium rounded-lg"
        >
          {copied === "all" ? "Copied!" : "Copy All Codes"}
        </button>
        <div className="flex gap-3">
          <button type="button" onClick={copyAll} className={buttonClass("primary", "md", "flex-1 font-medium")}>
            Copy &amp; I&apos;ll Store Them Safely
          </button>
          <button
            type="button"
            onClick={onClose}
            className="py-2 px-4 border border-gray-300 hover:bg-gray-50 rounded-lg"
          >
            Close
          </button>
        </div>
      </div>
    </Backdrop>
  );
}
