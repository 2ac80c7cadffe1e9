// The screens, loaded by the start-up script once it has asked for the lock state.
import React from "react";
import ReactDOM from "react-dom/client";
import StartupGate from "./StartupGate";
import StorageWarning from "./components/StorageWarning";
import "./stores/settingsStore";
import { useAppStore } from "./stores/appStore";

// Started before the first render, so that the back end answers while the page renders; it takes
// the lock state the start-up script asked for.
void useAppStore.getState().initSecurity();

ReactDOM.createRoot(document.getElementById("root")!).render(
  <React.StrictMode>
    <StartupGate />
    <StorageWarning />
  </React.StrictMode>,
);
