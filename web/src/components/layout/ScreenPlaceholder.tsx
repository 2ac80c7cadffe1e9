// The content of a routed screen that is not built yet.
export default function ScreenPlaceholder({ screen }: { screen: string }) {
  return (
    <div
      data-screen={screen}
      className="rounded-lg border border-dashed border-gray-300 dark:border-gray-600 p-8 text-center text-gray-500 dark:text-gray-400"
    >
      This screen is not available yet.
    </div>
  );
}
