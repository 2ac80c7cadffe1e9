// The settings screen: preferences, the app lock and passphrase, backups and the audit log.
// Nothing of its state outlives the screen.
import { useState } from "react";
import PageLayout from "../../components/layout/PageLayout";
import { useAppStore } from "../../stores/appStore";
import { AuditLogCard } from "./AuditLogCard";
import { DataManagementCard } from "./DataManagementCard";
import { PreferencesCard, SecurityCard } from "./SecurityCard";

export default function SettingsPage() {
  const hasPassphrase = useAppStore((s) => s.hasPassphrase);
  const [exportNotice, setExportNotice] = useState("");
  const [importNotice, setImportNotice] = useState("");

  return (
    <PageLayout title="Settings">
      <div className="mx-auto max-w-2xl space-y-6" data-screen="settings">
        {exportNotice !== "" && (
          <div
            data-testid="export-notice"
            className="rounded-lg border border-green-300 bg-green-50 p-4 text-green-800 dark:border-green-700 dark:bg-green-900/30 dark:text-green-300"
          >
            {exportNotice}
          </div>
        )}
        {importNotice !== "" && (
          <div
            data-testid="import-notice"
            className="rounded-lg border border-blue-300 bg-blue-50 p-4 text-blue-800 dark:border-blue-700 dark:bg-blue-900/30 dark:text-blue-300"
          >
            {importNotice}
          </div>
        )}
        <PreferencesCard />
        {hasPassphrase && <SecurityCard />}
        <DataManagementCard setExportNotice={setExportNotice} setImportNotice={setImportNotice} />
        <AuditLogCard />
      </div>
    </PageLayout>
  );
}
