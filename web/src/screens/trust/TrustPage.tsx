import { useEffect } from "react";
import { useParams } from "react-router";
import PageLayout from "../../components/layout/PageLayout";
import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";
import { useAppStore } from "../../stores/appStore";

// Titled "Loading..." until the trust of the address has loaded, then with the trust's name.
export default function TrustPage() {
  const { id = "" } = useParams();
  const fetchTrust = useAppStore((s) => s.fetchTrust);
  const trust = useAppStore((s) => s.currentTrust);
  useEffect(() => {
    void fetchTrust(id);
  }, [id, fetchTrust]);
  const loaded = trust !== null && trust.id === id;
  return (
    <PageLayout title={loaded ? trust.name : "Loading..."}>
      <ScreenPlaceholder screen="trust" />
    </PageLayout>
  );
}
