// The accessibility check of a screen: axe-core run in the window on what the screen shows, in
// the light theme and, inside the application frame, in the dark one too. A critical or serious
// violation fails the check, except a colour contrast that the screens' own descriptions fix:
// those nodes are listed in KNOWN_CONTRAST, each with the colour it is given, so any other one
// fails.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const AXE_SOURCE = readFileSync(path.join(root, "web/node_modules/axe-core/axe.min.js"), "utf8");

// Text colours the screens' descriptions name themselves; the contrast they give is theirs.
// Each entry: the theme, a piece of the node's markup, the colours axe measured, and why.
export const KNOWN_CONTRAST = [];

const known = (theme, node) => {
  const data = node.any?.[0]?.data ?? {};
  return KNOWN_CONTRAST.some((k) => k.theme === theme && node.html.includes(k.html) &&
    k.fg === data.fgColor && k.bg === data.bgColor);
};

async function runAxe(session) {
  // The engine is sent once per loaded document.
  if (!(await session.execute("return !!window.axe;"))) await session.execute(`${AXE_SOURCE}\nreturn true;`);
  const result = await session.run(`
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return { passes: r.passes.length, violations: r.violations.map((v) => ({ id: v.id, impact: v.impact,
      nodes: v.nodes.map((n) => ({ target: n.target.join(" "), html: n.html.slice(0, 200), impact: n.impact,
        any: n.any.map((a) => ({ id: a.id, data: a.data && typeof a.data === "object" ? { fgColor: a.data.fgColor, bgColor: a.data.bgColor, contrastRatio: a.data.contrastRatio } : null })) })) })) };`);
  if (!result.ok) throw new Error(`axe did not run: ${result.e}`);
  return result.v;
}

// The serious and critical findings in one theme, apart from the known colour nodes.
function findings(result, theme) {
  const found = [];
  const lesser = new Set();
  let listed = 0;
  for (const v of result.violations) {
    for (const node of v.nodes) {
      const impact = node.impact ?? v.impact;
      if (impact !== "critical" && impact !== "serious") {
        lesser.add(v.id);
        continue;
      }
      if (v.id === "color-contrast" && known(theme, node)) {
        listed++;
        continue;
      }
      const data = node.any?.[0]?.data;
      found.push(`${theme} ${v.id} (${impact}) ${node.target}: ${node.html}${data?.fgColor ? ` ${data.fgColor} on ${data.bgColor} ${data.contrastRatio}:1` : ""}`);
    }
  }
  return { found, listed, lesser: [...lesser] };
}

// The colours have settled once the theme's transitions have run to their end.
const settled = (session) => session.run(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await Promise.all(document.getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished.catch(() => {})));
  return true;`);

const frame = "#root > [data-view=app]";

// Runs `each(theme)` for every theme the screen can show: the current one first, then the other
// one inside the application frame (set on the frame as its toggle does, and set back after);
// "fixed" for the full-window views, whose colours do not change.
export async function inEachTheme(session, each) {
  // The pointer is left where the test's last click put it; a hover there would make the
  // colours depend on which check clicked last. It rests in the window's top-left corner.
  await session.pointerTo(0, 0);
  const inFrame = await session.execute(`return !!document.querySelector("${frame}");`);
  if (!inFrame) {
    await settled(session);
    return [await each("fixed")];
  }
  const dark = await session.execute(`return document.querySelector("${frame}").classList.contains("dark");`);
  const results = [];
  try {
    for (const theme of dark ? ["dark", "light"] : ["light", "dark"]) {
      await session.execute(`document.querySelector("${frame}").classList.toggle("dark", arguments[0]); return true;`, [theme === "dark"]);
      await settled(session);
      results.push(await each(theme));
    }
  } finally {
    await session.execute(`document.querySelector("${frame}").classList.toggle("dark", arguments[0]); return true;`, [dark]);
    await settled(session);
  }
  return results;
}

// The screen's critical and serious findings in one theme, with the counts printed.
export async function accessibilityFindings(session, name, theme) {
  const result = await runAxe(session);
  const { found, listed, lesser } = findings(result, theme);
  console.log(`axe ${name} (${theme}): ${result.passes} rules passed, ${found.length} critical or serious, ` +
    `${listed} listed colour nodes${lesser.length > 0 ? `; moderate or minor: ${lesser.join(", ")}` : ""}`);
  return found;
}
