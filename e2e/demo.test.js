// Clicks through the demo app (examples/demo, as the build compiles it) in
// headless Chromium against `qvapkg serve`, and against nginx serving what
// `qvapkg export` wrote of it, and saves a screenshot of each page under
// build/<preset>/e2e-artifacts (QVAPKG_E2E_ARTIFACTS elsewhere).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// The same clicks and checks whoever serves the app at url.
async function clickThroughDemo(t, browser, url, artifactsDir, artifactsName) {
  const artifacts = path.join(artifactsDir, artifactsName);
  fs.mkdirSync(artifacts, { recursive: true });
  const context = await browser.newContext({ viewport: { width: 375, height: 667 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const shot = (name) => page.screenshot({ path: path.join(artifacts, name + '.png') });
  // The top page is the one visible view frame.
  const view = () => page.frameLocator('iframe.view-frame-active');
  const title = () => page.locator('.head-title');
  const toast = () => page.locator('.qv-toast-content');

  await page.goto(url);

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
    await view().locator('.avatar').evaluate((image) => image.decode());
    assert.ok(await view().locator('.avatar').evaluate((image) => image.naturalWidth > 0),
      'the avatar is a picture');
    assert.equal(await view().locator('.stats').textContent(), '1 to-do stored');
    assert.equal(await title().textContent(), 'Profile');
    await shot('profile');
  });

  await t.test('the list survives a reload', async () => {
    // The reload reopens the tab it was on.
    await page.reload();
    await view().locator('.nickname', { hasText: 'Tarnwick' }).waitFor();
    assert.equal(await page.locator('.tabbar-item-selected').textContent(), 'Profile');
    await page.locator('.tabbar-item', { hasText: 'To-do' }).click();
    const item = view().locator('.item', { hasText: 'Buy milk' });
    await item.waitFor();
    assert.match(await item.getAttribute('class'), /\bdone\b/);
    assert.equal(await view().locator('.item').count(), 1);
    assert.equal(await view().locator('.summary').textContent(), '0 of 1 left');
    assert.equal(await title().textContent(), 'To-do');
    assert.equal(await page.locator('.tabbar-item-selected').textContent(), 'To-do');
    await shot('todo-after-reload');

    // The stored state reaches the other pages too.
    await item.getByText('Open').click();
    await view().locator('.detail-title', { hasText: 'Buy milk' }).waitFor();
    assert.equal(await view().locator('.detail-state').textContent(), 'Done');
    assert.equal(await view().getByText('Item 1').count(), 1);
    await view().getByText('Back to the list').click();
    await view().locator('.summary', { hasText: '0 of 1 left' }).waitFor();
    await page.locator('.tabbar-item', { hasText: 'Profile' }).click();
    await view().locator('.stats', { hasText: '1 to-do stored' }).waitFor();
    await shot('profile-after-reload');
  });

  assert.deepEqual(errors, []);
}

test('the demo app in a browser', async (t) => {
  const { artifactsDir, examplesDir, launchBrowser, startServe } = await import('./qvapkg_server.mjs');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qvapkg-e2e-demo-'));
  const server = await startServe([path.join(examplesDir, 'demo.qvapkg')], path.join(work, 'data'));
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    assert.equal(await server.stop(), 0, 'qvapkg serve stops cleanly on SIGINT');
    fs.rmSync(work, { recursive: true, force: true });
  });
  await clickThroughDemo(t, browser, server.url, artifactsDir, 'demo');
});

test('the demo app exported, served by nginx', async (t) => {
  const { artifactsDir, examplesDir, launchBrowser } = await import('./qvapkg_server.mjs');
  const { exportPackage, startNginx } = await import('./nginx_export.mjs');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qvapkg-e2e-export-'));
  fs.chmodSync(work, 0o755);
  const exported = exportPackage(path.join(examplesDir, 'demo.qvapkg'), path.join(work, 'export'));
  const server = await startNginx(exported, path.join(work, 'nginx'));
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await server.stop();
    fs.rmSync(work, { recursive: true, force: true });
  });
  await clickThroughDemo(t, browser, server.url, artifactsDir, 'demo-export');
  // Every request the app made was answered from the export.
  const missing = server.accessLog().split('\n').filter((line) => / (404|403|500) /.test(line));
  assert.deepEqual(missing, []);
});
