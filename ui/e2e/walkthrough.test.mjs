// The walkthrough over a project's Workspace, against `pagora serve`.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { answered, call, ok, screenshot, startSuite, stopSuite } from './harness.mjs';
import { settled } from './shots.mjs';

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
  await settled(page);
  await screenshot(page, 'walkthrough-step1-1280x800');

  // A click on the page beside the tour does nothing.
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
  await settled(page);
  await screenshot(page, 'walkthrough-chat-1280x800');
  await popover.getByRole('button', { name: 'Next' }).click();
  await popover.getByText('7 of 7').waitFor();
  // The page stores the completion once the tour has gone; its answer is the moment to look.
  const stored = answered(page, 'update_settings');
  await popover.getByRole('button', { name: 'Done' }).click();
  await popover.waitFor({ state: 'detached' });
  await stored;
  assert.equal((await call(server, 'get_settings')).value.walkthrough_completed, true);
  // The panel the tour opened closes with it, and stays closed for the next project.
  await page.locator('.app__main.chat-closed').waitFor();
  await ok(server, 'create_project', { name: 'Second Novel' });
  await page.reload();
  await page.locator('.app__main.chat-closed').waitFor({ timeout: 10000 });

  // The page's clock is stopped, so the tour's start delays run only when the test moves it on. With the
  // chat panel hidden and no AI, the frame drops the chat slot once the stored settings have loaded: from
  // then on the tour has made its choice, and moving the clock past its delays must bring no tour.
  await page.evaluate(() => {
    const stored = JSON.parse(localStorage.getItem('pagora-preferences') ?? '{"state":{},"version":0}');
    stored.state.hideChatPanel = true;
    localStorage.setItem('pagora-preferences', JSON.stringify(stored));
  });
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
  await page.reload();
  // The restored project shows once no other page has answered that it holds it.
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  for (let step = 0; step < 100 && !(await rail.isVisible()); step += 1) await page.clock.runFor(100);
  await rail.waitFor();
  await page.locator('.app__main:not(.chat-open):not(.chat-closed)').waitFor();
  // React runs the effects of that render in a task of its own; one posted message later they have run.
  await page.evaluate(() => new Promise((ran) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => ran();
    channel.port2.postMessage(null);
  }));
  await page.clock.runFor(5000);
  assert.equal(await popover.count(), 0);
  await page.close();
});

test('Skip tour and Escape end the tour at any step', async () => {
  const ways = {
    'Skip tour': (popover) => popover.getByRole('button', { name: 'Skip tour' }).click(),
    Escape: (_popover, page) => page.keyboard.press('Escape'),
  };
  for (const [way, leave] of Object.entries(ways)) {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, walkthrough_completed: false } });
    await ok(server, 'create_project', { name: `Skipped by ${way}` });
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(server.address);
    const popover = page.locator('.driver-popover.pagora-tour');
    await popover.getByText('1 of 7').waitFor({ timeout: 10000 });
    await popover.getByRole('button', { name: 'Next' }).click();
    await popover.getByText('2 of 7').waitFor();
    const stored = answered(page, 'update_settings');
    await leave(popover, page);
    await popover.waitFor({ state: 'detached' });
    await stored;
    assert.equal((await ok(server, 'get_settings')).walkthrough_completed, true, way);
    await page.close();
  }
});

test('the tour does not start once the author has clicked in the project', async () => {
  const settings = await ok(server, 'get_settings');
  await ok(server, 'update_settings', { settings: { ...settings, walkthrough_completed: false } });
  await ok(server, 'create_project', { name: 'Begun Novel' });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // The page's clock moves only when the test moves it, so the click surely comes before the tour's delays.
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
  await page.goto(server.address);
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  const workspace = rail.getByRole('button', { name: 'Workspace' });
  for (let step = 0; step < 200 && !(await workspace.isVisible()); step += 1) await page.clock.runFor(50);
  await rail.getByRole('button', { name: 'Characters' }).click();
  await page.clock.resume();
  await page.locator('.entity-page__empty-text').first().waitFor();
  await page.clock.runFor(5000);
  assert.equal(await page.locator('.driver-popover.pagora-tour').count(), 0);
  assert.equal((await ok(server, 'get_settings')).walkthrough_completed, false);
  await page.close();
});
