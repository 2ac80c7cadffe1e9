// What a routed screen shows while its first load runs: the grey "Loading..." alone.
export default function ScreenLoading({ screen }: { screen: string }) {
  return (
    <div data-screen={screen} className="text-gray-500 dark:text-gray-400">
      Loading...
    </div>
  );
}
