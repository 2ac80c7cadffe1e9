import { useEffect, useState } from "react";
import { callCommand } from "./bridge";

type Status = { kind: "waiting" } | { kind: "ready" } | { kind: "failed"; error: string };

// Shown until the application's screens take over: proves the bridge answers.
export default function StartScreen() {
  const [status, setStatus] = useState<Status>({ kind: "waiting" });

  useEffect(() => {
    callCommand<string>("ping")
      .then((reply) => setStatus(reply === "pong" ? { kind: "ready" } : { kind: "failed", error: String(reply) }))
      .catch((error: unknown) => {
        console.error("Failed to reach the back end:", error);
        setStatus({ kind: "failed", error: String(error) });
      });
  }, []);

  return (
    <div className="min-h-screen flex items-center justify-center bg-gray-100 text-gray-900">
      <div className="bg-white rounded-lg shadow p-8 text-center">
        <h1 className="text-2xl font-semibold mb-2">Brindlemar</h1>
        <p className="text-gray-600">Legal Trust Management Application</p>
        <p id="startup-status" data-status={status.kind} className="mt-4 text-sm">
          {status.kind === "waiting" && <span className="text-gray-500">Starting...</span>}
          {status.kind === "ready" && <span className="text-green-600">Ready</span>}
          {status.kind === "failed" && <span className="text-red-600">{status.error}</span>}
        </p>
      </div>
    </div>
  );
}
