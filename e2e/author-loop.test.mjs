// The author's loop under `qvapkg serve --watch`, in headless Chromium: the
// app that `qvapkg create` writes runs as it is; a script or template save
// goes into the open pages, or reloads only the pages it touches with their
// queries and data; a style save restyles the page in place (data and
// typed input stay); console output, uncaught
// errors and rejected promises of the frames reach the terminal at their
// source file and line, and errors show in the tab; a script syntax error
// shows in the build-error overlay; TypeScript and node_modules build.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser, startServe, tool } from "./qvapkg_server.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);

let work;
let browser;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "qvapkg-e2e-author-"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

function editor(source) {
  return (relative, change) => {
    const file = path.join(source, relative);
    writeFileSync(file, change(readFileSync(file, "utf8")));
  };
}

async function until(check, what, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (check()) return;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

async function openApp(server) {
  const page = await browser.newPage({ viewport: { width: 375, height: 667 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(server.url);
  return { page, errors, view: () => page.frameLocator("iframe.view-frame-active") };
}

test("the created app runs, and its saves keep the place", async () => {
  const source = path.join(work, "notes");
  execFileSync(tool, ["create", source]);
  const edit = editor(source);
  const server = await startServe(["--watch", source], path.join(work, "data-notes"));
  try {
    const { page, errors, view } = await openApp(server);
    await view().locator(".add-input").fill("Buy milk");
    await view().locator(".add-button").click();
    await view().locator(".note-text", { hasText: "Buy milk" }).waitFor();
    await page.locator(".tabbar-item", { hasText: "About" }).click();
    await view().locator(".number").first().waitFor();
    assert.equal(await view().locator(".number").nth(1).textContent(), "1", "a stored note");

    // The page on screen is the About tab; a template save keeps it there.
    edit("pages/about/about.qvml", (text) => text.replace("notes stored", "notes kept"));
    await view().getByText("notes kept").waitFor();
    assert.equal(await page.locator(".tabbar-item-selected").textContent(), "About");

    // A style save: no reload, the typed text stays.
    await page.locator(".tabbar-item", { hasText: "Notes" }).click();
    await view().locator(".add-input").fill("half typed");
    await page.evaluate(() => { window.__beforeStyleSave = true; });
    const builds = () => (server.output().match(/^Built /gm) || []).length;
    const built = builds();
    edit("pages/notes/notes.qvss", (text) => text + "\n.note-text { color: rgb(200, 10, 20); }\n");
    await until(() => builds() > built, "the style build");
    const color = () => view().locator(".note-text").first()
      .evaluate((el) => getComputedStyle(el).color);
    for (let i = 0; i < 100 && (await color()) !== "rgb(200, 10, 20)"; i++) await page.waitForTimeout(20);
    assert.equal(await color(), "rgb(200, 10, 20)");
    assert.equal(await page.evaluate(() => window.__beforeStyleSave), true, "the app did not reload");
    assert.equal(await view().locator(".add-input").inputValue(), "half typed");
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    assert.equal(await server.stop(), 0);
  }
});

test("a template save and a script save re-render the open page in place", async () => {
  const source = path.join(work, "in-place");
  execFileSync(tool, ["create", source]);
  const edit = editor(source);
  const server = await startServe(["--watch", source], path.join(work, "data-in-place"));
  try {
    const { page, errors, view } = await openApp(server);
    await view().locator(".add-input").fill("Buy milk");
    await view().locator(".add-button").click();
    await view().locator(".note-text", { hasText: "Buy milk" }).waitFor();
    await view().locator(".add-input").fill("half typed");
    await page.evaluate(() => { window.__beforeSaves = true; });
    await view().locator(".add-input").evaluate((el) => { el.__kept = true; });
    const inPlace = async (what) => {
      assert.equal(await page.evaluate(() => window.__beforeSaves), true, `${what}: the app did not reload`);
      assert.equal(await view().locator(".add-input").inputValue(), "half typed", `${what}: typed text`);
      assert.equal(await view().locator(".add-input").evaluate((el) => el.__kept === true), true,
        `${what}: the same input element`);
      assert.equal(await view().locator(".note-text").first().textContent(), "Buy milk", `${what}: data`);
    };

    // A new element before all others, and a changed text after them.
    edit("pages/notes/notes.qvml", (text) => text
      .replace('<view class="page">', '<view class="page">\n  <text class="hint">{{hint}}</text>')
      .replace(">Add</button>", ">Add it</button>"));
    await view().locator(".add-button", { hasText: "Add it" }).waitFor();
    await inPlace("template");
    assert.equal(await view().locator(".hint").textContent(), "");

    // A new initial value shows; a changed method runs from now on.
    edit("pages/notes/notes.js", (text) => text
      .replace("data: { notes: [], draft: '', left: 0 },", "data: { notes: [], draft: '', left: 0, hint: 'swapped' },")
      .replace("{ id: nextId(this.data.notes), text, done: false }",
        "{ id: nextId(this.data.notes), text: text.toUpperCase(), done: false }"));
    await view().locator(".hint", { hasText: "swapped" }).waitFor();
    await inPlace("script");
    await view().locator(".add-button").click();
    await view().locator(".note-text", { hasText: "HALF TYPED" }).waitFor();
    assert.equal(await page.locator(".tabbar-item-selected").textContent(), "Notes");
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    assert.equal(await server.stop(), 0);
  }
});

test("a script save reopens the same stack of pages with their queries", async () => {
  const source = path.join(work, "demo");
  cpSync(path.join(here, "..", "examples", "demo"), source, { recursive: true });
  const edit = editor(source);
  const server = await startServe(["--watch", source], path.join(work, "data-demo"));
  try {
    const { page, errors, view } = await openApp(server);
    await view().locator(".add-input").fill("Water plants");
    await view().locator(".add-button").click();
    await view().locator(".item .title", { hasText: "Water plants" }).waitFor();
    await view().locator(".item button", { hasText: "Open" }).first().click();
    await view().locator(".detail-title", { hasText: "Water plants" }).waitFor();
    const frames = () => page.locator("iframe.view-frame").evaluateAll(
      (list) => list.map((frame) => frame.getAttribute("src")));
    const before = await frames();

    edit("pages/detail/detail.js", (text) =>
      text.replace("{ title: todo.title }", "{ title: 'Edit ' + todo.title }"));
    await page.locator(".head-title", { hasText: "Edit Water plants" }).waitFor();
    assert.equal(await view().locator(".detail-title").textContent(), "Water plants",
      "the same page with the same query");
    assert.deepEqual(await frames(), before);
    assert.equal(await page.locator(".head-back").count(), 1, "the stack below it is back");
    await page.locator(".head-back").click();
    await view().locator(".item .title", { hasText: "Water plants" }).waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    assert.equal(await server.stop(), 0);
  }
});

// An app of two pages in a stack: the list, with typed input, and an item
// it opens with a query, which alone imports utils/label.js.
function writeStackApp(source) {
  const files = {
    "app.json": JSON.stringify({ pages: ["pages/list/list", "pages/item/item"], window: { navigationBarTitleText: "Stack" } }),
    "app.js": "App({});\n",
    "utils/label.js": "module.exports = (n) => 'Count ' + n;\n",
    "pages/list/list.js": "Page({\n  data: { draft: '' },\n  onInput(event) { this.setData({ draft: event.detail.value }); },\n" +
      "  onOpen() { qv.navigateTo({ url: '/pages/item/item?id=7' }); }\n});\n",
    "pages/list/list.qvml": '<view><input class="draft" value="{{draft}}" bindinput="onInput"/>' +
      '<text class="echo">{{draft}}</text><button class="open" bindtap="onOpen">Open</button></view>\n',
    "pages/item/item.js": "const label = require('../../utils/label.js');\n\nPage({\n" +
      "  data: { count: 0, id: '', greeting: '', label: '' },\n" +
      "  onLoad(query) { this.setData({ id: query.id, greeting: 'Hello' }); },\n" +
      "  onTap() { const count = this.data.count + 1; this.setData({ count, label: label(count) }); }\n});\n",
    "pages/item/item.qvml": '<view><text class="id">{{id}}</text><text class="greeting">{{greeting}}</text>' +
      '<text class="label">{{label}}</text><button class="tap" bindtap="onTap">Tap</button></view>\n'
  };
  for (const [relative, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(source, relative)), { recursive: true });
    writeFileSync(path.join(source, relative), text);
  }
}

test("a save of a lifetime or a shared module reloads only the pages that use it, and one of app.js or app.json the tab, each page with its query and data", async () => {
  const source = path.join(work, "stack");
  writeStackApp(source);
  const edit = editor(source);
  const server = await startServe(["--watch", source], path.join(work, "data-stack"));
  try {
    const { page, errors, view } = await openApp(server);
    await view().locator(".draft").fill("half typed");
    await view().locator(".echo", { hasText: "half typed" }).waitFor();
    const listFrame = await page.locator("iframe.view-frame").first().elementHandle();
    await (await listFrame.contentFrame()).evaluate(() => { window.__kept = true; });
    await view().locator(".open").click();
    await view().locator(".id", { hasText: "7" }).waitFor();
    await view().locator(".tap").click();
    await view().locator(".tap").click();
    await view().locator(".label", { hasText: "Count 2" }).waitFor();
    await page.evaluate(() => { window.__beforeSaves = true; });
    const kept = async (what) => {
      assert.equal(await page.evaluate(() => window.__beforeSaves), true, `${what}: the tab did not reload`);
      assert.equal(await (await listFrame.contentFrame()).evaluate(() => window.__kept), true,
        `${what}: the list's frame stayed`);
      assert.equal(await page.locator(".head-back").count(), 1, `${what}: the stack`);
      assert.equal(await view().locator(".id").textContent(), "7", `${what}: the query`);
    };

    // onLoad has run: the item page reloads, its data comes back, and what
    // the new onLoad sets shows.
    edit("pages/item/item.js", (text) => text.replace("greeting: 'Hello'", "greeting: 'Hello again'"));
    await view().locator(".greeting", { hasText: "Hello again" }).waitFor();
    await kept("lifetime");
    assert.equal(await view().locator(".label").textContent(), "Count 2", "lifetime: the item's data");

    // A module that only the item page imports.
    edit("utils/label.js", (text) => text.replace("'Count '", "'Total '"));
    await until(() => (server.output().match(/^Built /gm) || []).length >= 3, "the module's build");
    await view().locator(".tap").click();
    await view().locator(".label", { hasText: "Total 3" }).waitFor();
    await kept("module");

    await page.locator(".head-back").click();
    await view().locator(".echo", { hasText: "half typed" }).waitFor();
    assert.equal(await view().locator(".draft").inputValue(), "half typed", "the list's typed input");

    // app.js: the app starts again, on the same stack, each page with its data.
    await view().locator(".open").click();
    await view().locator(".tap").click();
    await view().locator(".label", { hasText: "Total 1" }).waitFor();
    edit("app.js", () => "App({ globalData: { started: 2 } });\n");
    await page.waitForFunction(() => window.__beforeSaves !== true);
    await view().locator(".label", { hasText: "Total 1" }).waitFor();
    assert.equal(await view().locator(".id").textContent(), "7", "app.js: the query");
    await page.locator(".head-back").click();
    await view().locator(".echo", { hasText: "half typed" }).waitFor();
    assert.equal(await view().locator(".draft").inputValue(), "half typed", "app.js: the list's data");

    // app.json, which no page takes in place: the tab reloads, and the
    // pages' data comes back all the same.
    await page.evaluate(() => { window.__beforeSaves = true; });
    edit("app.json", (text) => text.replace('"Stack"', '"Stack of pages"'));
    await page.waitForFunction(() => window.__beforeSaves !== true);
    await page.locator(".head-title", { hasText: "Stack of pages" }).waitFor();
    await view().locator(".echo", { hasText: "half typed" }).waitFor();
    assert.equal(await view().locator(".draft").inputValue(), "half typed", "app.json: the list's data");
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    assert.equal(await server.stop(), 0);
  }
});

test("console output and errors of the frames reach the terminal and the tab", async () => {
  const source = path.join(work, "loud");
  execFileSync(tool, ["create", source]);
  const edit = editor(source);
  edit("pages/notes/notes.js", (text) => text.replace("  onLoad() {\n",
    "  onLoad() {\n    console.log('notes open', { count: 1 });\n" +
    "    setTimeout(() => { throw new TypeError('boom in a timer'); });\n" +
    "    Promise.reject(new Error('nobody waits for me'));\n"));
  const server = await startServe(["--watch", source], path.join(work, "data-loud"));
  try {
    const { page, view } = await openApp(server);
    await view().locator(".add-input").waitFor();
    const lineOf = (needle) => readFileSync(path.join(source, "pages/notes/notes.js"), "utf8")
      .split("\n").findIndex((line) => line.includes(needle)) + 1;
    await until(() => /nobody waits for me/.test(server.errors()), "the rejection in the terminal");
    const terminal = server.errors();
    assert.match(terminal, new RegExp(`pages/notes/notes\\.js:${lineOf("notes open")}:\\d+: \\[service\\] console\\.log: notes open \\{"count":1\\}`));
    assert.match(terminal, new RegExp(`pages/notes/notes\\.js:${lineOf("boom in a timer")}:\\d+: \\[service\\] error: Uncaught TypeError: boom in a timer`));
    assert.match(terminal, /\[service\] error: Unhandled promise rejection: Error: nobody waits for me/);
    assert.match(terminal, new RegExp(`at .*pages/notes/notes\\.js:${lineOf("nobody waits")}:\\d+`));
    const banner = page.locator("#qvapkg-runtime-error");
    await banner.waitFor();
    assert.match(await banner.textContent(), /boom in a timer/);
    await banner.getByRole("button", { name: "Close" }).click();
    assert.equal(await banner.count(), 0, "the banner can be closed");

    // A syntax error fails the build and shows where.
    edit("pages/notes/notes.js", (text) => text.replace("data: {", "data: {,"));
    const overlay = page.locator("#qvapkg-build-error");
    await overlay.waitFor();
    assert.match(await overlay.textContent(), /pages\/notes\/notes\.js:\d+:\d+: Expected/);
    await page.close();
  } finally {
    assert.equal(await server.stop(), 0);
  }
});

test("a TypeScript page importing a package of node_modules runs", async () => {
  const source = path.join(work, "typed");
  execFileSync(tool, ["create", source]);
  const edit = editor(source);
  mkdirSync(path.join(source, "node_modules", "shout"), { recursive: true });
  writeFileSync(path.join(source, "node_modules", "shout", "package.json"),
    JSON.stringify({ name: "shout", main: "index.js" }));
  writeFileSync(path.join(source, "node_modules", "shout", "index.js"),
    "module.exports = function shout(text) { return text.toUpperCase() + '!'; };\n");
  rmSync(path.join(source, "pages/about/about.js"));
  writeFileSync(path.join(source, "pages/about/about.ts"),
    "import shout from 'shout';\n\ninterface Counts { launches: number; notes: number }\n\n" +
    "const start: Counts = { launches: 0, notes: 0 };\n" +
    "Page({ data: { ...start, title: shout('typed') } });\n");
  edit("pages/about/about.qvml", (text) => text.replace("Your first mini-app", "{{title}}"));
  const server = await startServe(["--watch", source], path.join(work, "data-typed"));
  try {
    const { page, errors, view } = await openApp(server);
    await page.locator(".tabbar-item", { hasText: "About" }).click();
    await view().getByText("TYPED!").waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    assert.equal(await server.stop(), 0);
  }
});
