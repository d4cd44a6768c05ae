// Save-to-visible time of an author's edits, qvapkg serve --watch against
// Vite's dev server, on this machine in the same run: a template edit, a
// script edit and a style edit of an equivalent page, each timed in
// headless Chromium from the file's write to the first animation frame
// that shows the change.  The two tools alternate edit by edit (A B A B)
// and the medians are printed.  A measurement, not a test, of the release
// build (QVAPKG_BUILD_DIR=build/release):
//
//   node e2e/edit_speed_vs_vite.mjs [ROUNDS]
//
// With QVAPKG_TRACE_EDITS=1 it also prints where qvapkg's time goes, the
// median time after the write of each step: the server's steps, as serve
// prints them with that variable set, and the browser's (the messages each
// frame receives, the files it fetches).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { tmpdir, loadavg } from "node:os";
import path from "node:path";
import { launchBrowser, startServe, tool } from "./qvapkg_server.mjs";

const rounds = Number(process.argv[2] ?? 10);
const tracing = process.env.QVAPKG_TRACE_EDITS !== undefined;
const here = path.dirname(new URL(import.meta.url).pathname);
const work = mkdtempSync(path.join(tmpdir(), "qvapkg-vs-vite-"));
const now = () => performance.timeOrigin + performance.now();

// ---- the qvapkg app: the created app, its first page showing the marks --
const qvSource = path.join(work, "qv");
execFileSync(tool, ["create", qvSource]);
const qvFiles = {
  template: path.join(qvSource, "pages/notes/notes.qvml"),
  script: path.join(qvSource, "pages/notes/notes.js"),
  style: path.join(qvSource, "pages/notes/notes.qvss"),
};
writeFileSync(qvFiles.template, readFileSync(qvFiles.template, "utf8").replace(
  '<view class="page">',
  '<view class="page">\n  <text class="marker">T-0</text> <text class="label">{{label}}</text>'));
writeFileSync(qvFiles.script, readFileSync(qvFiles.script, "utf8").replace(
  "data: { notes: [], draft: '', left: 0 },", "data: { notes: [], draft: '', left: 0, label: 'S-0' },"));
writeFileSync(qvFiles.style, readFileSync(qvFiles.style, "utf8") + ".marker { color: rgb(0, 0, 0); }\n");

// ---- the same page for Vite: markup, data and style in three modules ----
const viteSource = path.join(work, "vite");
mkdirSync(viteSource);
const viteFiles = {
  template: path.join(viteSource, "view.js"),
  script: path.join(viteSource, "data.js"),
  style: path.join(viteSource, "style.css"),
};
writeFileSync(path.join(viteSource, "index.html"),
  '<!DOCTYPE html><html><head><meta charset="utf-8"><title>notes</title></head>' +
  '<body><div id="app"></div><script type="module" src="/main.js"></script></body></html>\n');
writeFileSync(path.join(viteSource, "main.js"), `import './style.css';
import { render } from './view.js';
import { data } from './data.js';
const app = document.getElementById('app');
let state = { ...data };
app.innerHTML = render(state);
if (import.meta.hot) {
  import.meta.hot.accept('./view.js', (view) => { app.innerHTML = view.render(state); });
  import.meta.hot.accept('./data.js', (fresh) => { state = { ...fresh.data }; app.innerHTML = render(state); });
}
`);
writeFileSync(viteFiles.template, "export function render(data) {\n" +
  "  return '<div class=\"page\"><span class=\"marker\">T-0</span> <span class=\"label\">' + data.label + '</span></div>';\n}\n");
writeFileSync(viteFiles.script, "export const data = { notes: [], draft: '', left: 0, label: 'S-0' };\n");
writeFileSync(viteFiles.style, ".marker { color: rgb(0, 0, 0); }\n");

function startVite() {
  const vite = spawn(path.join(here, "node_modules", ".bin", "vite"),
    ["--host", "127.0.0.1", "--port", "0", "--strictPort", "false", "--clearScreen", "false"],
    { cwd: viteSource });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: vite.stdout });
    lines.on("line", (line) => {
      const match = line.replace(/\x1b\[[0-9;]*m/g, "").match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
      if (match) resolve({ url: match[1], stop: () => vite.kill("SIGINT") });
    });
    vite.once("exit", (code) => reject(new Error(`vite exited (${code})`)));
  });
}

// Every frame of every page reports what its marks show, once per change,
// from an animation frame: the frame about to be painted.
const seen = [];
const watcher = `(() => {
  let last = '';
  const look = () => {
    const marker = document.querySelector('.marker');
    const label = document.querySelector('.label');
    if (marker && label) {
      const shown = marker.textContent + '|' + label.textContent + '|' + getComputedStyle(marker).color;
      if (shown !== last) { last = shown; window.__benchSeen(shown, performance.timeOrigin + performance.now()); }
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();`;

// What each frame receives and fetches, when tracing.
const browserSteps = [];
const tracer = `(() => {
  const frame = window === window.top ? 'shell' : (window.name || location.pathname);
  const at = () => performance.timeOrigin + performance.now();
  // A message, or a port's batch of them, by its first message's name.
  const nameOf = (data) => {
    const first = Array.isArray(data) ? data[0] : data;
    return first && typeof first === 'object' && first.sdkName;
  };
  window.addEventListener('message', (event) => {
    const name = nameOf(event.data);
    if (name) window.__benchTrace(frame + ' got ' + name, at());
  }, true);
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    const name = nameOf(message);
    if (name) window.__benchTrace(frame + ' sent ' + name, at());
    return post.call(this, message, ...rest);
  };
  const handler = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    configurable: true,
    get() { return handler.get.call(this); },
    set(listen) {
      handler.set.call(this, (event) => {
        const name = nameOf(event.data);
        if (name) window.__benchTrace(frame + ' got ' + name, at());
        return listen(event);
      });
    },
  });
  // When the marks change in the document, before any frame shows it.
  let marks = '';
  new MutationObserver(() => {
    const marker = document.querySelector('.marker');
    const label = document.querySelector('.label');
    const now = marker && label ? marker.textContent + '|' + label.textContent + '|' + marker.className : '';
    if (now && now !== marks) {
      if (marks) {
        window.__benchTrace(frame + ' changed its marks', at());
        // Whether its thread is free, and when its next frame begins.
        setTimeout(() => window.__benchTrace(frame + ' ran its next task', at()), 0);
        requestAnimationFrame(() => window.__benchTrace(frame + ' began its next frame', at()));
      }
      marks = now;
    }
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      const url = new URL(entry.name);
      window.__benchTrace(frame + ' fetched ' + url.pathname, performance.timeOrigin + entry.responseEnd);
    }
  }).observe({ type: 'resource' });
})();`;

async function openPage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 375, height: 667 } });
  await context.exposeBinding("__benchSeen", ({ page }, shown, at) => seen.push({ page, shown, at }));
  await context.addInitScript(watcher);
  if (tracing) {
    await context.exposeBinding("__benchTrace", ({ page }, step, at) => browserSteps.push({ page, step, at }));
    await context.addInitScript(tracer);
  }
  const page = await context.newPage();
  await page.goto(url);
  return page;
}

async function waitFor(page, token, since, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const hit = seen.find((s) => s.page === page && s.at >= since && s.shown.includes(token));
    if (hit) return hit.at - since;
    if (Date.now() > end) throw new Error(`"${token}" never showed`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

const edits = {
  template: (text, n) => text.replace(/T-\d+/, `T-${n}`),
  script: (text, n) => text.replace(/S-\d+/, `S-${n}`),
  style: (text, n) => text.replace(/rgb\(\d+, 0, 0\)/, `rgb(${n}, 0, 0)`),
};
const tokens = { template: (n) => `T-${n}`, script: (n) => `S-${n}`, style: (n) => `rgb(${n}, 0, 0)` };

// Per kind of edit, each traced step's times after the write.
const steps = {};

// The server's "[edit] WALL_CLOCK_MS STEP" lines and the browser's steps
// between the write and the change shown, each step's first time.
function noteSteps(kind, page, since, took, serverLines) {
  const found = new Map();
  for (const line of serverLines) {
    const match = line.match(/^\[edit\] ([\d.]+) (.*)$/);
    if (match && Number(match[1]) >= since && !found.has(match[2])) found.set(match[2], Number(match[1]) - since);
  }
  for (const { page: from, step, at } of browserSteps) {
    if (from === page && at >= since && at - since <= took && !found.has(step)) found.set(step, at - since);
  }
  found.set("shown", took);
  steps[kind] ??= new Map();
  for (const [step, after] of found) {
    if (!steps[kind].has(step)) steps[kind].set(step, []);
    steps[kind].get(step).push(after);
  }
}

async function timeEdit(page, files, kind, n, server) {
  const file = files[kind];
  const text = edits[kind](readFileSync(file, "utf8"), n);
  const before = server ? server.errors().length : 0;
  const since = now();
  writeFileSync(file, text);
  const took = await waitFor(page, tokens[kind](n), since);
  if (tracing && server) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    noteSteps(kind, page, since, took, server.errors().slice(before).split("\n"));
  }
  return took;
}

// The pause between edits, 300 ms and a random part of a frame: each edit
// is seen from the next pause, which a frame's rhythm would otherwise set,
// so a fixed pause would fix where every write falls in the frame and
// with it how many frames each tool waits.
const seed = Number(process.env.BENCH_SEED ?? Math.floor(Math.random() * 2 ** 31));
let state = seed;
const pause = () => {
  state = (Math.imul(state, 1103515245) + 12345) >>> 0;
  return 300 + (state >>> 8) % 17;
};

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const browser = await launchBrowser();
const qv = await startServe(["--watch", qvSource], path.join(work, "data"));
const vite = await startVite();
try {
  const qvPage = await openPage(browser, qv.url);
  const vitePage = await openPage(browser, vite.url);
  await waitFor(qvPage, "T-0", 0);
  await waitFor(vitePage, "T-0", 0);
  const times = { qvapkg: {}, vite: {} };
  for (const kind of Object.keys(edits)) times.qvapkg[kind] = times.vite[kind] = undefined;
  for (const tool of ["qvapkg", "vite"]) for (const kind of Object.keys(edits)) times[tool][kind] = [];
  let n = 0;
  const load = [];
  for (let round = 0; round < rounds; round++) {
    for (const kind of Object.keys(edits)) {
      n++;
      // A B A B: qvapkg first in even rounds, Vite first in odd ones.
      const order = round % 2 === 0 ? ["qvapkg", "vite"] : ["vite", "qvapkg"];
      for (const which of order) {
        const page = which === "qvapkg" ? qvPage : vitePage;
        const files = which === "qvapkg" ? qvFiles : viteFiles;
        times[which][kind].push(await timeEdit(page, files, kind, n, which === "qvapkg" ? qv : null));
        await new Promise((resolve) => setTimeout(resolve, pause()));
      }
      load.push(loadavg()[0]);
    }
  }
  console.log(`save to visible, median of ${rounds} edits each, A B A B, load ${median(load).toFixed(1)} ` +
              `on ${execFileSync("nproc", { encoding: "utf8" }).trim()} cores, pauses of seed ${seed}`);
  console.log("| edit | qvapkg (ms) | Vite (ms) |");
  console.log("|---|---|---|");
  for (const kind of Object.keys(edits)) {
    console.log(`| ${kind} | ${median(times.qvapkg[kind]).toFixed(0)} | ${median(times.vite[kind]).toFixed(0)} |`);
  }
  for (const [kind, found] of Object.entries(steps)) {
    console.log(`\nqvapkg, ${kind} edit: median ms after the write (in how many of the edits)`);
    const rows = [...found].map(([step, after]) => [median(after), step, after.length]);
    for (const [after, step, count] of rows.sort((a, b) => a[0] - b[0])) {
      console.log(`  ${after.toFixed(1).padStart(6)}  ${step} (${count})`);
    }
  }
} finally {
  vite.stop();
  await qv.stop();
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
