import React from "react";
import ReactDOM from "react-dom/client";
import StartupGate from "./StartupGate";
import StorageWarning from "./components/StorageWarning";
import "./stores/settingsStore";
import { useAppStore } from "./stores/appStore";
import "./index.css";
// The text editor's styles, in the one style sheet the page loads.
import "./components/VariableEditor.css";

// Asked before the first render, so that the back end answers while the page renders.
void useAppStore.getState().initSecurity();

ReactDOM.createRoot(document.getElementById("root")!).render(
  <React.StrictMode>
    <StartupGate />
    <StorageWarning />
  </React.StrictMode>,
);
