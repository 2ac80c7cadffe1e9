// The application as a desktop installs it: the menu entry and the AppStream metadata through
// their validators, `make install` under a PREFIX and a DESTDIR, `make package` (its contents,
// control fields, manual page, the hardening its program was built with, lintian and apt's
// resolution, whether or not the package is installed here already), `--help` and `--version`
// without a window, and the program from the extracted package, whose window carries the embedded
// icon and the application id. Also renders the icon at 16, 32 and 128 px on a light and a dark background
// into build/web-test-artifacts for review.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { artifacts, closeWindowOf, exitOf, stopChild, tempDir, waitFor, windowOf } from "./support/app.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const APP_ID = "org.brindlemar.Brindlemar";
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const packageFile = path.join(root, "build/brindlemar_1.0.0_amd64.deb");
const embeddedPixels = () => readFileSync(path.join(root, "build/generated/window-icon.rgba"));

// The environment of a nested make: none of the calling make's own settings (its job server
// among them) leak into it.
const makeEnv = Object.fromEntries(Object.entries(process.env).filter(([k]) => !["MAKEFLAGS", "MFLAGS", "MAKELEVEL"].includes(k)));

// One run of a tool, bounded; the test fails with the tool's own words when it does.
function run(cmd, args, { env = process.env, timeout = 120000, cwd = root, ok = true } = {}) {
  const result = spawnSync(cmd, args, { env, timeout, cwd, encoding: "utf8", maxBuffer: 64 << 20 });
  if (result.error) throw result.error;
  if (ok) assert.equal(result.status, 0, `${cmd} ${args.join(" ")} ended with ${result.status}:\n${result.stdout}\n${result.stderr}`);
  return result;
}

// The files under `dir`, relative to it and sorted.
function filesUnder(dir) {
  const found = [];
  const walk = (at) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const full = path.join(at, entry.name);
      if (entry.isDirectory()) walk(full);
      else found.push(path.relative(dir, full));
    }
  };
  walk(dir);
  return found.sort();
}

// What the install rules put under the prefix.
const installedFiles = [
  "bin/brindlemar",
  `share/applications/${APP_ID}.desktop`,
  ...ICON_SIZES.map((s) => `share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`),
  `share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
  "share/man/man1/brindlemar.1.gz",
  `share/metainfo/${APP_ID}.metainfo.xml`,
].sort();

// The package holds those under /usr and what Debian asks of every package.
const packagedFiles = [
  ...installedFiles,
  "share/doc/brindlemar/changelog.gz",
  "share/doc/brindlemar/copyright",
].map((f) => `usr/${f}`).sort();

function desktopEntry(file) {
  const entry = {};
  for (const line of readFileSync(file, "utf8").split("\n")) {
    const m = line.match(/^([A-Za-z]+)=(.*)$/);
    if (m) entry[m[1]] = m[2];
  }
  return entry;
}

function pngSize(file) {
  const png = readFileSync(file);
  assert.equal(png.subarray(1, 4).toString(), "PNG", file);
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20), bitDepth: png[24], colourType: png[25] };
}

// The images of a _NET_WM_ICON property as `xprop -f _NET_WM_ICON 32c` prints it: width, height,
// then one ARGB number a pixel, for each image in turn.
function iconImages(xpropLine) {
  const numbers = xpropLine.slice(xpropLine.indexOf("=") + 1).split(",").map((n) => Number(n.trim()));
  const images = [];
  for (let at = 0; at + 2 <= numbers.length;) {
    const [width, height] = numbers.slice(at, at + 2);
    images.push({ width, height, argb: numbers.slice(at + 2, at + 2 + width * height) });
    at += 2 + width * height;
  }
  return images;
}

// The embedded RGBA bytes as the ARGB numbers X11 carries.
function argbOf(rgba) {
  const argb = [];
  for (let i = 0; i < rgba.length; i += 4) argb.push(((rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) >>> 0);
  return argb;
}

const scratch = tempDir("brindlemar-desktop-");
let version;

before(() => {
  // The version every file must agree with is the program's own.
  const answer = run(path.join(root, "build/brindlemar"), ["--version"], { env: { PATH: process.env.PATH } });
  version = answer.stdout.trim().replace(/^Brindlemar /, "");
  assert.match(version, /^\d+\.\d+\.\d+$/);
});

after(() => rmSync(scratch, { recursive: true, force: true }));

test("--help and --version answer on standard output without a display, a window or a data folder", () => {
  const home = path.join(scratch, "options-home");
  mkdirSync(home);
  // No DISPLAY: a program that tried to open its window would fail instead.
  const env = { PATH: process.env.PATH, HOME: home };
  const cases = [
    ["--version", /^Brindlemar \d+\.\d+\.\d+\n$/],
    ["--help", /^Usage: brindlemar \[OPTION\]\n[\s\S]*--help [\s\S]*--version [\s\S]*org\.brindlemar\.Brindlemar/],
  ];
  for (const [option, expected] of cases) {
    const answer = run(path.join(root, "build/brindlemar"), [option], { env });
    assert.match(answer.stdout, expected, option);
    assert.equal(answer.stderr, "", option);
  }
  const wrong = run(path.join(root, "build/brindlemar"), ["--no-such-option"], { env, ok: false });
  assert.equal(wrong.status, 2);
  assert.equal(wrong.stdout, "");
  assert.match(wrong.stderr, /unknown option --no-such-option\nTry 'brindlemar --help'/);
  assert.deepEqual(readdirSync(home), [], "nothing was written under HOME");
});

test("the menu entry and the metadata pass their validators and name the one application id", () => {
  const desktopFile = path.join(root, `data/${APP_ID}.desktop`);
  const metainfo = path.join(root, `data/${APP_ID}.metainfo.xml`);
  const validated = run("desktop-file-validate", [desktopFile]);
  assert.equal(validated.stdout + validated.stderr, "", "desktop-file-validate reports nothing");
  const checked = run("appstreamcli", ["validate", "--no-net", "--no-color", metainfo]);
  assert.doesNotMatch(checked.stdout + checked.stderr, /^[EW]: /m, "no error and no warning");
  assert.match(checked.stdout, /Validation was successful/);

  const entry = desktopEntry(desktopFile);
  assert.equal(entry.Type, "Application");
  assert.equal(entry.Name, "Brindlemar");
  assert.equal(entry.Comment, "Legal Trust Management Application");
  assert.equal(entry.Exec, "brindlemar");
  assert.equal(entry.Icon, APP_ID);
  assert.equal(entry.StartupWMClass, APP_ID);
  assert.equal(entry.Terminal, "false");
  assert.equal(entry.StartupNotify, "true");
  assert.match(entry.Categories, /^Office;\w+;$/);
  assert.ok(entry.GenericName && entry.Keywords, "GenericName and Keywords");

  const xml = readFileSync(metainfo, "utf8");
  assert.match(xml, /<component type="desktop-application">/);
  assert.match(xml, new RegExp(`<id>${APP_ID.replaceAll(".", "\\.")}</id>`));
  assert.match(xml, new RegExp(`<launchable type="desktop-id">${APP_ID.replaceAll(".", "\\.")}\\.desktop</launchable>`));
  assert.match(xml, /<metadata_license>CC0-1\.0<\/metadata_license>/);
  assert.match(xml, /<binary>brindlemar<\/binary>/);
  assert.match(xml, /<content_rating type="oars-1\.1"\/>/);
  assert.match(xml, new RegExp(`<release version="${version.replaceAll(".", "\\.")}" date="\\d{4}-\\d{2}-\\d{2}">`));
});

test("make install puts exactly the program, the menu entry, the metadata, the icons and the manual page under DESTDIR and PREFIX", () => {
  const destdir = path.join(scratch, "destdir");
  const prefix = "/opt/brindlemar";
  run("make", ["--no-print-directory", "install", `DESTDIR=${destdir}`, `PREFIX=${prefix}`], { env: makeEnv, timeout: 240000 });
  const installed = path.join(destdir, prefix);
  assert.deepEqual(filesUnder(destdir), installedFiles.map((f) => path.join(prefix.slice(1), f)));
  assert.equal(statSync(path.join(installed, "bin/brindlemar")).mode & 0o777, 0o755);
  for (const size of ICON_SIZES) {
    const png = pngSize(path.join(installed, `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`));
    // 8-bit RGBA (colour type 6), at the size its folder names.
    assert.deepEqual(png, { width: size, height: size, bitDepth: 8, colourType: 6 }, `${size} px`);
  }
  // The installed tree as a whole: the metadata's launchable and icon are found in it.
  const tree = run("appstreamcli", ["validate-tree", "--no-net", "--no-color", path.join(installed)]);
  assert.doesNotMatch(tree.stdout + tree.stderr, /^[EW]: /m);
  // The installed program stands on its own.
  const answer = run(path.join(installed, "bin/brindlemar"), ["--version"], { env: { PATH: process.env.PATH } });
  assert.equal(answer.stdout, `Brindlemar ${version}\n`);
});

test("the icon tool refuses a rendering that is not 32 x 32, writing nothing", () => {
  const out = path.join(scratch, "wrong-size");
  mkdirSync(out);
  const refused = run(
    path.join(root, "build/brindlemar-icon-pixels"),
    [path.join(root, `build/icons/hicolor/16x16/apps/${APP_ID}.png`), path.join(out, "icon.cpp"), path.join(out, "icon.rgba")],
    { ok: false },
  );
  assert.equal(refused.status, 1);
  assert.match(refused.stderr, /is not a 32x32 RGBA image of 8 bits a channel/);
  assert.deepEqual(readdirSync(out), []);
  assert.equal(embeddedPixels().length, 32 * 32 * 4);
});

// Later tests read the package this one builds.
let packaged;

test("make package builds the Debian package: its files and control fields", () => {
  rmSync(packageFile, { force: true });
  run("make", ["--no-print-directory", "package"], { env: makeEnv, timeout: 240000 });
  assert.ok(existsSync(packageFile), packageFile);

  const field = (name) => run("dpkg-deb", ["--field", packageFile, name]).stdout.trimEnd();
  assert.equal(field("Package"), "brindlemar");
  assert.equal(field("Version"), version);
  assert.equal(field("Architecture"), "amd64");
  assert.equal(field("Section"), "misc");
  assert.equal(field("Priority"), "optional");
  assert.match(field("Maintainer"), /^Brindlemar <[^@\s]+@[^@\s]+>$/);
  const [synopsis, ...extended] = field("Description").split("\n");
  assert.match(synopsis, /^\S.{10,78}$/);
  assert.ok(extended.length >= 3 && extended.every((l) => l.startsWith(" ")), "an extended description");
  // Depends is computed from the libraries the program links.
  const depends = field("Depends").split(/,\s*/).map((d) => d.split(" ")[0]);
  for (const library of ["libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libsqlite3-0", "libssl3"])
    assert.ok(depends.includes(library), `Depends names ${library}: ${depends.join(", ")}`);

  // Contents: exactly the expected files, owned by root, the program executable, the rest not.
  const listing = run("dpkg-deb", ["--contents", packageFile]).stdout.trim().split("\n");
  const files = [];
  for (const line of listing) {
    const [mode, owner, , , , name] = line.split(/\s+/);
    assert.equal(owner, "root/root", name);
    if (mode.startsWith("d")) {
      assert.equal(mode, "drwxr-xr-x", name);
      continue;
    }
    const file = name.replace(/^\.\//, "");
    files.push(file);
    assert.equal(mode, file === "usr/bin/brindlemar" ? "-rwxr-xr-x" : "-rw-r--r--", file);
  }
  assert.deepEqual(files.sort(), packagedFiles);

  packaged = path.join(scratch, "package-root");
  run("dpkg-deb", ["-x", packageFile, packaged]);
  // Stripped, and still holding the window icon's pixels.
  const program = readFileSync(path.join(packaged, "usr/bin/brindlemar"));
  assert.ok(program.indexOf(embeddedPixels()) >= 0, "the icon's pixels are embedded in the packaged program");
  assert.doesNotMatch(run("readelf", ["--section-headers", "--wide", path.join(packaged, "usr/bin/brindlemar")]).stdout, /\.symtab/);

});

test("lintian reports no error, no warning and no hardening tag on the package, and overrides nothing without a reason", () => {
  assert.ok(packaged, "the package was built and extracted by the test before");
  const lint = run("lintian", ["--tag-display-limit", "0", "--info", "--show-overrides", packageFile], { ok: false, timeout: 180000 });
  assert.doesNotMatch(lint.stdout, /^[EW]: /m, lint.stdout);
  // The hardening tags are information only; each still says the program lacks a protection.
  assert.doesNotMatch(lint.stdout, /^\w: brindlemar: hardening-/m, lint.stdout);
  assert.equal(lint.status, 0, lint.stdout + lint.stderr);
  // An overridden tag is shown as "O:"; an override needs its reason on the line above it.
  const overridesFile = path.join(packaged, "usr/share/lintian/overrides/brindlemar");
  const overrides = existsSync(overridesFile) ? readFileSync(overridesFile, "utf8").split("\n") : [];
  overrides.forEach((line, i) => {
    if (line.startsWith("brindlemar: ")) assert.match(overrides[i - 1] ?? "", /^# \S/, `a reason above "${line}"`);
  });
  if (overrides.length === 0) assert.doesNotMatch(lint.stdout, /^O: /m, lint.stdout);
});

test("the packaged program carries the distribution's hardening: stack protector, fortified calls, RELRO, BIND_NOW, PIE", () => {
  assert.ok(packaged, "the package was built and extracted by the test before");
  // Debian 12's own flags do not ask for control-flow protection, so it is not required here.
  const checked = run("hardening-check", ["--nocfprotection", path.join(packaged, "usr/bin/brindlemar")], { ok: false });
  assert.equal(checked.status, 0, checked.stdout + checked.stderr);
  for (const feature of ["Position Independent Executable", "Stack protected", "Fortify Source functions", "Read-only relocations", "Immediate binding"])
    assert.match(checked.stdout, new RegExp(`^ ${feature}: yes`, "m"), checked.stdout);
});

test("the manual page: compressed as Debian wants, rendered without a warning, the program's version and every option --help names", () => {
  assert.ok(packaged, "the package was built and extracted by the test before");
  const page = path.join(packaged, "usr/share/man/man1/brindlemar.1.gz");
  const gz = readFileSync(page);
  // gzip -9n: no file name (FLG bit 3) and no time stamp in the header, the best compression (XFL 2).
  assert.deepEqual([gz[0], gz[1], gz[2]], [0x1f, 0x8b, 8]);
  assert.equal(gz[3] & 0x08, 0, "no file name in the header");
  assert.equal(gz.readUInt32LE(4), 0, "no time stamp in the header");
  assert.equal(gz[8], 2, "compressed with -9");

  const rendered = run("man", ["--warnings", "-E", "UTF-8", "-l", page], { env: { ...process.env, MANWIDTH: "80", MAN_KEEP_FORMATTING: "" } });
  assert.equal(rendered.stderr, "", "man reports nothing");
  const text = rendered.stdout.replace(/.\x08/g, "");
  assert.match(text, /^NAME\n\s+brindlemar - /m);
  assert.match(text, new RegExp(`Brindlemar ${version.replaceAll(".", "\\.")}\\s+`));
  for (const section of ["SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES"])
    assert.match(text, new RegExp(`^${section}$`, "m"), section);
  assert.match(text, new RegExp(`~/\\.local/share/${APP_ID.replaceAll(".", "\\.")}/`), "where the data is kept");
  for (const file of packagedFiles.filter((f) => !f.startsWith("usr/share/icons/") && !f.startsWith("usr/share/doc/")))
    assert.ok(text.includes(`/${file}`), `the page names /${file}`);

  const help = run(path.join(packaged, "usr/bin/brindlemar"), ["--help"], { env: { PATH: process.env.PATH } }).stdout;
  const options = [...help.matchAll(/^\s+(--[a-z-]+)/gm)].map((m) => m[1]);
  assert.ok(options.includes("--help") && options.includes("--version"), help);
  for (const option of options) assert.ok(text.includes(option), `the page names ${option}`);
});

test("apt resolves the package's dependencies against this system, whether or not it is installed here", () => {
  assert.ok(packaged, "the package was built and extracted by the test before");
  // Simulated: nothing is installed. --reinstall: where this version is installed already, apt
  // would otherwise answer that it is the newest and resolve nothing.
  const apt = run("apt-get", ["install", "--simulate", "--reinstall", "--no-install-recommends", packageFile], { timeout: 120000 });
  // "Inst brindlemar (1.0.0 ...)", or "Inst brindlemar [<installed version>] (1.0.0 ...)".
  assert.match(apt.stdout, new RegExp(`^Inst brindlemar (\\[[^\\]]+\\] )?\\(${version.replaceAll(".", "\\.")} `, "m"), apt.stdout);
});

test("the packaged program shows its window with the embedded icon and the application id as WM_CLASS", async (t) => {
  assert.ok(packaged, "the package was built and extracted by the test before");
  const home = path.join(scratch, "home");
  mkdirSync(home);
  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    ...(process.env.XAUTHORITY ? { XAUTHORITY: process.env.XAUTHORITY } : {}),
    HOME: home,
    XDG_DATA_DIRS: path.join(packaged, "usr/share"),
    BRINDLEMAR_LOG_STYLE: "never",
  };
  const child = spawn(path.join(packaged, "usr/bin/brindlemar"), ["--startup-probe"], { env, stdio: ["ignore", "pipe", "pipe"] });
  t.after(() => stopChild(child, { what: "the packaged program" }));
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));

  // The page's first request: its document came out of the program itself.
  await waitFor(() => stdout.includes("first-command\n") || child.exitCode !== null, { timeout: 60000, what: "the page's first request" });
  assert.ok(stdout.includes("first-command\n"), `the program ended early:\n${stderr}`);
  const window = await waitFor(() => windowOf(child.pid), { timeout: 30000, what: "the program's window" });

  const props = run("xprop", ["-id", window.id, "-f", "_NET_WM_ICON", "32c", "WM_CLASS", "_NET_WM_ICON"]).stdout;
  const wmClass = props.match(/^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$/m);
  assert.ok(wmClass, props.slice(0, 200));
  const startupClass = desktopEntry(path.join(packaged, `usr/share/applications/${APP_ID}.desktop`)).StartupWMClass;
  assert.deepEqual([wmClass[1], wmClass[2]], [APP_ID, APP_ID]);
  assert.equal(startupClass, wmClass[2], "the desktop file's StartupWMClass is the window's class");

  const iconLine = props.split("\n").find((l) => l.startsWith("_NET_WM_ICON"));
  const images = iconImages(iconLine);
  assert.deepEqual(images.map((i) => [i.width, i.height]), [[32, 32]]);
  const expected = argbOf(embeddedPixels());
  assert.equal(images[0].argb.length, expected.length);
  const differing = images[0].argb.findIndex((p, i) => p !== expected[i]);
  assert.equal(differing, -1, `pixel ${differing} differs`);
  // Not a blank image: the icon's tile is opaque at its centre.
  assert.equal(expected[16 * 32 + 16] >>> 24, 255);

  await closeWindowOf(child.pid);
  assert.equal(await exitOf(child, { what: "the packaged program" }), 0);
  // The data folder is named by the application id, as it always was.
  assert.ok(existsSync(path.join(home, `.local/share/${APP_ID}/brindlemar.db`)), "the database in the data folder");
});

test("the icon at 16, 32 and 128 px on a light and a dark panel, saved for review", () => {
  assert.ok(packaged, "the package was built and extracted by the test before");
  const icon = (size) => readFileSync(path.join(packaged, `usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`)).toString("base64");
  const panels = [["#f3f4f6", 0], ["#1f2937", 180]];
  const images = panels.map(([colour, top]) => `
    <rect y="${top}" width="400" height="180" fill="${colour}"/>
    <image x="24" y="${top + 82}" width="16" height="16" xlink:href="data:image/png;base64,${icon(16)}"/>
    <image x="64" y="${top + 74}" width="32" height="32" xlink:href="data:image/png;base64,${icon(32)}"/>
    <image x="128" y="${top + 26}" width="128" height="128" xlink:href="data:image/png;base64,${icon(128)}"/>`);
  const sheet = path.join(scratch, "icon-preview.svg");
  writeFileSync(sheet, `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="400" height="360">${images.join("")}</svg>`);
  mkdirSync(artifacts, { recursive: true });
  const shot = path.join(artifacts, "icon-sizes.png");
  run("rsvg-convert", ["--output", shot, sheet]);
  const { width, height } = pngSize(shot);
  assert.deepEqual([width, height], [400, 360]);
});
