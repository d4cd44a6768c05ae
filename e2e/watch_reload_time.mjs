// Measures how long a saved change takes to show in the open tab under
// `qvapkg serve --watch`: a copy of the demo's source is served, the to-do
// page's button text is changed and saved, and the time runs until headless
// Chromium shows the new text (rebuild, reload of the app, first render).
// Median of 10 saves after one warm-up. A measurement, not a test:
//
//   node e2e/watch_reload_time.mjs
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser, startServe } from "./qvapkg_server.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const work = mkdtempSync(path.join(tmpdir(), "qvapkg-watch-time-"));
const source = path.join(work, "demo");
cpSync(path.join(here, "..", "examples", "demo"), source, { recursive: true });
const template = path.join(source, "pages", "todo", "todo.qvml");
const original = readFileSync(template, "utf8");

const server = await startServe(["--watch", source], path.join(work, "data"));
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 375, height: 667 } });
  const button = () => page.frameLocator("iframe.view-frame-active").locator(".add-button");
  await page.goto(server.url);
  await button().waitFor();
  const times = [];
  for (let i = 0; i <= 10; i++) {
    const label = `Add ${i}`;
    writeFileSync(template, original.replace(">Add</button>", `>${label}</button>`));
    const saved = performance.now();
    await button().filter({ hasText: label }).waitFor();
    if (i > 0) times.push(Math.round(performance.now() - saved));
  }
  times.sort((a, b) => a - b);
  console.log(`saved change to shown (ms): ${times.join(" ")}; median ${(times[4] + times[5]) / 2}`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
