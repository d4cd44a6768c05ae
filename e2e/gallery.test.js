// Drives every page of the gallery app (examples/gallery, as the build
// compiles it) in headless Chromium against `qvapkg serve`, and saves a
// screenshot of each page under build/<preset>/e2e-artifacts/gallery.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

test('the gallery app in a browser', async (t) => {
  const { artifactsDir, examplesDir, launchBrowser, startServe } = await import('./qvapkg_server.mjs');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qvapkg-e2e-gallery-'));
  const server = await startServe([path.join(examplesDir, 'gallery.qvapkg')], path.join(work, 'data'));
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    assert.equal(await server.stop(), 0, 'qvapkg serve stops cleanly on SIGINT');
    fs.rmSync(work, { recursive: true, force: true });
  });
  const artifacts = path.join(artifactsDir, 'gallery');
  fs.mkdirSync(artifacts, { recursive: true });
  const context = await browser.newContext({ viewport: { width: 375, height: 667 } });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  // The runtime reports its own faults on the console as "[qv ...]".
  page.on('console', (m) => { if (m.type() === 'error' && m.text().startsWith('[qv')) problems.push(m.text()); });
  const shot = (name) => page.screenshot({ path: path.join(artifacts, name + '.png') });
  const view = () => page.frameLocator('iframe.view-frame-active');
  // The frame of the top page, for evaluating inside it.
  async function topFrame() {
    const name = await page.locator('iframe.view-frame-active').getAttribute('name');
    return page.frame({ name });
  }
  async function open(title) {
    await page.goto(server.url);
    await view().locator('.menu-title', { hasText: title }).click();
    await page.locator('.head-title', { hasText: title }).waitFor();
  }

  await t.test('the index lists every section', async () => {
    await page.goto(server.url);
    await view().locator('.menu-item').first().waitFor();
    assert.equal(await view().locator('.menu-item').count(), 6);
    await shot('index');
  });

  await t.test('custom components: properties, slots, events, observers, lifetimes', async () => {
    await open('Custom components');
    const first = view().locator('#first');
    await first.locator('.card-title', { hasText: 'Counter card' }).waitFor();
    // Typed property with its bound value, a nested component, the observer.
    await first.locator('.badge', { hasText: '1' }).waitFor();
    await first.locator('.card-doubled', { hasText: 'twice the count: 2' }).waitFor();
    await first.locator('.card-log', { hasText: '["created","attached","ready"]' }).waitFor();
    // Page data changes reach the property, and the observer runs again.
    await view().locator('.more').click();
    await first.locator('.badge', { hasText: '2' }).waitFor();
    await first.locator('.card-doubled', { hasText: 'twice the count: 4' }).waitFor();
    // The default and the named slot hold the page's children, in place.
    const slots = await (await topFrame()).evaluate(() => {
      const host = document.getElementById('first');
      const assigned = (name) => Array.from(host.shadowRoot.querySelectorAll('slot'))
        .filter((s) => (s.getAttribute('name') || '') === name)
        .flatMap((s) => s.assignedElements().map((e) => e.textContent));
      return { body: assigned(''), footer: assigned('footer') };
    });
    assert.deepEqual(slots, { body: ['This text comes from the page.'], footer: ['Footer from the page'] });
    // Style isolation: the page's .title rule colours the page's own text,
    // the component's rules stay inside, a custom property reaches in.
    const colours = await (await topFrame()).evaluate(() => {
      const cards = document.querySelectorAll('.qv-card');
      const inner = (card, sel) => getComputedStyle(card.shadowRoot.querySelector(sel));
      return {
        slotted: getComputedStyle(document.querySelector('.slotted')).color,
        title: inner(cards[0], '.card-title').color,
        border: inner(cards[1], '.card').borderTopColor,
        leaks: getComputedStyle(document.querySelector('.qv-page')).borderTopColor
      };
    });
    assert.equal(colours.slotted, 'rgb(230, 67, 64)');
    assert.notEqual(colours.title, 'rgb(230, 67, 64)');
    assert.equal(colours.border, 'rgb(240, 180, 0)');
    // triggerEvent reaches the page's handler with its detail.
    await first.locator('.card-title').click();
    await view().locator('.selected', { hasText: 'Selected: Counter card at 2' }).waitFor();
    await view().locator('.qv-card').nth(1).locator('.card-title').click();
    await view().locator('.selected', { hasText: 'Selected: Second card at 0' }).waitFor();
    await shot('components');
    // Removing a component and bringing it back starts a new instance.
    await view().locator('.toggle').click();
    await view().locator('#first').waitFor({ state: 'detached' });
    await view().locator('.toggle').click();
    await view().locator('#first .card-log', { hasText: '["created","attached","ready"]' }).waitFor();
  });

  await t.test('templates from an imported file and an included header', async () => {
    await open('Templates');
    await view().locator('.included-title', { hasText: 'People and places' }).waitFor();
    assert.deepEqual(await view().locator('.person-name').allTextContents(), ['Ada', 'Grace']);
    await view().locator('.person .badge', { hasText: '2' }).waitFor();
    assert.equal(await view().getByText('templates of an included file stay out').count(), 0);
    await shot('templates');
    // `is` is an expression: the same data through another template.
    await view().locator('.switch-kind').click();
    await view().locator('.place', { hasText: 'Grace' }).waitFor();
    assert.equal(await view().locator('.person').count(), 0);
  });

  await t.test('pull-down refresh, load more at the bottom, scroll events and queries', async () => {
    await open('Long list');
    await view().locator('.row-item').first().waitFor();
    assert.equal(await view().locator('.row-item').count(), 20);
    // A selector query measures rows; nextTick runs after it.
    await view().locator('.measure').click();
    await view().locator('.measured', { hasText: / px high, 20 rows$/ }).waitFor();
    // Pull the page down with the mouse.
    const box = await page.locator('iframe.view-frame-active').boundingBox();
    const x = box.x + box.width / 2;
    await page.mouse.move(x, box.y + 40);
    await page.mouse.down();
    for (let y = 40; y <= 240; y += 20) await page.mouse.move(x, box.y + y);
    await view().locator('.qv-pull-refresh-ready').waitFor();
    await shot('list-pulling');
    await page.mouse.up();
    await view().locator('.refreshed', { hasText: 'Refreshed 1 times' }).waitFor();
    await view().locator('.qv-pull-refresh-running').waitFor({ state: 'detached' });
    // Reaching the bottom loads more; scrolling reports its position.
    const frameHandle = await topFrame();
    await frameHandle.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await view().locator('.refreshed', { hasText: 'loaded more 1 times' }).waitFor();
    assert.equal(await view().locator('.row-item').count(), 30);
    await view().locator('.scrolled', { hasText: /Scrolled to [1-9]/ }).waitFor();
    await shot('list-more');
    // pageScrollTo brings the page back up.
    await view().locator('.to-top').click();
    await frameHandle.waitForFunction(() => window.scrollY === 0);
    await view().locator('.scrolled', { hasText: 'Scrolled to 0' }).waitFor();
  });

  await t.test('no page reported an error', () => {
    assert.deepEqual(problems, []);
  });
});
