import ScreenPlaceholder from "../../components/layout/ScreenPlaceholder";

export default function Dashboard() {
  return <ScreenPlaceholder screen="dashboard" />;
}
