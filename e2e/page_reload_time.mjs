// Measures what reloading only the page that a script save touches saves
// against reloading the tab, under `qvapkg serve --watch` in headless
// Chromium, on an app of two pages in a stack (a list, and an item that it
// opened): a save of the item's onLoad reloads the item page alone, a save
// of app.js reloads the tab, which opens both pages again.  Both change the
// same text of the item page and are one script save each; the time runs
// from the write until the tab shows the change.  The two kinds alternate
// (A B A B), 10 of each after one warm-up pair, medians.  A measurement,
// not a test:
//
//   node e2e/page_reload_time.mjs
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inView, launchBrowser, startServe } from "./qvapkg_server.mjs";

const work = mkdtempSync(path.join(tmpdir(), "qvapkg-page-reload-"));
const source = path.join(work, "stack");
const appScript = (word) => `App({ globalData: { word: '${word}' } });\n`;
const itemScript = (mark) => "Page({\n  data: { greeting: '' },\n" +
  `  onLoad() { this.setData({ greeting: getApp().globalData.word + ' ${mark}' }); }\n});\n`;
const files = {
  "app.json": JSON.stringify({ pages: ["pages/list/list", "pages/item/item"] }),
  "app.js": appScript("W0"),
  "pages/list/list.js": "Page({ onOpen() { qv.navigateTo({ url: '/pages/item/item?id=7' }); } });\n",
  "pages/list/list.qvml": '<view><input class="draft"/><button class="open" bindtap="onOpen">Open</button></view>\n',
  "pages/item/item.js": itemScript("L0"),
  "pages/item/item.qvml": '<view><text class="greeting">{{greeting}}</text></view>\n',
};
for (const [relative, text] of Object.entries(files)) {
  mkdirSync(path.dirname(path.join(source, relative)), { recursive: true });
  writeFileSync(path.join(source, relative), text);
}

const greeting = `(() => {
  const frame = document.querySelector("iframe.view-frame-active");
  const el = frame && frame.contentDocument && frame.contentDocument.querySelector(".greeting");
  return el ? el.textContent : null;
})()`;

const server = await startServe(["--watch", source], path.join(work, "data"));
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 375, height: 667 } });
  await page.goto(server.url);
  await page.frameLocator("iframe.view-frame-active").locator(".open").click();
  await inView(page, greeting, "W0 L0");
  let word = "W0";
  let mark = "L0";
  const times = { page: [], tab: [] };
  for (let i = 1; i <= 22; i++) {
    const kind = i % 2 ? "page" : "tab";
    if (kind === "page") mark = `L${i}`;
    else word = `W${i}`;
    writeFileSync(path.join(source, kind === "page" ? "pages/item/item.js" : "app.js"),
      kind === "page" ? itemScript(mark) : appScript(word));
    const saved = performance.now();
    await inView(page, greeting, `${word} ${mark}`);
    if (i > 2) times[kind].push(Math.round(performance.now() - saved));
    // The next save waits for the tab to settle (the stack of a reload).
    await page.waitForTimeout(300);
  }
  for (const [kind, list] of Object.entries(times)) {
    list.sort((a, b) => a - b);
    console.log(`${kind === "page" ? "item's onLoad (the page reloads)" : "app.js (the tab reloads)"} ` +
      `save to shown (ms): ${list.join(" ")}; median ${(list[4] + list[5]) / 2}`);
  }
} finally {
  await browser.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
