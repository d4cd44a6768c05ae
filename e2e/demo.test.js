// Clicks through the demo app (examples/demo) in headless Chromium against a
// running server, and saves a screenshot of each page.
//
//   QVAPKG_E2E_URL=http://127.0.0.1:PORT/ node --test e2e/
//
// QVAPKG_E2E_URL is the app shell of the built demo (as `qvapkg serve`
// serves it); CHROMIUM names the browser (default /usr/bin/chromium);
// screenshots go to QVAPKG_E2E_ARTIFACTS (default e2e/artifacts).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const baseUrl = process.env.QVAPKG_E2E_URL;
const artifacts = process.env.QVAPKG_E2E_ARTIFACTS || path.join(__dirname, 'artifacts');

test('the demo app in a browser', { skip: !baseUrl && 'QVAPKG_E2E_URL is not set' }, async (t) => {
  const { chromium } = require('playwright-core');
  fs.mkdirSync(artifacts, { recursive: true });
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox']
  });
  t.after(() => browser.close());
  const context = await browser.newContext({ viewport: { width: 375, height: 667 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const shot = (name) => page.screenshot({ path: path.join(artifacts, name + '.png') });
  // The top page is the one visible view frame.
  const view = () => page.frameLocator('iframe.view-frame-active');
  const title = () => page.locator('.head-title');
  const toast = () => page.locator('.qv-toast-content');

  await page.goto(baseUrl);

  await t.test('the to-do tab opens first, empty', async () => {
    await assert.doesNotReject(view().getByText('Nothing to do.').waitFor());
    assert.equal(await title().textContent(), 'To-do');
    assert.equal(await page.locator('.head-back').count(), 0);
    assert.equal(await page.locator('.tabbar-item-selected').textContent(), 'To-do');
    await shot('todo-empty');
  });

  await t.test('adding needs a text, then adds and says so', async () => {
    await view().locator('.add-button').click();
    await toast().filter({ hasText: 'Type something first' }).waitFor();
    for (const text of ['Buy milk', 'Walk dog']) {
      await view().locator('.add-input').fill(text);
      await view().locator('.add-button').click();
      await view().locator('.item .title', { hasText: text }).waitFor();
    }
    await toast().filter({ hasText: 'Added' }).waitFor();
    assert.equal(await view().locator('.add-input').inputValue(), '');
    assert.equal(await view().locator('.summary').textContent(), '2 of 2 left');
  });

  await t.test('a tap toggles an item', async () => {
    const item = view().locator('.item', { hasText: 'Buy milk' });
    await item.locator('.title').click();
    await view().locator('.summary', { hasText: '1 of 2 left' }).waitFor();
    assert.match(await item.getAttribute('class'), /\bdone\b/);
    await shot('todo-list');
  });

  await t.test('the detail page opens on the stack with its query and goes back', async () => {
    await view().locator('.item', { hasText: 'Walk dog' }).getByText('Open').click();
    await view().locator('.detail-title', { hasText: 'Walk dog' }).waitFor();
    assert.equal(await view().getByText('Item 2').count(), 1);
    assert.equal(await title().textContent(), 'Walk dog');
    assert.equal(await page.locator('.tabbar-item').count(), 0);
    await view().locator('.qv-switch').click();
    await view().locator('.detail-state', { hasText: 'Done' }).waitFor();
    await shot('detail');
    await page.locator('.head-back').click();
    await view().locator('.summary', { hasText: '0 of 2 left' }).waitFor();
    assert.match(await view().locator('.item', { hasText: 'Walk dog' }).getAttribute('class'), /\bdone\b/);
    assert.equal(await page.locator('.head-back').count(), 0);
    assert.equal(await title().textContent(), 'To-do');
  });

  await t.test('deleting asks first', async () => {
    const item = view().locator('.item', { hasText: 'Walk dog' });
    await item.getByText('Delete').click();
    await page.locator('.qv-modal-content', { hasText: 'Delete "Walk dog"?' }).waitFor();
    await shot('delete-dialog');
    await page.locator('.qv-modal-cancel').click();
    assert.equal(await page.locator('.qv-modal').count(), 0);
    assert.equal(await item.count(), 1);
    await item.getByText('Delete').click();
    await page.locator('.qv-modal-confirm').click();
    await toast().filter({ hasText: 'Deleted' }).waitFor();
    await item.waitFor({ state: 'detached' });
    assert.equal(await view().locator('.item').count(), 1);
  });

  await t.test('the profile tab shows the user profile', async () => {
    await page.locator('.tabbar-item', { hasText: 'Profile' }).click();
    await view().locator('.nickname', { hasText: 'Tarnwick' }).waitFor();
    assert.equal(await view().locator('.avatar').getAttribute('src'), '/images/kd.png');
    assert.equal(await view().locator('.stats').textContent(), '1 to-do stored');
    assert.equal(await title().textContent(), 'Profile');
    await shot('profile');
  });

  await t.test('the list survives a reload', async () => {
    await page.reload();
    const item = view().locator('.item', { hasText: 'Buy milk' });
    await item.waitFor();
    assert.match(await item.getAttribute('class'), /\bdone\b/);
    assert.equal(await view().locator('.item').count(), 1);
    await shot('todo-after-reload');
  });

  assert.deepEqual(errors, []);
});
