// Measures how long the demo's first page takes to show its content: from
// navigation to the to-do page's "Add" button being visible, in a fresh
// browser context each time (nothing cached), median of 10 loads after one
// warm-up. A measurement, not a test:
//
//   QVAPKG_E2E_URL=http://127.0.0.1:PORT/ node e2e/first_content_time.js
'use strict';
const { chromium } = require('playwright-core');

async function main() {
  const url = process.env.QVAPKG_E2E_URL;
  if (!url) throw new Error('set QVAPKG_E2E_URL to the app shell of the served demo');
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox']
  });
  const times = [];
  for (let i = 0; i < 11; i++) {
    const context = await browser.newContext({ viewport: { width: 375, height: 667 } });
    const page = await context.newPage();
    const start = Date.now();
    await page.goto(url, { waitUntil: 'commit' });
    await page.frameLocator('iframe[name="view-1"]').locator('.add-button').waitFor({ state: 'visible' });
    if (i > 0) times.push(Date.now() - start);
    await context.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  console.log('first content (ms): ' + times.join(' ') + '; median ' + (times[4] + times[5]) / 2);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
