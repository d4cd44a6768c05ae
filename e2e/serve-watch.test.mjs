// `qvapkg serve --watch` on a copy of the demo's source, in headless
// Chromium: a saved change shows in the open tab by itself, a broken one
// shows its problems over the app, and a fix takes them away again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser, startServe } from "./qvapkg_server.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const demoSource = path.join(here, "..", "examples", "demo");

let work;
let source;
let server;
let browser;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "qvapkg-e2e-watch-"));
  source = path.join(work, "demo");
  cpSync(demoSource, source, { recursive: true });
  server = await startServe(["--watch", source], path.join(work, "data"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, "qvapkg serve stops cleanly on SIGINT");
  rmSync(work, { recursive: true, force: true });
});

function edit(relative, change) {
  const file = path.join(source, relative);
  writeFileSync(file, change(readFileSync(file, "utf8")));
}

test("the open tab follows the saved source", async () => {
  const page = await browser.newPage({ viewport: { width: 375, height: 667 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  const view = () => page.frameLocator("iframe.view-frame-active");
  const overlay = page.locator("#qvapkg-build-error");
  await page.goto(server.url);
  await view().locator(".add-button", { hasText: "Add" }).waitFor();

  const todo = "pages/todo/todo.qvml";
  edit(todo, (text) => text.replace(">Add</button>", ">Add it</button>"));
  await view().locator(".add-button", { hasText: "Add it" }).waitFor();
  assert.equal(await overlay.count(), 0);

  edit(todo, (text) => text.replace("{{draft}}", "{{draft"));
  await overlay.waitFor();
  const shown = await overlay.textContent();
  assert.match(shown, /pages\/todo\/todo\.qvml:\d+:\d+: /);
  assert.match(server.errors(), /pages\/todo\/todo\.qvml:\d+:\d+: /, "the terminal says it too");
  assert.equal(await view().locator(".add-button").textContent(), "Add it",
    "the last good build stays below");

  // A reload while the source is broken still shows both.
  await page.reload();
  await overlay.waitFor();
  await view().locator(".add-button", { hasText: "Add it" }).waitFor();

  edit(todo, (text) => text.replace("{{draft", "{{draft}}").replace("Add it", "Add now"));
  await view().locator(".add-button", { hasText: "Add now" }).waitFor();
  assert.equal(await overlay.count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});
