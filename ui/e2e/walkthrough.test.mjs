// The walkthrough over a project's Workspace, against `pagora serve`.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { call, screenshot, startSuite, stopSuite } from './harness.mjs';

let server;
let browser;

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, provider_type: 'none' }));
});

after(() => stopSuite({ server, browser }));

test('the tour starts by itself on a first project, walks seven steps and is stored as completed', async () => {
  const created = await call(server, 'create_project', { name: 'Tour Novel' });
  assert.equal(created.ok, true, JSON.stringify(created));
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  const popover = page.locator('.driver-popover.pagora-tour');
  await popover.waitFor({ timeout: 10000 });
  await popover.getByText('1 of 7').waitFor();
  assert.equal(await popover.locator('.driver-popover-title').textContent(), 'Workspace');
  assert.equal(await popover.getByRole('button', { name: 'Back' }).isDisabled(), true);
  await page.waitForTimeout(500);
  await screenshot(page, 'walkthrough-step1-1280x800');

  await page.keyboard.press('Escape');
  await page.mouse.click(700, 400);
  await popover.getByText('1 of 7').waitFor();

  for (const title of ['Editor', 'Reader', 'Story Canon', 'Notes']) {
    await popover.getByRole('button', { name: 'Next' }).click();
    await popover.locator('.driver-popover-title', { hasText: title }).waitFor();
  }
  assert.equal(await page.locator('.chat-panel--open').count(), 0);
  await page.keyboard.press('ArrowRight');
  await popover.locator('.driver-popover-title', { hasText: 'AI Assistant' }).waitFor();
  assert.equal(await page.locator('.chat-panel--open').count(), 1);
  await page.waitForTimeout(400);
  await screenshot(page, 'walkthrough-chat-1280x800');
  await popover.getByRole('button', { name: 'Next' }).click();
  await popover.getByText('7 of 7').waitFor();
  await popover.getByRole('button', { name: 'Done' }).click();
  await popover.waitFor({ state: 'detached' });
  const stored = await call(server, 'get_settings');
  assert.equal(stored.value.walkthrough_completed, true);

  await page.reload();
  await page.getByRole('navigation', { name: 'Pagora navigation' }).waitFor();
  await page.waitForTimeout(1500);
  assert.equal(await popover.count(), 0);
  await page.close();
});
