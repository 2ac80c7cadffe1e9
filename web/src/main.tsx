// The start-up script: the lock state is asked for at once, while the screens' code (React among
// it) loads and runs in its own script, so the back end answers while the page is still parsing.
// The style sheet stays with this script, which the page links before any script runs.
import { startLockStateRead } from "./bridge/security";
import "./index.css";
// The text editor's styles, in the one style sheet the page loads.
import "./components/VariableEditor.css";

startLockStateRead();

import("./app").catch(() => {
  const root = document.getElementById("root");
  if (root) root.textContent = "Brindlemar could not load its screens. Close the window and start it again.";
});
