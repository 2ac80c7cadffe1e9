import PageLayout from "../../components/layout/PageLayout";
import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";

export default function SettingsPage() {
  return (
    <PageLayout title="Settings">
      <ScreenPlaceholder screen="settings" />
    </PageLayout>
  );
}
