// Measures how long a saved change takes to show in the open tab under
// `qvapkg serve --watch`, for three kinds of save on a copy of the demo's
// source: a template save (the to-do page's button text; rebuild and reload
// of the app at the same pages), a script save (a value of the page's
// data; the same) and a style save (a width in the page's style; rebuild,
// styles applied in place).  The time runs from the write until headless
// Chromium shows the change.  Median of 10 saves of each kind after one
// warm-up.  A measurement, not a test:
//
//   node e2e/watch_reload_time.mjs
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inView, launchBrowser, startServe } from "./qvapkg_server.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const work = mkdtempSync(path.join(tmpdir(), "qvapkg-watch-time-"));
const source = path.join(work, "demo");
cpSync(path.join(here, "..", "examples", "demo"), source, { recursive: true });
const files = {
  template: path.join(source, "pages", "todo", "todo.qvml"),
  script: path.join(source, "pages", "todo", "todo.js"),
  style: path.join(source, "pages", "todo", "todo.qvss"),
};
// A probe on the page that the script and style saves change.
writeFileSync(files.template, readFileSync(files.template, "utf8")
  .replace('<view class="page">', '<view class="page">\n  <text class="probe">{{probe}}</text>'));
writeFileSync(files.script, readFileSync(files.script, "utf8")
  .replace("data: { todos: [], remaining: 0, draft: '' },", "data: { todos: [], remaining: 0, draft: '', probe: 'start' },"));
writeFileSync(files.style, readFileSync(files.style, "utf8") + "\n.probe { display: inline-block; width: 10px; }\n");
const original = Object.fromEntries(Object.entries(files).map(([kind, file]) => [kind, readFileSync(file, "utf8")]));

function probe(selector, property) {
  return `(() => {
    const frame = document.querySelector("iframe.view-frame-active");
    const el = frame && frame.contentDocument && frame.contentDocument.querySelector(${JSON.stringify(selector)});
    return el ? ${property === "text" ? "el.textContent" : "getComputedStyle(el).width"} : null;
  })()`;
}

const saves = {
  template: (i) => [original.template.replace(">Add</button>", `>Add ${i}</button>`),
    (page) => inView(page, probe(".add-button", "text"), `Add ${i}`)],
  script: (i) => [original.script.replace("probe: 'start'", `probe: 'script ${i}'`),
    (page) => inView(page, probe(".probe", "text"), `script ${i}`)],
  style: (i) => [original.style.replace("width: 10px", `width: ${20 + i}px`),
    (page) => inView(page, probe(".probe", "width"), `${20 + i}px`)],
};

const server = await startServe(["--watch", source], path.join(work, "data"));
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 375, height: 667 } });
  const view = page.frameLocator("iframe.view-frame-active");
  await page.goto(server.url);
  await view.locator(".probe").waitFor();
  for (const [kind, save] of Object.entries(saves)) {
    const times = [];
    for (let i = 0; i <= 10; i++) {
      const [text, shown] = save(i);
      writeFileSync(files[kind], text);
      const saved = performance.now();
      await shown(page);
      if (i > 0) times.push(Math.round(performance.now() - saved));
    }
    writeFileSync(files[kind], original[kind]);
    await page.waitForTimeout(400);
    times.sort((a, b) => a - b);
    if (process.env.QVAPKG_SHOW_BUILDS) console.log(server.output().split("\n").filter((l) => l.startsWith("Built")).slice(-11).join("\n"));
    console.log(`${kind} save to shown (ms): ${times.join(" ")}; median ${(times[4] + times[5]) / 2}`);
  }
} finally {
  await browser.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
