import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";

export default function AmendmentEditor() {
  return <ScreenPlaceholder screen="amendment-editor" />;
}
