import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";

export default function AmendmentList() {
  return <ScreenPlaceholder screen="amendments" />;
}
