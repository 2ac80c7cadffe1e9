// A tab card of the trust page: a large icon, the title on one line and the count of its items.

export type CategoryCardProps = {
  title: string;
  count: number;
  icon: string;
  isActive: boolean;
  onClick: () => void;
};

export function CategoryCard({ title, count, icon, isActive, onClick }: CategoryCardProps) {
  const look = isActive
    ? "border-blue-500 bg-blue-50 dark:border-blue-400 dark:bg-blue-900/30"
    : "border-gray-200 bg-white hover:border-gray-400 dark:border-gray-700 dark:bg-gray-800 dark:hover:border-gray-500";
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={isActive}
      className={`flex min-w-0 flex-col items-center rounded-lg border-2 p-3 text-center transition-colors ${look}`}
    >
      <span className="mb-1 text-2xl" aria-hidden="true">
        {icon}
      </span>
      <span className="w-full truncate text-sm font-medium text-gray-900 dark:text-white" title={title}>
        {title}
      </span>
      <span className="text-xs text-gray-600 dark:text-gray-400">{`${count} items`}</span>
    </button>
  );
}
