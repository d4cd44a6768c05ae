// The example package served by `qvapkg serve`, opened in headless Chromium
// (the system's browser, driven by playwright-core).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { examplesDir, launchBrowser, startServe } from "./qvapkg_server.mjs";

const examplePackage =
  process.env.QVAPKG_EXAMPLE_PACKAGE ?? path.join(examplesDir, "hello.qvapkg");

const mimeByExtension = { ".css": "text/css", ".js": "application/javascript" };

let work;
let server;
let baseUrl;
let browser;
let context;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "qvapkg-e2e-"));
  server = await startServe([examplePackage], path.join(work, "data"));
  baseUrl = server.url;
  browser = await launchBrowser();
  context = await browser.newContext();
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, "qvapkg serve stops cleanly on SIGINT");
  rmSync(work, { recursive: true, force: true });
});

// Opens the path in a fresh page and returns the page with every response
// the browser received from the server, by URL.
async function open(pathname) {
  const page = await context.newPage();
  const responses = new Map();
  page.on("response", (response) => {
    if (response.url().startsWith(baseUrl)) responses.set(response.url(), response);
  });
  const main = await page.goto(new URL(pathname, baseUrl).href, { waitUntil: "networkidle" });
  return { page, main, responses };
}

// Every stylesheet and script the document references answers 200 with the
// MIME type of its kind.
async function checkReferences(page, responses, expectedAtLeast) {
  const urls = await page.$$eval("link[rel~=stylesheet][href], script[src]", (elements) =>
    elements.map((element) => element.href || element.src));
  const local = urls.filter((url) => url.startsWith(baseUrl));
  assert.ok(local.length >= expectedAtLeast, `references found: ${local.join(", ")}`);
  for (const url of local) {
    const response = responses.get(url) ?? (await context.request.get(url));
    const extension = path.extname(new URL(url).pathname);
    assert.equal(response.status(), 200, `${url} answers 200`);
    assert.equal(response.headers()["content-type"], mimeByExtension[extension],
      `${url} has the MIME type of ${extension}`);
  }
  return local.map((url) => new URL(url).pathname);
}

test("the app shell loads with the app's configuration and its runtime", async () => {
  const { page, main, responses } = await open("/");
  assert.equal(main.status(), 200);
  assert.equal(main.headers()["content-type"], "text/html");
  const shell = await page.evaluate(() => ({
    pages: window.__qvConfig__?.pages,
    root: window.__root__,
  }));
  assert.deepEqual(shell.pages, ["pages/index/index", "pages/about/about"]);
  assert.equal(shell.root, "pages/index/index");
  const paths = await checkReferences(page, responses, 3);
  for (const expected of ["/css/index.css", "/css/app.css", "/script/build.js"]) {
    assert.ok(paths.includes(expected), `the shell references ${expected}`);
  }
  // Whatever else the shell's runtime asked for (frames, images) was there.
  for (const [url, response] of responses) {
    if (new URL(url).pathname === "/favicon.ico") continue;
    assert.equal(response.status(), 200, `${url} answers 200`);
  }
  await page.close();
});

test("the service frame is served with the app's service script", async () => {
  const { page, main, responses } = await open("/appservice");
  assert.equal(main.status(), 200);
  assert.equal(main.headers()["content-type"], "text/html");
  const paths = await checkReferences(page, responses, 3);
  for (const expected of ["/script/bridge.js", "/script/service.js", "/app-service.js"]) {
    assert.ok(paths.includes(expected), `the service frame references ${expected}`);
  }
  assert.equal(await page.evaluate(() => typeof window.helloExample), "object",
    "the app's own service script ran");
  await page.close();
});

test("a view page is served with the page's style script", async () => {
  for (const [pathname, colour] of [
    // The runtime names view pages by their compiled ".qvml" path; the
    // library cuts the style script out of the page's ".html" file.
    ["/app/pages/index/index.qvml", "#2b6cb0"],
    ["/app/pages/about/about.qvml", "#2f855a"],
  ]) {
    const { page, main, responses } = await open(pathname);
    assert.equal(main.status(), 200, pathname);
    assert.equal(main.headers()["content-type"], "text/html");
    const html = await main.text();
    assert.ok(html.includes(`color: ${colour}`), `${pathname} holds its page's style script`);
    assert.ok(html.includes("window.helloExampleFrame"), `${pathname} holds the page frame`);
    const paths = await checkReferences(page, responses, 2);
    for (const expected of ["/script/ViewBridge.js", "/script/view.js"]) {
      assert.ok(paths.includes(expected), `${pathname} references ${expected}`);
    }
    await page.close();
  }
});

test("the package's own files and a missing one", async () => {
  const image = await context.request.get(new URL("/images/logo.png", baseUrl).href);
  assert.equal(image.status(), 200);
  assert.equal(image.headers()["content-type"], "image/png");
  const missing = await context.request.get(new URL("/no/such/file.txt", baseUrl).href);
  assert.equal(missing.status(), 404);
});

// Offline, nothing of a served app needs the network: every request stays on
// the server (the favicon is carried in the page), none fails, and no page logs an error.
// The demo is an app built from sources, as authors make them.
test("the demo asks nothing of the network and logs no error", async () => {
  const demo = await startServe([path.join(examplesDir, "demo.qvapkg")], path.join(work, "demo-data"));
  const offline = await browser.newContext();
  const elsewhere = [];
  const failed = [];
  const errors = [];
  await offline.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(demo.url)) return route.continue();
    elsewhere.push(url);
    return route.abort("internetdisconnected");
  });
  const page = await offline.newPage();
  page.on("requestfailed", (request) => failed.push(request.url()));
  page.on("response", (response) => {
    if (response.status() >= 400) failed.push(`${response.url()} ${response.status()}`);
  });
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(demo.url, { waitUntil: "networkidle" });
  const icon = await page.$eval('link[rel="Shortcut Icon"]', (link) => link.href);
  assert.ok(icon.startsWith("data:image/svg+xml,"), `the favicon ${icon} is carried in the page`);
  assert.deepEqual(elsewhere, [], "no request left the server");
  assert.deepEqual(failed, [], "no request failed");
  assert.deepEqual(errors, [], "no page logged an error");
  await offline.close();
  assert.equal(await demo.stop(), 0);
});
