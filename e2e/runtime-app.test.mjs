// The runtime as a third-party app meets it: a small app (e2e/fixtures/
// runtime-app) built with `qvapkg build`, served by `qvapkg serve` and driven
// in headless Chromium; and a page of another origin that frames the app's
// pages and posts the runtime's own messages to them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser, startServe, tool } from "./qvapkg_server.mjs";

const fixture = path.join(path.dirname(new URL(import.meta.url).pathname), "fixtures", "runtime-app");

let work;
let server;
let browser;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "qvapkg-e2e-runtime-"));
  const packageFile = path.join(work, "runtime-app.qvapkg");
  execFileSync(tool, ["build", fixture, "-o", packageFile]);
  server = await startServe([packageFile], path.join(work, "data"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (server) await server.stop();
  rmSync(work, { recursive: true, force: true });
});

async function openApp(options) {
  const context = await browser.newContext({ viewport: { width: 375, height: 667 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(server.url);
  const view = () => page.frameLocator("iframe.view-frame-active");
  await view().locator(".stack").filter({ hasText: "pages/a/a" }).waitFor();
  return { context, page, view, errors };
}

test("the first page's frame, started by the shell page, is heard when it is ready before the shell's script runs", async () => {
  const context = await browser.newContext({ viewport: { width: 375, height: 667 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  // The view says it is ready while the shell's script is still held back.
  let viewWasReady = false;
  await page.route("**/script/build.js*", async (route) => {
    for (let i = 0; i < 200 && !viewWasReady; i++) {
      const view = page.frame({ name: "view-1" });
      viewWasReady = Boolean(view && (await view.evaluate(() => Boolean(window.__qvView__) && document.readyState === "complete").catch(() => false)));
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    await route.continue();
  });
  await page.goto(server.url);
  const view = page.frameLocator("iframe.view-frame-active");
  await view.locator(".stack").filter({ hasText: "pages/a/a" }).waitFor();
  assert.ok(viewWasReady, "the view's scripts ran before the shell's");
  assert.equal(await page.locator("iframe.view-frame").count(), 1);
  await view.locator(".open").click();
  await view.locator(".amount").waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

const serviceFrame = (page) => page.frames().find((f) => f.url().endsWith("/appservice"));
const activeFrame = async (page) => (await page.locator("iframe.view-frame-active").elementHandle()).contentFrame();

test("getCurrentPages() is the page stack, the page on screen last, across tabs that stay alive", async () => {
  const { context, page, view, errors } = await openApp();
  await view().locator(".open").click();
  await view().locator(".amount").waitFor();
  const stack = () => serviceFrame(page).evaluate(() => getCurrentPages().map((p) => p.route));
  assert.deepEqual(await stack(), ["pages/a/a", "pages/form/form"]);
  await page.locator(".head-back").click();
  await page.locator(".tabbar-item", { hasText: "B" }).click();
  await view().locator(".stack", { hasText: "pages/b/b" }).waitFor();
  await page.locator(".tabbar-item", { hasText: "A" }).click();
  // Tab B stays alive behind tab A, and is not on the stack.
  await view().locator(".stack", { hasText: /^pages\/a\/a$/ }).waitFor();
  assert.deepEqual(await stack(), ["pages/a/a"]);
  assert.equal(await page.locator("iframe.view-frame").count(), 2);
  assert.deepEqual(errors, []);
  await context.close();
});

test("keys typed faster than a slow page answers them are all kept", async () => {
  const { context, page, view } = await openApp();
  await view().locator(".open").click();
  const answered = (name) => serviceFrame(page).evaluate((n) => getCurrentPages().at(-1).data[n], name);
  async function settle(name) {
    let last;
    for (let i = 0; i < 100; i++) {
      await page.waitForTimeout(60);
      const now = await answered(name);
      if (now === last) break;
      last = now;
    }
    await page.waitForTimeout(60);
  }
  // The page answers 40 ms after each key. "a", Backspace, "a" give the values
  // "a", "", "a": a repeated value whose echoes come back after the burst,
  // while the rest of the text is typed after a pause of one to four echoes.
  const field = view().locator(".draft");
  for (const pause of [30, 50, 70, 90, 110, 130, 150, 170]) {
    await field.fill("");
    await settle("draft");
    await field.press("a");
    await field.press("Backspace");
    await field.press("a");
    await page.waitForTimeout(pause);
    await field.pressSequentially("bc");
    await settle("draft");
    assert.equal(await field.inputValue(), "abc", "pause of " + pause + " ms");
  }
  // A number field reports "2." as "2", another repeated value.
  const amount = view().locator(".amount");
  for (const delay of [0, 20, 35]) {
    await amount.fill("");
    await settle("amount");
    await amount.pressSequentially("2.10", { delay });
    await settle("amount");
    assert.equal(await amount.inputValue(), "2.10", "keys " + delay + " ms apart");
  }
  await context.close();
});

test("the view lays the page out as its author wrote it", async () => {
  const { context, page, view } = await openApp({ deviceScaleFactor: 3 });
  // White space at the edge of a text before an element stays.
  assert.equal(await view().locator(".sum").textContent(), "3 expenses - total");
  // The tab title keeps its spaces.
  assert.equal(await page.title(), "Pocket Ledger");
  // The top tab bar draws its icons.
  const icons = page.locator(".tabbar-root-top .tabbar-icon");
  assert.equal(await icons.count(), 2);
  assert.ok(await icons.first().evaluate(async (img) => { await img.decode(); return img.naturalWidth > 0; }));
  // The app's screen inside a view is what getSystemInfo says, and the real one.
  const info = await serviceFrame(page).evaluate(() => qv.getSystemInfoSync());
  const shell = await page.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]);
  const inView = await (await activeFrame(page)).evaluate(() => [screen.width, screen.height, devicePixelRatio]);
  assert.deepEqual(inView, shell);
  assert.deepEqual([info.screenWidth, info.screenHeight, info.pixelRatio], shell);
  assert.equal(shell[2], 3);

  await view().locator(".open").click();
  const buttons = view().locator(".buttons .qv-button");
  await buttons.first().waitFor();
  // One class rule of the page wins over the built-in spacing of mini buttons.
  assert.deepEqual(await buttons.evaluateAll((list) => list.map((b) => getComputedStyle(b).margin)), ["7px", "7px"]);
  // A relative image path is relative to the page.
  const dot = view().locator(".dot");
  assert.equal(await dot.getAttribute("src"), "/pages/form/images/dot.png");
  assert.ok(await dot.evaluate(async (img) => { await img.decode(); return img.naturalWidth > 0; }));
  await context.close();
});

test("a script URL in page data is neither loaded nor followed", async () => {
  const { context, page, view, errors } = await openApp();
  await view().locator(".open").click();
  await view().locator(".evil-link").click();
  await page.waitForTimeout(300);
  assert.equal(await view().locator(".evil-image").getAttribute("src"), null);
  assert.notEqual(await view().locator(".evil-link").getAttribute("href"), null);
  assert.doesNotMatch(await view().locator(".evil-link").getAttribute("href"), /script:/i);
  assert.equal(await page.evaluate(() => window.__ran), undefined);
  for (const frame of page.frames()) assert.equal(await frame.evaluate(() => window.__ran), undefined);
  // The form is still on screen: the shell did not navigate either.
  await view().locator(".amount").waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

test("a page of another origin that frames the app cannot drive it", async () => {
  // The attacker: another port of this machine, framing the service page and
  // a view page of the app and posting the messages the shell would send.
  const target = new URL(server.url);
  const attackerPage = `<!DOCTYPE html><html><body>
<iframe id="service" src="${target.origin}/appservice"></iframe>
<iframe id="view" name="view-1" src="${target.origin}/app/pages/a/a.qvml"></iframe>
<script>
  window.received = [];
  addEventListener('message', (e) => received.push(e.data));
  function attack() {
    const service = document.getElementById('service').contentWindow;
    const view = document.getElementById('view').contentWindow;
    service.postMessage({ sdkName: 'appLaunch', path: 'pages/a/a', query: {}, systemInfo: {} }, '*');
    service.postMessage({ sdkName: 'pageStack', viewIds: [99] }, '*');
    service.postMessage({ sdkName: 'pageCreate', viewId: 99, path: 'pages/a/a', query: {} }, '*');
    service.postMessage({ sdkName: 'viewEvent', viewId: 99, handler: 'onWrite',
      event: { detail: { value: 'WRITTEN BY ANOTHER ORIGIN' } } }, '*');
    view.postMessage({ sdkName: 'setData', patch: [[['stack'], 'SET BY ANOTHER ORIGIN']], reset: true }, '*');
  }
</script></body></html>`;
  const attacker = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(attackerPage);
  });
  await new Promise((resolve) => attacker.listen(0, "127.0.0.1", resolve));
  const context = await browser.newContext();
  try {
    // Framing headers would stop the attack before the frames' own checks
    // are reached; this test is about those checks, so it drops the headers.
    await context.route(target.origin + "/**", async (route) => {
      const response = await route.fetch();
      const headers = { ...response.headers() };
      delete headers["content-security-policy"];
      delete headers["x-frame-options"];
      await route.fulfill({ response, headers });
    });
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${attacker.address().port}/`);
    const service = () => page.frames().find((f) => f.url().endsWith("/appservice"));
    const framedView = () => page.frames().find((f) => f.url().endsWith("/app/pages/a/a.qvml"));
    for (let i = 0; i < 100 && !(service() && framedView()); i++) await page.waitForTimeout(20);
    await service().waitForFunction(() => typeof qv === "object");
    await framedView().waitForFunction(() => document.readyState === "complete");
    await page.evaluate(() => attack());
    await page.waitForTimeout(500);
    assert.equal(await service().evaluate(() => getCurrentPages().length), 0);
    assert.equal(await service().evaluate(() => qv.getStorageSync("note")), "");
    assert.equal(await framedView().evaluate(() => document.body.textContent.includes("ANOTHER ORIGIN")), false);
    // What the framed pages send goes to the app's origin only.
    assert.deepEqual(await page.evaluate(() => received.map((m) => m.sdkName)), []);
    // And the app itself, opened in the same browser, shows nothing of it.
    const app = await context.newPage();
    await app.goto(server.url);
    const view = app.frameLocator("iframe.view-frame-active");
    await view.locator(".stack").filter({ hasText: "pages/a/a" }).waitFor();
    assert.equal(await view.locator(".note").textContent(), "");
  } finally {
    await context.close();
    await new Promise((resolve) => attacker.close(resolve));
  }
});

test("the address follows the page stack: a reload reopens it, Back goes back a page, a link opens its page", async () => {
  const { context, page, view, errors } = await openApp();
  const stack = () => serviceFrame(page).evaluate(() => getCurrentPages().map((p) => p.route + JSON.stringify(p.options)));
  const hash = () => page.evaluate(() => location.hash);
  await view().locator(".open").click();
  await view().locator(".amount").waitFor();
  assert.equal(await hash(), "#/pages/form/form?from=a");
  // The tab is titled by the page on top, else by the app. The shell titles
  // the tab with the app while it starts and may retitle it after the
  // frames show, so wait for the title instead of reading it once.
  const titled = (title) => page.waitForFunction((t) => document.title === t, title, { timeout: 10000 });
  await titled("Expense");
  await page.reload();
  await view().locator(".amount").waitFor();
  await page.locator(".head-back").waitFor();
  assert.deepEqual(await stack(), ['pages/a/a{}', 'pages/form/form{"from":"a"}']);
  await titled("Expense");
  // The browser's Back is navigateBack.
  await page.goBack();
  await view().locator(".stack", { hasText: /^pages\/a\/a$/ }).waitFor();
  assert.deepEqual(await stack(), ["pages/a/a{}"]);
  assert.equal(await hash(), "#/pages/a/a");
  await titled("Pocket Ledger");
  // An address opened directly, in a new tab or in this one, opens its
  // page, a tab with its tab shown.
  const other = await context.newPage();
  await other.goto(server.url + "#/pages/b/b");
  await other.frameLocator("iframe.view-frame-active").locator(".stack", { hasText: "pages/b/b" }).waitFor();
  assert.equal(await other.locator(".tabbar-item-selected").textContent(), "B");
  // The frame that the shell page started for the first page went.
  assert.equal(await other.locator("iframe.view-frame").count(), 1);
  await page.goto(server.url + "#/pages/b/b");
  await view().locator(".stack", { hasText: "pages/b/b" }).waitFor();
  assert.equal(await page.locator(".tabbar-item-selected").textContent(), "B");
  // One that names no page opens the first page and says so.
  const messages = [];
  page.on("console", (m) => messages.push(m.text()));
  await page.goto(server.url + "#/pages/nothing/nothing");
  await view().locator(".stack", { hasText: "pages/a/a" }).waitFor();
  assert.ok(messages.some((m) => m.includes('"pages/nothing/nothing", which is no page of this app')), messages.join("\n"));
  assert.deepEqual(errors, []);
  await context.close();
});
