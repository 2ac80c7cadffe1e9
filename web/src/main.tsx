import React from "react";
import ReactDOM from "react-dom/client";
import StartScreen from "./StartScreen";
import "./index.css";

ReactDOM.createRoot(document.getElementById("root")!).render(
  <React.StrictMode>
    <StartScreen />
  </React.StrictMode>,
);
