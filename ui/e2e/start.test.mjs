import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { call, screenshot, startSuite, stopSuite } from './harness.mjs';

let server;
let browser;

before(async () => {
  ({ server, browser } = await startSuite());
});

after(() => stopSuite({ server, browser }));

test('the page at the printed address shows the product and its version', async () => {
  const settings = await call(server, 'get_settings');
  assert.equal(settings.ok, true, JSON.stringify(settings));
  await call(server, 'update_settings', { settings: { ...settings.value, setup_completed: true } });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await page.getByText('Pagora v1.0.1').waitFor({ timeout: 10000 });
  assert.match(await page.textContent('body'), /Pagora/);
  await screenshot(page, 'start-1280x800');
  await page.close();
});

test('without the token neither the page nor a call gets through', async () => {
  const page = await browser.newPage();
  const response = await page.goto(`${server.origin}/`);
  assert.equal(response.status(), 403);
  assert.doesNotMatch(await page.textContent('body'), /1\.0\.1/);
  const call = await fetch(`${server.origin}/ipc/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd: 'get_app_version', args: {} }),
  });
  assert.equal(call.status, 403);
  await page.close();
});

test('a call with the token from a foreign origin is refused', async () => {
  const token = new URL(server.address).searchParams.get('token');
  const call = await fetch(`${server.origin}/ipc/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': token, Origin: 'http://evil.example' },
    body: JSON.stringify({ cmd: 'get_app_version', args: {} }),
  });
  assert.equal(call.status, 403);
  const ok = await fetch(`${server.origin}/ipc/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': token },
    body: JSON.stringify({ cmd: 'get_app_version', args: {} }),
  });
  assert.deepEqual(await ok.json(), { ok: true, value: '1.0.1' });
});
