// The settings screen: preferences, the app lock and passphrase, backups and the audit log; the
// backups' result notices stay in view at the window's bottom while the screen scrolls.
// Nothing of its state outlives the screen.
import { useState } from "react";
import PageLayout from "../../components/layout/PageLayout";
import { useAppStore } from "../../stores/appStore";
import { AuditLogCard } from "./AuditLogCard";
import { DataManagementCard, EXPORT_NOTICE_MS, IMPORT_NOTICE_MS } from "./DataManagementCard";
import { ResultNotice } from "./ResultNotice";
import { PreferencesCard, SecurityCard } from "./SecurityCard";

export default function SettingsPage() {
  const hasPassphrase = useAppStore((s) => s.hasPassphrase);
  const [exportNotice, setExportNotice] = useState("");
  const [importNotice, setImportNotice] = useState("");

  return (
    <PageLayout title="Settings">
      <div className="mx-auto max-w-2xl space-y-6" data-screen="settings">
        <PreferencesCard />
        {hasPassphrase && <SecurityCard />}
        <DataManagementCard setExportNotice={setExportNotice} setImportNotice={setImportNotice} />
        <AuditLogCard />
      </div>
      {(exportNotice !== "" || importNotice !== "") && (
        <div className="fixed bottom-4 right-4 z-40 flex w-96 max-w-[calc(100vw-2rem)] flex-col gap-2">
          {exportNotice !== "" && (
            <ResultNotice
              text={exportNotice}
              shownMs={EXPORT_NOTICE_MS}
              onClose={() => setExportNotice("")}
              testId="export-notice"
            />
          )}
          {importNotice !== "" && (
            <ResultNotice
              text={importNotice}
              shownMs={IMPORT_NOTICE_MS}
              onClose={() => setImportNotice("")}
              testId="import-notice"
            />
          )}
        </div>
      )}
    </PageLayout>
  );
}
