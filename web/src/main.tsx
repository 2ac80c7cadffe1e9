import React from "react";
import ReactDOM from "react-dom/client";
import StartupGate from "./StartupGate";
import "./stores/settingsStore";
import "./index.css";

ReactDOM.createRoot(document.getElementById("root")!).render(
  <React.StrictMode>
    <StartupGate />
  </React.StrictMode>,
);
