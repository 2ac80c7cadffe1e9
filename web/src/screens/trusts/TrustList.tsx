import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";

export default function TrustList() {
  return <ScreenPlaceholder screen="trust-list" />;
}
