// A trust's amendments, newest first, with links to open and create them and deletion after a
// confirmation.
import { useCallback, useEffect, useState } from "react";
import { Link, useParams } from "react-router";
import { buttonClass } from "../../components/Button";
import { deleteAmendment, getAmendments } from "../../bridge/amendments";
import type { Amendment } from "../../bridge";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import type { ConfirmState } from "../../components/useConfirm";
import { localDateText } from "../../lib/trustDisplay";
import ScreenLoading from "../../components/layout/ScreenLoading";

export default function AmendmentList() {
  const { trustId = "" } = useParams();
  const [amendments, setAmendments] = useState<Amendment[]>([]);
  // The trust whose list is shown; loading until it is the one asked for.
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [pending, setPending] = useState<ConfirmState | null>(null);

  const load = useCallback(
    () =>
      getAmendments({ trustId }).then(setAmendments, (e: unknown) => console.error("Failed to load amendments:", e)),
    [trustId],
  );

  useEffect(() => {
    void load().then(() => setLoadedFor(trustId));
  }, [load, trustId]);

  const askDelete = (id: string) =>
    setPending({
      message: "Delete this amendment?",
      onConfirm: () => {
        void (async () => {
          try {
            await deleteAmendment({ amendmentId: id });
            setPending(null);
            await load();
          } catch (e) {
            console.error("Failed to delete:", e);
            setPending(null);
          }
        })();
      },
    });

  if (loadedFor !== trustId) return <ScreenLoading screen="amendments" />;

  return (
    <div data-screen="amendments">
      <div className="mb-6 flex items-center justify-between">
        <h2 className="text-2xl font-bold text-gray-900 dark:text-white">Amendments</h2>
        <div className="flex gap-3">
          <Link
            to={`/trusts/${trustId}`}
            className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-300 dark:hover:bg-gray-700"
          >
            Back to Trust
          </Link>
          <Link to={`/trust/${trustId}/amendments/new`} className={buttonClass()}>
            New Amendment
          </Link>
        </div>
      </div>
      {amendments.length === 0 ? (
        <p className="text-gray-500 dark:text-gray-400">No amendments yet. Create your first amendment.</p>
      ) : (
        <div className="space-y-4">
          {amendments.map((a) => (
            <div
              key={a.id}
              className="amendment-card flex items-start justify-between gap-4 rounded-lg bg-white p-5 shadow dark:bg-gray-800"
            >
              <div className="min-w-0">
                <h3 className="amendment-name break-words text-lg font-bold text-gray-900 dark:text-white">{a.name}</h3>
                {a.description && (
                  <p className="mt-1 whitespace-pre-wrap break-words text-gray-600 dark:text-gray-300">
                    {a.description}
                  </p>
                )}
                <div className="amendment-facts mt-2 flex flex-wrap gap-4 text-sm text-gray-500 dark:text-gray-400">
                  <span>Status: {a.status}</span>
                  {a.effective_date && <span>Effective: {a.effective_date}</span>}
                  <span>Created: {localDateText(a.created_at)}</span>
                </div>
              </div>
              <div className="flex shrink-0 items-center gap-3">
                <Link
                  to={`/trust/${trustId}/amendments/${a.id}`}
                  className="text-blue-600 hover:underline dark:text-blue-400"
                >
                  View
                </Link>
                <button
                  type="button"
                  onClick={() => askDelete(a.id)}
                  className={buttonClass("danger", "bare", "rounded px-3 py-1")}
                >
                  Delete
                </button>
              </div>
            </div>
          ))}
        </div>
      )}
      {pending && (
        <ConfirmDialog
          message={pending.message}
          confirmText="Confirm"
          onConfirm={pending.onConfirm}
          onCancel={() => setPending(null)}
        />
      )}
    </div>
  );
}
