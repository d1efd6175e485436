// The interface frame against `pagora serve`: wizard, rail, settings, error screen, and screenshots.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { answered, call, ok, screenshot, startSuite, stopSuite } from './harness.mjs';
import { assertNoSidewaysOverflow, setTheme, settled, shootAll, SIZES } from './shots.mjs';
import { startModelServer } from './modelServer.mjs';

let server;
let browser;

before(async () => {
  ({ server, browser } = await startSuite());
});

after(() => stopSuite({ server, browser }));

async function settings() {
  return ok(server, 'get_settings');
}

test('the first run shows the setup wizard, and "I don\'t want to use AI" stores provider none', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await page.locator('.setup-wizard').waitFor({ timeout: 10000 });
  await page.getByText('Where ideas become incredible stories.').waitFor();
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.reload();
      await page.getByRole('button', { name: "Let's Begin →" }).waitFor();
      await settled(page);
      await screenshot(page, `wizard-welcome-${theme}-${width}x${height}`);
      await assertNoSidewaysOverflow(page, `wizard ${theme} ${width}x${height}`);
      assert.equal(await page.locator('.setup-wizard').getAttribute('data-theme'), 'dark');
    }
  }
  await page.getByRole('button', { name: "Let's Begin →" }).click();
  await page.getByText('Would you like to use AI in Pagora?').waitFor();
  await settled(page);
  await screenshot(page, 'wizard-question-960x600');
  await page.getByRole('button', { name: 'Yes, let\'s set it up' }).click();
  await page.getByText('Choose your AI partner').waitFor();
  await settled(page);
  await screenshot(page, 'wizard-providers-960x600');
  await page.getByRole('button', { name: 'Back' }).click();
  await page.getByRole('button', { name: "I don't want to use AI" }).click();
  await page.getByText('Your story begins now!').waitFor();
  await page.getByText('You can enable AI anytime in Settings.').waitFor();
  await page.locator('.setup-wizard__ready--shown').waitFor();
  await settled(page);
  await screenshot(page, 'wizard-ready-960x600');
  // The home shows at once; the stored settings follow when the save is answered.
  const saved = answered(page, 'update_settings');
  await page.getByRole('button', { name: 'Take me to Pagora →' }).click();
  await page.getByText('Your creative workspace. Plan, write, and bring stories to life.').waitFor();
  await saved;
  const stored = await settings();
  assert.equal(stored.provider_type, 'none');
  assert.equal(stored.setup_completed, true);
  const preferences = JSON.parse(await page.evaluate(() => localStorage.getItem('pagora-preferences')));
  assert.equal(preferences.state.hideChatPanel, true);
  await page.reload();
  await page.getByText('Your creative workspace. Plan, write, and bring stories to life.').waitFor();
  assert.equal(await page.locator('.setup-wizard').count(), 0);
  assert.equal(await page.locator('.welcome__section-title').innerText(), 'Recent Projects');
  assert.equal(await page.locator('.welcome__empty').innerText(), 'No recent workspaces');
  await shootAll(page, 'home');
  await page.close();
});

test('without a project the rail holds Projects and Settings only', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await page.getByRole('button', { name: 'Settings' }).first().click();
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.waitFor({ timeout: 10000 });
  const labels = await rail.getByRole('button').evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label')));
  assert.deepEqual(labels, ['Projects', 'Settings']);
  assert.equal(await rail.getByRole('button', { name: 'Settings' }).getAttribute('aria-current'), 'page');
  await rail.getByRole('button', { name: 'Projects' }).click();
  await page.getByText('Your creative workspace. Plan, write, and bring stories to life.').waitFor();
  assert.equal(await rail.count(), 0);
  await page.close();
});

test('the rail switches pages of the open project', async (t) => {
  const created = await call(server, 'create_project', { name: 'Rail Novel' });
  if (!created.ok && /Command create_project not found/.test(String(created.value))) {
    t.skip('this build has no project commands yet');
    return;
  }
  assert.equal(created.ok, true, JSON.stringify(created));
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Workspace' }).waitFor();
  assert.equal(await rail.getByRole('button', { name: 'Workspace' }).getAttribute('aria-current'), 'page');
  for (const [label, text] of [
    ['Characters', 'Characters are the heart of your story.'],
    ['Items', 'Items are the significant objects in your story'],
    ['Locations', 'Locations are the places where your story happens.'],
  ]) {
    await rail.getByRole('button', { name: label }).click();
    await page.locator('.entity-page__empty-text', { hasText: text }).waitFor();
    assert.equal(await rail.getByRole('button', { name: label }).getAttribute('aria-current'), 'page');
  }
  await rail.getByRole('button', { name: 'Timeline' }).click();
  await page.locator('.timeline-page__header').waitFor();
  assert.equal(await rail.getByRole('button', { name: 'Timeline' }).getAttribute('aria-current'), 'page');
  await rail.getByRole('button', { name: 'Characters' }).hover();
  await page.locator('.nav__tooltip--described').waitFor();
  await settled(page);
  await screenshot(page, 'rail-tooltip-1280x800');
  await rail.getByRole('button', { name: 'Workspace' }).click();
  await shootAll(page, 'workspace', () => rail.getByRole('button', { name: 'Workspace' }).waitFor());
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Projects' }).click();
  await page.getByText('Your creative workspace. Plan, write, and bring stories to life.').waitFor();
  assert.equal(await page.getByRole('navigation', { name: 'Pagora navigation' }).count(), 0);
  await page.close();
});

test('the Settings page saves, a reload shows the saved values, and no save wipes a key', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await page.getByRole('button', { name: 'Settings' }).first().click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  await page.getByRole('button', { name: /^OpenAI/ }).click();
  await page.getByText('Provider changed. Save and test the connection to load available models.').waitFor();
  await page.getByLabel('OpenAI API Key').fill('sk-test-author-key');
  await page.getByText('Unsaved changes').waitFor();
  await page.getByRole('button', { name: 'Save Settings' }).click();
  await page.getByText('Unsaved changes').waitFor({ state: 'detached' });
  let stored = await settings();
  assert.equal(stored.provider_type, 'open_ai');
  assert.equal(stored.openai_api_key, 'sk-test-author-key');
  assert.equal(stored.generation_model, 'gpt-4o');

  await page.reload();
  await page.getByRole('button', { name: 'Settings' }).first().click();
  await page.getByLabel('OpenAI API Key').waitFor();
  assert.equal(await page.getByLabel('OpenAI API Key').inputValue(), 'sk-test-author-key');
  assert.equal(await page.getByRole('button', { name: /^OpenAI/ }).getAttribute('aria-pressed'), 'true');
  await page.getByRole('button', { name: 'Advanced Settings' }).click();
  await page.getByLabel('Context Chunks').fill('7');
  await page.getByRole('button', { name: 'Save Settings' }).click();
  await page.getByText('Unsaved changes').waitFor({ state: 'detached' });
  stored = await settings();
  assert.equal(stored.retrieval_k, 7);
  assert.equal(stored.openai_api_key, 'sk-test-author-key');
  await shootAll(page, 'settings-ai', async () => {
    await page.getByRole('button', { name: 'Settings' }).first().click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
  });
  for (const tab of ['Appearance', 'General']) {
    await shootAll(page, `settings-${tab.toLowerCase()}`, async () => {
      await page.getByRole('button', { name: 'Settings' }).first().click();
      await page.getByRole('tab', { name: tab }).click();
    });
  }
  await setTheme(page, 'dark');
  await page.reload();
  await page.getByRole('button', { name: 'Settings' }).first().click();
  await page.getByRole('tab', { name: 'Appearance' }).click();
  await page.getByRole('button', { name: /^Light/ }).click();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  await page.getByRole('button', { name: 'Teal' }).click();
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent')), '#2dd4bf');
  await settled(page);
  await screenshot(page, 'settings-appearance-teal-light-960x600');
  await page.close();
});

test('a page that throws shows "Something went wrong", and "Try to Continue" recovers', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', () => {});
  await page.goto(server.address);
  await page.getByRole('button', { name: 'Settings' }).first().click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  // A malformed answer makes the General tab's render throw.
  await page.route('**/ipc/invoke', async (route) => {
    const body = JSON.parse(route.request().postData() ?? '{}');
    if (body.cmd === 'get_app_version') {
      await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value: { broken: true } }) });
    } else {
      await route.continue();
    }
  });
  await page.getByRole('tab', { name: 'General' }).click();
  await page.getByText('Something went wrong').waitFor();
  await page.getByText('Error details', { exact: true }).waitFor();
  await screenshot(page, 'error-screen-1280x800');
  await page.unroute('**/ipc/invoke');
  await page.getByRole('button', { name: 'Try to Continue' }).click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  assert.equal(await page.getByText('Something went wrong').count(), 0);
  await page.close();
});

/** How far the screen's content stands from the window's middle, as a share of the window's width. */
async function offCentre(page) {
  return page.locator('.setup-wizard__content').evaluate((content) => {
    // What the eye sees: the text, and the boxes that have a border or a background of their own.
    const boxes = [];
    const walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      if (!walker.currentNode.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(walker.currentNode);
      boxes.push(...range.getClientRects());
    }
    for (const el of content.querySelectorAll('*')) {
      const style = getComputedStyle(el);
      if (parseFloat(style.borderLeftWidth) > 0 || style.backgroundColor !== 'rgba(0, 0, 0, 0)') boxes.push(el.getBoundingClientRect());
    }
    boxes.splice(0, boxes.length, ...boxes.filter((box) => box.width > 0 && box.height > 0));
    const left = Math.min(...boxes.map((box) => box.left));
    const right = Math.max(...boxes.map((box) => box.right));
    return Math.abs(left - (window.innerWidth - right)) / 2 / window.innerWidth;
  });
}

test('the wizard\'s Install Models and Choose Your Models screens stand in the middle of the window', async () => {
  const model = await startModelServer();
  await ok(server, 'update_settings', { settings: { ...(await settings()), setup_completed: false, provider_type: 'none', ollama_base_url: model.url } });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const toInstall = async () => {
    await page.getByRole('button', { name: "Let's Begin →" }).click({ timeout: 10000 });
    await page.getByRole('button', { name: "Yes, let's set it up" }).click();
    await page.locator('.setup-wizard__provider', { hasText: 'Ollama' }).click();
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByRole('heading', { name: 'Install Models' }).waitFor();
  };
  const toModels = async () => {
    await toInstall();
    await page.getByRole('button', { name: 'Skip' }).click();
    await page.getByRole('heading', { name: 'Choose Your Models' }).waitFor();
  };
  try {
    await page.goto(server.address);
    for (const [name, reopen] of [['wizard-install-models', toInstall], ['wizard-choose-models', toModels]]) {
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        await page.reload();
        await reopen();
        await settled(page);
        assert.ok((await offCentre(page)) < 0.06, `${name} at ${width}x${height} stands ${await offCentre(page)} off the middle`);
      }
      // The wizard keeps its dark palette in either theme.
      await shootAll(page, name, reopen);
    }
  } finally {
    await page.close();
    await ok(server, 'update_settings', { settings: { ...(await settings()), setup_completed: true, provider_type: 'none' } });
    await model.stop();
  }
});
