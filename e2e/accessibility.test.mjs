// Accessibility in headless Chromium: axe-core finds no critical and no
// serious violation in any frame of any page of the demo, the gallery and
// the app `qvapkg create` writes, nor with a dialog, a sheet or a picker
// open; and the demo's whole flow runs from the keyboard alone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { examplesDir, launchBrowser, startServe, tool } from "./qvapkg_server.mjs";
import { auditPage, blocking } from "./axe_audit.mjs";

let work;
let browser;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "qvapkg-e2e-a11y-"));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

async function serve(packageFile, name) {
  return startServe([packageFile], path.join(work, "data-" + name));
}

async function openApp(server) {
  const context = await browser.newContext({ viewport: { width: 375, height: 667 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(server.url);
  await shown(page);
  return { page, errors, view: () => page.frameLocator("iframe.view-frame-active") };
}

// Waits until the page on screen has drawn its data.
async function shown(page) {
  await page.locator("iframe.view-frame-active").waitFor();
  const frame = await (await page.locator("iframe.view-frame-active").elementHandle()).contentFrame();
  await frame.waitForFunction(() => {
    const root = document.querySelector(".qv-page");
    return document.title !== "" && root && root.childElementCount > 0;
  });
  return frame;
}

// Opens every page of the app in turn and audits it in every frame.
async function auditEveryPage(page) {
  const pages = await page.evaluate(() => window.__qvConfig__.pages);
  const found = [];
  for (const name of pages) {
    await page.evaluate((p) => window.__qvShell__.navigate("reLaunch", "/" + p), name);
    await shown(page);
    await page.locator(".head-title").filter({ hasText: /./ }).waitFor();
    found.push(...blocking(await auditPage(page)).map((line) => name + ": " + line));
  }
  return { pages, found };
}

for (const app of ["demo", "gallery"]) {
  test(`every page of the ${app} passes axe in every frame`, async () => {
    const server = await serve(path.join(examplesDir, app + ".qvapkg"), app);
    try {
      const { page, errors } = await openApp(server);
      const { pages, found } = await auditEveryPage(page);
      assert.ok(pages.length > 1);
      assert.deepEqual(found, []);
      assert.deepEqual(errors, []);
    } finally {
      await server.stop();
    }
  });
}

test("every page of the app that qvapkg create writes passes axe in every frame", async () => {
  const source = path.join(work, "created");
  const packageFile = path.join(work, "created.qvapkg");
  execFileSync(tool, ["create", source]);
  execFileSync(tool, ["build", source, "-o", packageFile]);
  const server = await serve(packageFile, "created");
  try {
    const { page, errors } = await openApp(server);
    const { found } = await auditEveryPage(page);
    assert.deepEqual(found, []);
    assert.deepEqual(errors, []);
  } finally {
    await server.stop();
  }
});

test("the documents carry the app's language and titles, the frames their names", async () => {
  const server = await serve(path.join(examplesDir, "demo.qvapkg"), "names");
  try {
    const { page } = await openApp(server);
    const described = async (frame) => frame.evaluate(() => ({ lang: document.documentElement.lang, title: document.title }));
    const frames = page.frames();
    const service = frames.find((f) => f.url().endsWith("/appservice"));
    const view = frames.find((f) => f.url().includes("/app/pages/todo/todo"));
    assert.equal((await described(page.mainFrame())).lang, "en");
    assert.notEqual((await described(page.mainFrame())).title, "");
    assert.deepEqual(await described(service), { lang: "en", title: "App service" });
    assert.deepEqual(await described(view), { lang: "en", title: "To-do" });
    assert.equal(await page.locator("iframe.view-frame-active").getAttribute("title"), "To-do");
    assert.equal(await page.locator("iframe.service-frame").getAttribute("tabindex"), "-1");
  } finally {
    await server.stop();
  }
});

// The element that has the keyboard, in whichever frame holds it.
async function focused(page) {
  for (const frame of page.frames()) {
    const info = await frame.evaluate(() => {
      const el = document.activeElement;
      if (!document.hasFocus() || !el || el === document.body || el.tagName === "IFRAME") return null;
      return {
        tag: el.tagName.toLowerCase(), className: String(el.className), role: el.getAttribute("role"),
        text: (el.getAttribute("aria-label") || el.textContent || "").trim(), selected: el.getAttribute("aria-selected"),
      };
    });
    if (info) return { frame: new URL(frame.url()).pathname, ...info };
  }
  return null;
}

// Presses Tab until the focused element is the one wanted; fails after a
// lap of the app's stops.
async function tabTo(page, wanted, what) {
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press("Tab");
    const now = await focused(page);
    if (now && wanted(now)) return now;
  }
  assert.fail("Tab never reached " + what);
}

test("the demo's whole flow from the keyboard alone", async () => {
  const server = await serve(path.join(examplesDir, "demo.qvapkg"), "keyboard");
  try {
    const { page, errors, view } = await openApp(server);
    const byText = (text) => (f) => f.text === text;

    // Add a to-do.
    await tabTo(page, (f) => f.className.includes("add-input"), "the new to-do's field");
    await page.keyboard.type("Buy milk");
    await tabTo(page, byText("Add"), "the Add button");
    await page.keyboard.press("Enter");
    await view().locator(".item .title", { hasText: "Buy milk" }).waitFor();

    // The row itself is reachable and Space toggles it.
    const row = await tabTo(page, (f) => f.className.includes("item"), "the to-do's row");
    assert.equal(row.role, null, "a row that holds buttons is no button itself");
    await page.keyboard.press(" ");
    await view().locator(".summary", { hasText: "0 of 1 left" }).waitFor();
    await page.keyboard.press("Enter");
    await view().locator(".summary", { hasText: "1 of 1 left" }).waitFor();

    // Open it; the switch toggles with Space; back with the shell's button.
    await tabTo(page, byText("Open"), "the Open button");
    await page.keyboard.press("Enter");
    await view().locator(".detail-title", { hasText: "Buy milk" }).waitFor();
    const toggle = await tabTo(page, (f) => f.role === "switch", "the detail's switch");
    assert.equal(toggle.frame, "/app/pages/detail/detail.qvml");
    await page.keyboard.press(" ");
    await view().locator(".detail-state", { hasText: "Done" }).waitFor();
    await tabTo(page, byText("Back"), "the navigation bar's back button");
    await page.keyboard.press("Enter");
    await view().locator(".summary", { hasText: "0 of 1 left" }).waitFor();

    // The dialog takes the keyboard, Escape gives it back where it was.
    await tabTo(page, byText("Delete"), "the Delete button");
    await page.keyboard.press("Enter");
    await page.locator(".qv-modal").waitFor();
    assert.equal((await focused(page)).text, "Cancel");
    assert.deepEqual(blocking(await auditPage(page)), [], "with the dialog open");
    await page.keyboard.press("Tab");
    assert.equal((await focused(page)).text, "Delete");
    await page.keyboard.press("Tab");
    assert.equal((await focused(page)).text, "Cancel", "Tab stays inside the dialog");
    await page.keyboard.press("Escape");
    await page.locator(".qv-modal").waitFor({ state: "detached" });
    assert.deepEqual(await focused(page).then((f) => [f.frame, f.text]), ["/app/pages/todo/todo.qvml", "Delete"]);

    // Delete it through the dialog.
    await page.keyboard.press("Enter");
    await page.locator(".qv-modal").waitFor();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await view().getByText("Nothing to do.").waitFor();
    await page.locator(".qv-visually-hidden[role=status]", { hasText: "Deleted" }).waitFor();

    // Switch tabs: Tab reaches the selected tab, the arrows the others.
    const tab = await tabTo(page, (f) => f.role === "tab", "the tab bar");
    assert.deepEqual([tab.text, tab.selected], ["To-do", "true"]);
    await page.keyboard.press("ArrowRight");
    assert.deepEqual(await focused(page).then((f) => [f.text, f.selected]), ["Profile", "false"]);
    await page.keyboard.press("Enter");
    await view().locator(".nickname", { hasText: "Tarnwick" }).waitFor();
    assert.deepEqual(await focused(page).then((f) => [f.text, f.selected]), ["Profile", "true"]);
    assert.deepEqual(errors, []);
  } finally {
    await server.stop();
  }
});

test("the gallery's controls and an action sheet from the keyboard", async () => {
  const server = await serve(path.join(examplesDir, "gallery.qvapkg"), "controls");
  try {
    const { page, errors, view } = await openApp(server);
    await page.evaluate(() => window.__qvShell__.navigate("navigateTo", "/pages/controls/controls"));
    const frame = await shown(page);
    const has = (cls) => (f) => f.className.split(" ").includes(cls);

    // A picker opens with Enter on its column; the arrows move, Enter takes the row.
    await tabTo(page, has("city-picker"), "the city picker");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(50);
    const column = await focused(page);
    assert.deepEqual([column.role, column.text], ["listbox", "Choices"]);
    assert.deepEqual(blocking(await auditPage(page)), [], "with the picker open");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await view().locator(".city", { hasText: "Oslo" }).waitFor();
    assert.ok(has("city-picker")(await focused(page)), "the picker has the focus again");
    // Escape cancels.
    await page.keyboard.press(" ");
    await view().locator(".qv-picker-sheet").waitFor();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Escape");
    await view().locator(".qv-picker-sheet").waitFor({ state: "detached" });
    assert.equal(await view().locator(".city").textContent(), "Oslo");

    // The slider: a step with an arrow, the ends with Home and End.
    const slider = view().locator(".volume");
    await tabTo(page, (f) => f.role === "slider", "the slider");
    for (const [key, value] of [["ArrowRight", "35"], ["End", "100"], ["ArrowLeft", "95"], ["Home", "0"]]) {
      await page.keyboard.press(key);
      await view().locator(".volume-value", { hasText: "Volume " + value }).waitFor();
      assert.equal(await slider.getAttribute("aria-valuenow"), value, key);
    }
    assert.equal(await view().locator(".progress").getAttribute("aria-valuenow"), "40");

    // The swiper: arrows move it, each slide says where it stands.
    await tabTo(page, has("slides"), "the swiper");
    await page.keyboard.press("ArrowRight");
    await view().locator(".slide-now", { hasText: "Slide 2 touch" }).waitFor();
    const labels = await frame.evaluate(() => Array.from(document.querySelectorAll(".slides .qv-swiper-item"))
      .map((s) => [s.getAttribute("aria-label"), s.inert]));
    assert.deepEqual(labels, [["1 of 3", true], ["2 of 3", false], ["3 of 3", true]]);

    // An action sheet takes the focus and Escape cancels it.
    const service = page.frames().find((f) => f.url().endsWith("/appservice"));
    await service.evaluate(() => {
      window.__sheetAnswer = qv.showActionSheet({ itemList: ["Share", "Copy"] })
        .then((r) => "tapped " + r.tapIndex, (e) => e.message);
    });
    await page.locator(".qv-actionsheet").waitFor();
    assert.equal((await focused(page)).text, "Share");
    assert.deepEqual(blocking(await auditPage(page)), [], "with the action sheet open");
    await page.keyboard.press("Escape");
    assert.equal(await service.evaluate(() => window.__sheetAnswer), "showActionSheet: cancelled");
    assert.ok(has("slides")(await focused(page)), "the swiper has the focus again");
    assert.deepEqual(errors, []);
  } finally {
    await server.stop();
  }
});
