import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";

export default function GrantorVersionHistory() {
  return <ScreenPlaceholder screen="grantor-versions" />;
}
