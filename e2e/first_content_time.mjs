// First content: from navigation to the keyed-list app's "Create" button
// on screen (e2e/fixtures/keyed-list), against the same first screen as one
// static page of the same package (reference/first-screen.html), served by
// the same `qvapkg serve`. Each load is in a fresh browser context (nothing
// cached); the two alternate (A B, then B A) after one warm-up pair, and
// the medians are printed with the machine's load beside them. Two times
// per load: the browser's own first contentful paint of the document that
// holds the button (the view frame's, counted from the tab's navigation),
// and the time until Playwright sees the button, which adds Playwright's
// own finding of a new frame and polling to the app's side. A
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

// When a document painted its first content, in milliseconds from the
// navigation of its tab.
async function firstPaintOf(frame) {
  const times = await frame.evaluate(async () => {
    for (let i = 0; i < 100; i++) {
      const paint = performance.getEntriesByName("first-contentful-paint")[0];
      if (paint) return [performance.timeOrigin + paint.startTime, top.performance.timeOrigin];
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    return null;
  });
  if (!times) throw new Error("no first contentful paint in " + frame.url());
  return times[0] - times[1];
}

// Milliseconds from navigation to the "Create" button on screen, in a
// fresh context (nothing cached): {paint, seen}.
async function firstContent(browser, url, frameName) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const start = performance.now();
  await page.goto(url, { waitUntil: "commit" });
  const frame = frameName ? page.frameLocator(`iframe[name="${frameName}"]`) : page.mainFrame();
  await frame.locator("#run").waitFor({ state: "visible" });
  const seen = performance.now() - start;
  const paint = await firstPaintOf(frameName ? page.frame({ name: frameName }) : page.mainFrame());
  await context.close();
  return { paint, seen };
}

/**
 * The median first content of the app served at serverUrl (the keyed-list
 * package) and of its static first screen, over the given rounds, by
 * first contentful paint and by what Playwright sees.
 * @returns {Promise<{app: number, page: number, seen: {app: number, page: number}}>}
 */
export async function measureFirstContent(browser, serverUrl, rounds) {
  const staticUrl = new URL("reference/first-screen.html", serverUrl).href;
  const times = { app: [], page: [] };
  for (let i = 0; i <= rounds; i++) {
    const order = i % 2 ? ["page", "app"] : ["app", "page"];
    for (const which of order) {
      const time = which === "app"
        ? await firstContent(browser, serverUrl, "view-1")
        : await firstContent(browser, staticUrl, null);
      if (i > 0) times[which].push(time);
    }
  }
  const medianOf = (list, key) => median(list.map((t) => t[key]));
  return {
    app: medianOf(times.app, "paint"), page: medianOf(times.page, "paint"),
    seen: { app: medianOf(times.app, "seen"), page: medianOf(times.page, "seen") }
  };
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
    const line = (what, t) => `${what}: app ${t.app.toFixed(1)} ms, static page ${t.page.toFixed(1)} ms, ratio ${(t.app / t.page).toFixed(2)}`;
    console.log(`first content, median of ${rounds}; load average ${loadBefore.toFixed(1)} before, ${loadavg()[0].toFixed(1)} after`);
    console.log(line("first contentful paint", f));
    console.log(line("seen by Playwright", f.seen));
  } finally {
    await browser.close();
    await server.stop();
    rmSync(work, { recursive: true, force: true });
  }
}
