// The saved versions of one grantor's details, newest first, with their contact values hidden
// until revealed one by one, and the restore of any of them after a confirmation.
import { useCallback, useEffect, useState } from "react";
import { Link, useParams } from "react-router";
import { getGrantorVersions, restoreGrantorVersion } from "../../bridge/trusts";
import type { GrantorVersion } from "../../bridge";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { useConfirm } from "../../components/useConfirm";
import { maskDigits } from "../../lib/format";
import { errorText } from "../../stores/appStore";
import { localDateTimeText } from "../../lib/trustDisplay";
import ScreenLoading from "../../components/layout/ScreenLoading";

const SENSITIVE_FIELDS = ["email", "phone", "address", "city", "state", "zip"] as const;
const HIDDEN_ICON = "\u{1F441}\u{FE0F}";
const SHOWN_ICON = "\u{1F648}";

export default function GrantorVersionHistory() {
  const { trustId = "", grantorId = "" } = useParams();
  const [versions, setVersions] = useState<GrantorVersion[]>([]);
  // The grantor whose versions are shown; loading until it is the one asked for.
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(() => new Set());
  const { confirm, confirmState, cancel } = useConfirm();

  const load = useCallback(
    () =>
      getGrantorVersions({ grantorId, entityType: "grantor" }).then(
        (list) => {
          setVersions(list);
          setError(null);
        },
        (e: unknown) => {
          console.error("Failed to load versions:", e);
          setError(errorText(e));
        },
      ),
    [grantorId],
  );

  useEffect(() => {
    void load().then(() => setLoadedFor(grantorId));
  }, [load, grantorId]);

  const toggle = (key: string) =>
    setRevealed((set) => {
      const next = new Set(set);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  const restore = async (versionId: string) => {
    if (!(await confirm("Restore this version? The current grantor data will be overwritten."))) return;
    setError(null);
    try {
      await restoreGrantorVersion({ versionId });
      await load();
    } catch (e) {
      console.error("Failed to restore version:", e);
      setError(errorText(e));
    }
  };

  if (loadedFor !== grantorId) return <ScreenLoading screen="grantor-versions" />;

  return (
    <div data-screen="grantor-versions" className="space-y-4">
      <div className="flex items-center justify-between">
        <h2 className="text-2xl font-bold text-gray-900 dark:text-white">Grantor Version History</h2>
        <Link
          to={`/trusts/${trustId}`}
          className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-300 dark:hover:bg-gray-700"
        >
          Back to Trust
        </Link>
      </div>
      {error !== null && (
        <div className="versions-error rounded-lg border border-red-300 bg-red-50 p-4 text-red-700 dark:border-red-700 dark:bg-red-900/30 dark:text-red-300">
          {error}
        </div>
      )}
      {versions.length === 0 ? (
        <p className="text-gray-500 dark:text-gray-400">No versions yet.</p>
      ) : (
        versions.map((v) => (
          <div
            key={v.id}
            className="version-card flex items-start justify-between gap-4 rounded-lg bg-white p-5 shadow dark:bg-gray-800"
          >
            <div className="min-w-0 space-y-1">
              <div className="version-number text-lg font-bold text-gray-900 dark:text-white">Version {v.version}</div>
              <div className="text-sm text-gray-500 dark:text-gray-400">{localDateTimeText(v.created_at)}</div>
              {v.name && (
                <div className="version-name break-words font-medium text-gray-900 dark:text-white">{v.name}</div>
              )}
              {SENSITIVE_FIELDS.map((field) => {
                const value = v[field];
                if (!value) return null;
                const key = `${v.id}-${field}`;
                const shown = revealed.has(key);
                return (
                  <div
                    key={field}
                    className="version-field flex items-center text-sm text-gray-700 dark:text-gray-300"
                    data-field={field}
                  >
                    <span className="mr-2">{field}:</span>
                    <span className="field-value break-all font-mono">{shown ? value : maskDigits(value, 4)}</span>
                    <button type="button" title="Toggle reveal" onClick={() => toggle(key)} className="ml-2 text-xs">
                      {shown ? SHOWN_ICON : HIDDEN_ICON}
                    </button>
                  </div>
                );
              })}
              {v.conditions && (
                <div className="break-words text-sm text-gray-500 dark:text-gray-400">Conditions: {v.conditions}</div>
              )}
            </div>
            <button
              type="button"
              onClick={() => void restore(v.id)}
              className="restore-button shrink-0 text-blue-600 hover:underline dark:text-blue-400"
            >
              Restore
            </button>
          </div>
        ))
      )}
      {confirmState && (
        <ConfirmDialog
          title="Restore Version"
          message={confirmState.message}
          confirmText="Restore"
          onConfirm={confirmState.onConfirm}
          onCancel={cancel}
        />
      )}
    </div>
  );
}
