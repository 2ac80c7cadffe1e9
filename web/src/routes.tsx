import { useLayoutEffect } from "react";
import { BrowserRouter, Navigate, Route, Routes, useLocation } from "react-router";
import PageLayout from "./components/layout/PageLayout";
import AmendmentEditor from "./screens/amendments/AmendmentEditor";
import AmendmentList from "./screens/amendments/AmendmentList";
import NewAmendmentForm from "./screens/amendments/NewAmendmentForm";
import Dashboard from "./screens/dashboard/Dashboard";
import GrantorVersionHistory from "./screens/grantors/GrantorVersionHistory";
import SettingsPage from "./screens/settings/SettingsPage";
import TrustPage from "./screens/trust/TrustPage";
import CreateTrustWizard from "./screens/trusts/CreateTrustWizard";
import TrustList from "./screens/trusts/TrustList";

// A screen opened at another address starts at its top, not where the last screen was scrolled to.
function useTopOnNewScreen() {
  const { pathname } = useLocation();
  useLayoutEffect(() => {
    window.scrollTo(0, 0);
  }, [pathname]);
}

// The application's addresses. A trust lives under "/trusts/", its amendments and grantor
// versions under "/trust/"; any other address, the start page's own among them, goes to "/".
export default function AppRoutes() {
  useTopOnNewScreen();
  return (
    <Routes>
      <Route
        path="/"
        element={
          <PageLayout title="Dashboard">
            <Dashboard />
          </PageLayout>
        }
      />
      <Route
        path="/trusts"
        element={
          <PageLayout title="Trusts">
            <TrustList />
          </PageLayout>
        }
      />
      <Route
        path="/trusts/new"
        element={
          <PageLayout title="Create Trust">
            <CreateTrustWizard />
          </PageLayout>
        }
      />
      <Route path="/trusts/:id" element={<TrustPage />} />
      <Route
        path="/trust/:trustId/amendments"
        element={
          <PageLayout title="Amendments">
            <AmendmentList />
          </PageLayout>
        }
      />
      <Route
        path="/trust/:trustId/amendments/new"
        element={
          <PageLayout title="New Amendment">
            <NewAmendmentForm />
          </PageLayout>
        }
      />
      <Route
        path="/trust/:trustId/amendments/:amendmentId"
        element={
          <PageLayout title="Edit Amendment">
            <AmendmentEditor />
          </PageLayout>
        }
      />
      <Route
        path="/trust/:trustId/versions/:grantorId"
        element={
          <PageLayout title="Grantor Version History">
            <GrantorVersionHistory />
          </PageLayout>
        }
      />
      <Route path="/settings" element={<SettingsPage />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}

// The routes inside their router, as the application frame shows them.
export function RoutedApp() {
  return (
    <BrowserRouter>
      <AppRoutes />
    </BrowserRouter>
  );
}
