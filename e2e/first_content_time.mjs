// Measures how long the demo's first page takes to show its content: from
// navigation to the to-do page's "Add" button being visible, in a fresh
// browser context each time (nothing cached), median of 10 loads after one
// warm-up, with the built demo served by `qvapkg serve`. A measurement, not a
// test:
//
//   node e2e/first_content_time.mjs
//
// QVAPKG_BUILD_DIR picks the build (default build/debug).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { examplesDir, launchBrowser, startServe } from "./qvapkg_server.mjs";

const work = mkdtempSync(path.join(tmpdir(), "qvapkg-first-content-"));
const server = await startServe([path.join(examplesDir, "demo.qvapkg")], path.join(work, "data"));
const browser = await launchBrowser();
try {
  const times = [];
  for (let i = 0; i <= 10; i++) {
    const context = await browser.newContext({ viewport: { width: 375, height: 667 } });
    const page = await context.newPage();
    const start = performance.now();
    await page.goto(server.url, { waitUntil: "commit" });
    await page.frameLocator('iframe[name="view-1"]').locator(".add-button").waitFor({ state: "visible" });
    if (i > 0) times.push(Math.round(performance.now() - start));
    await context.close();
  }
  times.sort((a, b) => a - b);
  console.log(`first content (ms): ${times.join(" ")}; median ${(times[4] + times[5]) / 2}`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
