import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";

export default function CreateTrustWizard() {
  return <ScreenPlaceholder screen="create-trust" />;
}
