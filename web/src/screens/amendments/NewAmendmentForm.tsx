import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";

export default function NewAmendmentForm() {
  return <ScreenPlaceholder screen="new-amendment" />;
}
