// First content: from navigation to the keyed-list app's "Create" button
// on screen (e2e/fixtures/keyed-list), against the same first screen as one
// static page of the same package (reference/first-screen.html), served by
// the same `qvapkg serve`. Each load is in a fresh browser context (nothing
// cached); the two alternate (A B, then B A) after one warm-up pair, and
// the medians are printed with the machine's load beside them. A
// measurement, not a test:
//
//   node e2e/first_content_time.mjs [rounds]     (default 10)
//
// QVAPKG_BUILD_DIR picks the build (default build/debug). The keyed-list
// benchmark (keyed_list_benchmark.mjs) reports the same figures.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser, startServe, tool } from "./qvapkg_server.mjs";

export const keyedListFixture = path.join(path.dirname(new URL(import.meta.url).pathname), "fixtures", "keyed-list");
export const viewport = { width: 375, height: 667 };

export function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Milliseconds from navigation to the "Create" button on screen, in a
// fresh context (nothing cached).
async function firstContent(browser, url, buttonFrame) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const start = performance.now();
  await page.goto(url, { waitUntil: "commit" });
  await buttonFrame(page).locator("#run").waitFor({ state: "visible" });
  const time = performance.now() - start;
  await context.close();
  return time;
}

/**
 * The median first content of the app served at serverUrl (the keyed-list
 * package) and of its static first screen, over the given rounds.
 * @returns {Promise<{app: number, page: number}>}
 */
export async function measureFirstContent(browser, serverUrl, rounds) {
  const staticUrl = new URL("reference/first-screen.html", serverUrl).href;
  const times = { app: [], page: [] };
  for (let i = 0; i <= rounds; i++) {
    const order = i % 2 ? ["page", "app"] : ["app", "page"];
    for (const which of order) {
      const time = which === "app"
        ? await firstContent(browser, serverUrl, (page) => page.frameLocator('iframe[name="view-1"]'))
        : await firstContent(browser, staticUrl, (page) => page.mainFrame());
      if (i > 0) times[which].push(time);
    }
  }
  return { app: median(times.app), page: median(times.page) };
}

/** Builds the keyed-list package into work and serves it. */
export async function serveKeyedList(work) {
  const packageFile = path.join(work, "keyed-list.qvapkg");
  execFileSync(tool, ["build", keyedListFixture, "-o", packageFile]);
  return startServe([packageFile], path.join(work, "data"));
}

if (process.argv[1] === new URL(import.meta.url).pathname) {
  const rounds = Number(process.argv[2] ?? 10);
  const work = mkdtempSync(path.join(tmpdir(), "qvapkg-first-content-"));
  const server = await serveKeyedList(work);
  const browser = await launchBrowser();
  try {
    const loadBefore = loadavg()[0];
    const f = await measureFirstContent(browser, server.url, rounds);
    console.log(`first content (median of ${rounds}): app ${f.app.toFixed(1)} ms, static page ${f.page.toFixed(1)} ms, ` +
      `ratio ${(f.app / f.page).toFixed(2)}; load average ${loadBefore.toFixed(1)} before, ${loadavg()[0].toFixed(1)} after`);
  } finally {
    await browser.close();
    await server.stop();
    rmSync(work, { recursive: true, force: true });
  }
}
