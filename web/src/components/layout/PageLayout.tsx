import type { ReactNode } from "react";
import { useAppStore } from "../../stores/appStore";
import { LockIcon } from "./icons";
import Sidebar from "./Sidebar";

export default function PageLayout({ title, children }: { title: string; children?: ReactNode }) {
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const hasPassphrase = useAppStore((s) => s.hasPassphrase);
  const lock = useAppStore((s) => s.lock);

  return (
    <div className="flex min-h-screen bg-gray-100 dark:bg-gray-900">
      <Sidebar />
      <div
        data-testid="content-column"
        className={`flex-1 flex flex-col min-w-0 transition-all duration-300 ${collapsed ? "ml-16" : "ml-64"}`}
      >
        <header className="flex items-center justify-between bg-white dark:bg-gray-800 border-b border-gray-200 dark:border-gray-700 px-6 py-4">
          <h2 className="text-2xl font-semibold text-gray-900 dark:text-white" data-testid="page-title">
            {title}
          </h2>
          {hasPassphrase && (
            <button
              type="button"
              onClick={() => void lock()}
              title="Lock App"
              data-testid="lock-button"
              className="flex items-center gap-2 px-3 py-2 rounded-lg text-gray-700 dark:text-gray-200 hover:bg-gray-100 dark:hover:bg-gray-700"
            >
              <LockIcon className="w-5 h-5" />
              <span className="hidden sm:inline">Lock</span>
            </button>
          )}
        </header>
        <main className="flex-1 p-6">{children}</main>
      </div>
    </div>
  );
}
