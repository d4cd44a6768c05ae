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
    assert.equal(colours.slotted, 'rgb(200, 55, 45)');
    assert.notEqual(colours.title, 'rgb(200, 55, 45)');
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
    // The page grew: one long jump to its new end loads more again.
    await frameHandle.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await view().locator('.refreshed', { hasText: 'loaded more 2 times' }).waitFor();
    assert.equal(await view().locator('.row-item').count(), 40);
    await shot('list-more');
    // pageScrollTo brings the page back up.  The button sits after the list,
    // so scrolling a pointer to it reaches the end and loads more rows, which
    // move it away from the pointer: press it from the keyboard instead.
    await view().locator('.to-top').press('Enter');
    await frameHandle.waitForFunction(() => window.scrollY === 0);
    await view().locator('.scrolled', { hasText: 'Scrolled to 0' }).waitFor();
    // The tab is titled by the page on top: its own title, then the app's.
    assert.equal(await page.title(), 'Long list');
    await page.locator('.head-back').click();
    await view().locator('.menu-item').first().waitFor();
    await page.waitForFunction(() => document.title === 'Gallery');
  });

  await t.test('form: text fields, checkboxes, radios, labels, switch, submit and reset', async () => {
    await open('Form');
    const v = view();
    await v.locator('.name').fill('Ada');
    // The text area grows with its content and reports input and blur.
    const note = v.locator('.note');
    const short = (await note.boundingBox()).height;
    await note.fill('one\ntwo\nthree\nfour');
    await v.locator('.counter', { hasText: '18/200' }).waitFor();
    assert.ok((await note.boundingBox()).height > short, 'auto-height grows');
    await v.locator('.name').click();
    await v.locator('.counter', { hasText: 'left the note at 18 characters' }).waitFor();
    // A tap on a label toggles the checkbox inside it; the group reports
    // every checked value.
    await v.locator('.fruit-plum .qv-text').click();
    await v.locator('.fruits-chosen', { hasText: 'Chosen: apple, plum' }).waitFor();
    await v.locator('.fruit-apple .qv-checkbox').click();
    await v.locator('.fruits-chosen', { hasText: 'Chosen: plum' }).waitFor();
    // Radios are exclusive; a label names its radio with "for".
    await v.locator('.size-Medium').click();
    await v.locator('.size-chosen', { hasText: 'Size: Medium' }).waitFor();
    await v.locator('.size-Large').click();
    await v.locator('.size-chosen', { hasText: 'Size: Large' }).waitFor();
    assert.equal(await v.locator('.qv-radio:checked').count(), 1);
    await v.locator('.news').click();
    await shot('form');
    await v.locator('.submit').click();
    await v.locator('.submitted', { hasText: '"name":"Ada"' }).waitFor();
    assert.deepEqual(JSON.parse(await v.locator('.submitted').textContent()), {
      name: 'Ada', note: 'one\ntwo\nthree\nfour', fruits: ['plum'], size: 'Large', news: true
    });
    await v.locator('.reset').click();
    await v.locator('.resets', { hasText: 'Reset 1 times' }).waitFor();
    assert.equal(await v.locator('.name').inputValue(), '');
    assert.equal(await v.locator('.news').isChecked(), false);
    assert.equal(await v.locator('.fruit-apple .qv-checkbox').isChecked(), true);
    assert.equal(await v.locator('.qv-radio:checked').count(), 0);
  });

  await t.test('controls: pickers, slider, progress and swiper', async () => {
    await open('Controls');
    const v = view();
    const frameNow = await topFrame();
    // Scrolls a picker column to a row and confirms.
    async function pick(picker, rows) {
      await v.locator(picker).click();
      await v.locator('.qv-picker-sheet').waitFor();
      await frameNow.evaluate((wanted) => {
        document.querySelectorAll('.qv-picker-column').forEach((column, i) => {
          if (wanted[i] !== null) column.scrollTop = wanted[i] * 36;
        });
      }, rows);
      await v.locator('.qv-picker-confirm').click();
      await v.locator('.qv-picker-sheet').waitFor({ state: 'detached' });
    }
    await v.locator('.city', { hasText: 'Lisbon' }).waitFor();
    await v.locator('.city-picker').click();
    await v.locator('.qv-picker-item', { hasText: 'Kyoto' }).waitFor();
    await page.waitForTimeout(400); // the sheet slides up
    await shot('controls-picker');
    await v.locator('.qv-picker-cancel').click();
    await pick('.city-picker', [2]);
    await v.locator('.city', { hasText: 'Kyoto' }).waitFor();
    await pick('.drink-picker', [0, 2]);
    await v.locator('.drink', { hasText: 'Tea, Lukewarm' }).waitFor();
    await pick('.date-picker', [3, 1, 30]); // 2003, February, the 31st is cut to the 28th
    await v.locator('.date', { hasText: '2003-02-28' }).waitFor();
    await pick('.time-picker', [18, 5]);
    await v.locator('.time', { hasText: '18:05' }).waitFor();
    // Drag the slider's thumb: changing while moving, change at the end.
    await v.locator('.volume').scrollIntoViewIfNeeded();
    const track = await v.locator('.volume .qv-slider-track').boundingBox();
    await page.mouse.move(track.x + track.width * 0.3, track.y + 1);
    await page.mouse.down();
    await page.mouse.move(track.x + track.width * 0.6, track.y + 1, { steps: 5 });
    await v.locator('.volume-value', { hasText: /dragging at \d+/ }).waitFor();
    await page.mouse.move(track.x + track.width * 0.8, track.y + 1, { steps: 5 });
    await page.mouse.up();
    await v.locator('.volume-value', { hasText: /^Volume 80 $/ }).waitFor();
    assert.equal(await v.locator('.volume .qv-slider-value').textContent(), '80');
    // Progress shows its percent and follows the data.
    await v.locator('.progress .qv-progress-info', { hasText: '40%' }).waitFor();
    await v.locator('.more').click();
    await v.locator('.progress .qv-progress-info', { hasText: '60%' }).waitFor();
    // Swipe with the mouse to the next slide, and circularly back.
    await v.locator('.slide-now').scrollIntoViewIfNeeded();
    const slides = await v.locator('.slides').boundingBox();
    async function swipe(from, to) {
      await page.mouse.move(slides.x + slides.width * from, slides.y + slides.height / 2);
      await page.mouse.down();
      await page.mouse.move(slides.x + slides.width * to, slides.y + slides.height / 2, { steps: 6 });
      await page.mouse.up();
    }
    await swipe(0.8, 0.2);
    await v.locator('.slide-now', { hasText: 'Slide 2 touch' }).waitFor();
    await swipe(0.2, 0.8);
    await v.locator('.slide-now', { hasText: 'Slide 1 touch' }).waitFor();
    await swipe(0.2, 0.8);
    await v.locator('.slide-now', { hasText: 'Slide 3 touch' }).waitFor();
    // A touch swipe, as a finger sends it.
    await frameNow.evaluate(() => {
      const el = document.querySelector('.slides');
      const box = el.getBoundingClientRect();
      const y = box.top + box.height / 2;
      const touch = (x) => new Touch({ identifier: 1, target: el, clientX: x, clientY: y });
      const send = (type, x) => el.dispatchEvent(new TouchEvent(type, {
        bubbles: true, cancelable: true, touches: type === 'touchend' ? [] : [touch(x)], changedTouches: [touch(x)]
      }));
      send('touchstart', box.left + box.width * 0.8);
      for (let f = 0.7; f >= 0.2; f -= 0.1) send('touchmove', box.left + box.width * f);
      send('touchend', box.left + box.width * 0.2);
    });
    await v.locator('.slide-now', { hasText: 'Slide 1 touch' }).waitFor();
    // Autoplay moves on by itself, round and round.
    await v.locator('.tick-now', { hasText: 'Ticker at 1 autoplay' }).waitFor();
    assert.equal(await v.locator('.slides .qv-swiper-dot').count(), 3);
    await page.waitForTimeout(600); // the slide comes to rest
    await shot('controls');
  });

  await t.test('rich text keeps its markup and loses scripts, handlers and unsafe URLs', async () => {
    await open('Rich text');
    const v = view();
    await v.locator('.from-html h3 em', { hasText: 'rich' }).waitFor();
    assert.equal(await v.locator('.from-html li').count(), 2);
    assert.equal(await v.locator('.from-nodes strong', { hasText: 'safely' }).count(), 1);
    const found = await (await topFrame()).evaluate(() => {
      const all = Array.from(document.querySelectorAll('.qv-rich-text, .qv-rich-text *'));
      return {
        scripts: document.querySelectorAll('.qv-rich-text script').length,
        handlers: all.filter((el) => Array.from(el.attributes).some((a) => a.name.startsWith('on'))).length,
        imageSources: Array.from(document.querySelectorAll('.qv-rich-text img')).map((i) => i.getAttribute('src')),
        links: Array.from(document.querySelectorAll('.qv-rich-text a')).map((a) => a.getAttribute('href')),
        colour: getComputedStyle(document.querySelector('.from-html p')).color
      };
    });
    assert.deepEqual(found, { scripts: 0, handlers: 0, imageSources: [null], links: [null], colour: 'rgb(58, 91, 217)' });
    await shot('richtext');
  });

  await t.test('no page reported an error', () => {
    assert.deepEqual(problems, []);
  });
});
