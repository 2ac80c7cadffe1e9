import { useAppStore } from "../../stores/appStore";

export default function DarkModeToggle() {
  const isDarkMode = useAppStore((s) => s.isDarkMode);
  const toggleDarkMode = useAppStore((s) => s.toggleDarkMode);
  return (
    <button
      type="button"
      onClick={toggleDarkMode}
      title={isDarkMode ? "Switch to Light Mode" : "Switch to Dark Mode"}
      className="p-2 rounded-lg hover:bg-gray-700 dark:hover:bg-gray-600 transition-colors text-xl leading-none"
      data-testid="dark-mode-toggle"
    >
      {isDarkMode ? "☀️" : "🌙"}
    </button>
  );
}
