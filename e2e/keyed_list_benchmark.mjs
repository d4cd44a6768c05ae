// The keyed-list benchmark: the nine operations of e2e/fixtures/keyed-list,
// once as the mini-app (served by `qvapkg serve`, measured in its view frame)
// and once as the page written by hand against the DOM
// (fixtures/keyed-list/reference/rows.html, a static file of the same
// package, so the same server serves both). Each operation is timed from the
// real click (the click event's time stamp) to the first animation frame
// after the frame in which its result was in the DOM, that is to the frame
// that painted it; the mini-app's time includes its hops between frames. The
// two sides alternate (A B, then B A) for every operation, and every result
// is checked against a model of the rows, so a fast but wrong runtime fails.
// Also measured: the script heap that 1,000 rows add (across the app's
// frames, and of the frame that shows the rows alone), and the first content
// of the app against the same first screen as one static page.
//
//   node e2e/keyed_list_benchmark.mjs [rounds]     (default 10)
//
// QVAPKG_BUILD_DIR picks the build (default build/debug).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { measureFirstContent, median, serveKeyedList, viewport } from "./first_content_time.mjs";
import { launchBrowser } from "./qvapkg_server.mjs";

// What a side shows: its rows as [id, label] and the selected id. Both
// sides number their rows from 1 in the order they make them.
function createModel() {
  return { rows: [], selected: 0, nextId: 1 };
}

function buildRows(model, count) {
  const rows = [];
  for (let i = 0; i < count; i++, model.nextId++) rows.push([model.nextId, "row " + model.nextId]);
  return rows;
}

// The operations in the order they run; `before` brings a side to the state
// the operation starts from (untimed), `target` is the element clicked,
// `apply` changes the model as the operation must change the page, and
// `probe` is the row whose content tells that the page has caught up.
const operations = [
  { name: "create 1,000 rows", before: ["clear"], target: "#run",
    apply: (m) => { m.rows = buildRows(m, 1000); m.selected = 0; }, probe: (m) => m.rows.length - 1 },
  { name: "replace all 1,000", before: ["run"], target: "#run",
    apply: (m) => { m.rows = buildRows(m, 1000); m.selected = 0; }, probe: (m) => m.rows.length - 1 },
  { name: "update every 10th row", before: [], target: "#update",
    apply: (m) => { for (let i = 0; i < m.rows.length; i += 10) m.rows[i][1] += " !!!"; }, probe: () => 990 },
  { name: "select a row", before: [], target: ".rows > :nth-child(5) > .label",
    apply: (m) => { m.selected = m.rows[4][0]; }, probe: () => 4 },
  { name: "swap two rows", before: [], target: "#swaprows",
    apply: (m) => { const r = m.rows; [r[1], r[998]] = [r[998], r[1]]; }, probe: () => 998 },
  { name: "remove a row", before: [], target: ".rows > :nth-child(3) > .remove",
    apply: (m) => { m.rows.splice(2, 1); }, probe: () => 2 },
  { name: "create 10,000 rows", before: ["clear"], target: "#runlots",
    apply: (m) => { m.rows = buildRows(m, 10000); m.selected = 0; }, probe: (m) => m.rows.length - 1 },
  { name: "append 1,000 to 1,000", before: ["clear", "run"], target: "#add",
    apply: (m) => { m.rows = m.rows.concat(buildRows(m, 1000)); }, probe: (m) => m.rows.length - 1 },
  { name: "clear 1,000", before: ["run"], target: "#clear",
    apply: (m) => { m.rows = []; m.selected = 0; }, probe: () => -1 },
];

const untimed = {
  clear: (m) => { m.rows = []; m.selected = 0; },
  run: (m) => { m.rows = buildRows(m, 1000); m.selected = 0; },
};

// Runs in the frame that holds the rows: arms a timer on the next click and
// resolves, at the frame after the one that shows the expected state, with
// the milliseconds since the click.
function armTimer(expect) {
  const list = document.querySelector(".rows");
  const caughtUp = () => {
    if (list.children.length !== expect.count) return false;
    if (expect.index < 0) return true;
    const row = list.children[expect.index];
    return row.children[0].textContent === String(expect.id) &&
      row.children[1].textContent === expect.label &&
      row.classList.contains("danger") === expect.danger;
  };
  window.__benchTime = new Promise((resolve) => {
    document.addEventListener("click", (event) => {
      const start = event.timeStamp;
      const onFrame = () => {
        if (caughtUp()) requestAnimationFrame(() => resolve(performance.now() - start));
        else requestAnimationFrame(onFrame);
      };
      requestAnimationFrame(onFrame);
    }, { capture: true, once: true });
  });
}

// Runs in the frame that holds the rows: what they show.
function readRows() {
  return Array.from(document.querySelector(".rows").children, (row) =>
    [Number(row.children[0].textContent), row.children[1].textContent, row.classList.contains("danger")]);
}

function expected(model) {
  return model.rows.map(([id, label]) => [id, label, id === model.selected]);
}

function probeOf(model, index) {
  if (index < 0) return { count: model.rows.length, index };
  const [id, label] = model.rows[index];
  return { count: model.rows.length, index, id, label, danger: id === model.selected };
}

// One side of the comparison: a page, the frame that holds its rows and
// the model of what it must show.
async function openSide(browser, name, url, rowsFrame) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(url);
  const frame = await rowsFrame(page);
  await frame.locator("#run").waitFor();
  return { name, context, page, frame, errors, model: createModel() };
}

async function appFrame(page) {
  const handle = await page.locator('iframe[name="view-1"]').elementHandle();
  const frame = await handle.contentFrame();
  await frame.waitForFunction(() => window.__qvView__ && document.querySelector(".rows"));
  return frame;
}

async function check(side, what) {
  const shown = await side.frame.evaluate(readRows);
  const want = expected(side.model);
  const same = shown.length === want.length && shown.every((row, i) => row.every((v, j) => v === want[i][j]));
  if (!same) {
    const at = shown.findIndex((row, i) => !want[i] || row.some((v, j) => v !== want[i][j]));
    throw new Error(`${side.name} after "${what}": row ${at} shows ${JSON.stringify(shown[at])}, ` +
      `expected ${JSON.stringify(want[at])} (${shown.length} rows, expected ${want.length})`);
  }
  if (side.errors.length) throw new Error(`${side.name}: ${side.errors.join("; ")}`);
}

// Clicks and waits until the rows show the model's state; returns the time.
async function clickAndTime(side, selector, operation) {
  const before = structuredClone(side.model);
  operation.apply(side.model);
  const probe = probeOf(side.model, operation.probe(side.model));
  await side.frame.evaluate(armTimer, probe);
  await side.frame.locator(selector).click();
  const time = await Promise.race([
    side.frame.evaluate(() => window.__benchTime),
    new Promise((_, reject) => setTimeout(() => reject(new Error(
      `${side.name}: "${operation.name}" did not show its result in 20 s (${before.rows.length} rows before)`)), 20000)),
  ]);
  await check(side, operation.name);
  return time;
}

async function prepare(side, steps) {
  for (const step of steps) {
    if (step === "clear" && side.model.rows.length === 0) continue;
    await clickAndTime(side, "#" + step, { name: step, apply: untimed[step], probe: (m) => (m.rows.length ? m.rows.length - 1 : -1) });
  }
}

async function heapAfterGc(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usedSize;
}

// The script heap that 1,000 rows add to a side (all the side's frames:
// same-origin frames share one heap), after garbage collection.
async function rowsHeap(side) {
  await prepare(side, ["clear"]);
  const empty = await heapAfterGc(side.page);
  await prepare(side, ["run"]);
  const full = await heapAfterGc(side.page);
  return { empty, full, rows: full - empty };
}

// The browser tells the script heap of each frame of a page (same-origin
// frames share one heap, so the page's total cannot) only to a page that is
// cross-origin isolated: the heap is measured on sides of their own whose
// every response says so. The server's responses are passed on as they are
// otherwise.
const ISOLATION_HEADERS = {
  "cross-origin-opener-policy": "same-origin",
  "cross-origin-embedder-policy": "require-corp",
};

async function serveIsolated(route) {
  const response = await route.fetch();
  await route.fulfill({ response, headers: { ...response.headers(), ...ISOLATION_HEADERS } });
}

// On these sides the rows frame is driven by plain script, not the test
// driver's element lookups: those bring the driver's large script into
// every frame they run in, and what two frames both reach (that script
// too) is counted in one of them, not always the same.
async function waitInFrame(frame, test) {
  for (const deadline = Date.now() + 20000; Date.now() < deadline; await new Promise((r) => setTimeout(r, 20))) {
    if (await frame.evaluate(test).catch(() => false)) return;
  }
  throw new Error(`${frame.url()}: timed out waiting for ${test}`);
}

async function openMeasuredSide(browser, name, url, isApp) {
  const context = await browser.newContext({ viewport });
  await context.route("**/*", serveIsolated);
  const page = await context.newPage();
  await page.goto(url);
  let frame = page.mainFrame();
  if (isApp) {
    for (const deadline = Date.now() + 20000; !(frame = page.frames().find((f) => f.name() === "view-1")); ) {
      if (Date.now() > deadline) throw new Error(`${name}: no view frame`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }
  await waitInFrame(frame, () => Boolean(document.querySelector(".rows") && document.querySelector("#run")));
  if (!(await page.evaluate(() => crossOriginIsolated))) throw new Error(`${name}: the page is not cross-origin isolated`);
  return { name, context, page, frame };
}

// Clicks the button and waits for the count of rows it leaves.
async function press(frame, id, count) {
  await frame.evaluate(({ id, count }) => new Promise((resolve) => {
    document.getElementById(id).click();
    const rows = document.querySelector(".rows");
    const check = () => (rows.children.length === count ? resolve() : requestAnimationFrame(check));
    check();
  }), { id, count });
}

// The script heap of the side's frame that holds the rows and of all its
// frames, after garbage collection; memory the frames share (the engine's
// own) is in neither.
async function frameHeap(side) {
  const cdp = await side.context.newCDPSession(side.page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.detach();
  const { breakdown } = await side.page.evaluate(() => performance.measureUserAgentSpecificMemory());
  const rowsUrl = side.frame.url();
  let frame = 0;
  let all = 0;
  for (const entry of breakdown) {
    if (!entry.types.includes("JavaScript")) continue;
    all += entry.bytes;
    if (entry.attribution.length === 1 && entry.attribution[0].url === rowsUrl) frame += entry.bytes;
  }
  if (frame === 0) throw new Error(`${side.name}: no script heap measured for ${rowsUrl}`);
  return { frame, all };
}

// Per frame, the script heap without rows, with 1,000 and what they add
// (medians of `repeats` measurements), on a side that made and cleared its
// rows a few times first.
async function frameHeaps(browser, name, url, isApp, repeats) {
  const side = await openMeasuredSide(browser, name, url, isApp);
  try {
    for (let i = 0; i < 3; i++) {
      await press(side.frame, "run", 1000);
      await press(side.frame, "clear", 0);
    }
    const empty = [];
    const full = [];
    for (let i = 0; i < repeats; i++) {
      await press(side.frame, "clear", 0);
      empty.push(await frameHeap(side));
      await press(side.frame, "run", 1000);
      full.push(await frameHeap(side));
    }
    const of = (list, which) => median(list.map((m) => m[which]));
    const heap = (which) => ({ empty: of(empty, which), full: of(full, which), rows: of(full, which) - of(empty, which) });
    return { frame: heap("frame"), all: heap("all") };
  } finally {
    await side.context.close();
  }
}

/**
 * Runs the benchmark and returns its figures: per operation the median
 * times of both sides and their ratio, the geometric mean of the ratios,
 * the heaps and the first-content times.
 * @param {{rounds: number, log?: (line: string) => void}} options
 */
export async function runKeyedListBenchmark({ rounds, log = () => {} }) {
  const work = mkdtempSync(path.join(tmpdir(), "qvapkg-keyed-list-"));
  let server;
  let browser;
  try {
    server = await serveKeyedList(work);
    // Memory measured at once instead of at the next collection.
    browser = await launchBrowser(["--enable-blink-features=ForceEagerMeasureMemory"]);
    const referenceUrl = new URL("reference/rows.html", server.url).href;
    const app = await openSide(browser, "mini-app", server.url, appFrame);
    const hand = await openSide(browser, "hand-written", referenceUrl, async (page) => page.mainFrame());
    const times = new Map(operations.map((op) => [op.name, { app: [], hand: [] }]));
    // One warm-up round, not counted.
    for (let round = 0; round <= rounds; round++) {
      for (const operation of operations) {
        const order = round % 2 ? [hand, app] : [app, hand];
        for (const side of order) {
          await prepare(side, operation.before);
          const time = await clickAndTime(side, operation.target, operation);
          if (round > 0) times.get(operation.name)[side === app ? "app" : "hand"].push(time);
        }
      }
      log(`round ${round}${round ? "" : " (warm-up)"} done`);
    }
    const heap = { app: await rowsHeap(app), hand: await rowsHeap(hand) };
    await app.context.close();
    await hand.context.close();
    const repeats = 5;
    heap.perFrame = {
      app: await frameHeaps(browser, "mini-app", server.url, true, repeats),
      hand: await frameHeaps(browser, "hand-written", referenceUrl, false, repeats),
    };

    const firstContentTimes = await measureFirstContent(browser, server.url, rounds);

    const rows = operations.map((op) => {
      const t = times.get(op.name);
      const app = median(t.app);
      const hand = median(t.hand);
      return { operation: op.name, app, hand, ratio: app / hand };
    });
    const geometricMean = Math.exp(rows.reduce((sum, r) => sum + Math.log(r.ratio), 0) / rows.length);
    return { rows, geometricMean, heap, firstContent: firstContentTimes };
  } finally {
    await browser?.close();
    if (server) await server.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

/** The figures as a table of text lines. */
export function formatFigures(figures) {
  const ms = (v) => v.toFixed(1).padStart(8);
  const lines = ["| operation | mini-app ms | hand-written ms | ratio |", "|---|---:|---:|---:|"];
  for (const r of figures.rows) lines.push(`| ${r.operation} | ${ms(r.app)} | ${ms(r.hand)} | ${r.ratio.toFixed(2)} |`);
  lines.push(`| geometric mean of the ratios | | | ${figures.geometricMean.toFixed(2)} |`);
  const kb = (v) => (v / 1024).toFixed(0) + " KB";
  const h = figures.heap;
  lines.push(`| script heap of 1,000 rows | ${kb(h.app.rows)} | ${kb(h.hand.rows)} | ${(h.app.rows / h.hand.rows).toFixed(2)} |`);
  lines.push(`| script heap with 1,000 rows | ${kb(h.app.full)} | ${kb(h.hand.full)} | ${(h.app.full / h.hand.full).toFixed(2)} |`);
  const p = h.perFrame;
  const ratio = (a, b) => (a / b).toFixed(2);
  lines.push(`| view frame's script heap of 1,000 rows | ${kb(p.app.frame.rows)} | ${kb(p.hand.frame.rows)} | ${ratio(p.app.frame.rows, p.hand.frame.rows)} |`);
  lines.push(`| view frame's script heap with 1,000 rows | ${kb(p.app.frame.full)} | ${kb(p.hand.frame.full)} | ${ratio(p.app.frame.full, p.hand.frame.full)} |`);
  lines.push(`| all frames' script heap with 1,000 rows, measured per frame | ${kb(p.app.all.full)} | ${kb(p.hand.all.full)} | ${ratio(p.app.all.full, p.hand.all.full)} |`);
  const f = figures.firstContent;
  lines.push(`| first content, first contentful paint (static page) | ${ms(f.app)} | ${ms(f.page)} | ${(f.app / f.page).toFixed(2)} |`);
  lines.push(`| first content, seen by Playwright (static page) | ${ms(f.seen.app)} | ${ms(f.seen.page)} | ${(f.seen.app / f.seen.page).toFixed(2)} |`);
  return lines;
}

if (process.argv[1] === new URL(import.meta.url).pathname) {
  const rounds = Number(process.argv[2] ?? 10);
  const figures = await runKeyedListBenchmark({ rounds, log: (line) => console.error(line) });
  console.log(formatFigures(figures).join("\n"));
}
