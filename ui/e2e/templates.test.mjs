// The template chooser against `pagora serve`: the card and the menu event open it, the cards expand one at a
// time, "Use" shows the name form, and Create makes the project, offers the save dialog and opens the workspace.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startSuite, stopSuite, emitEvent as emit, ok as okCall } from './harness.mjs';
import { shootAll } from './shots.mjs';

let server;
let browser;

const SUBTITLE = 'Your creative workspace. Plan, write, and bring stories to life.';

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
});

after(() => stopSuite({ server, browser }));

const rail = (page) => page.getByRole('navigation', { name: 'Pagora navigation' });
const home = (page) => page.getByText(SUBTITLE).waitFor({ timeout: 10000 });
const chooser = (page) => page.getByRole('dialog', { name: 'Choose a template' });

async function openChooser(page) {
  await home(page);
  await page.getByRole('button', { name: /Explore story templates/ }).click();
  await chooser(page).locator('.template-card').nth(4).waitFor();
}

test('the chooser lists the five templates, one card expanded at a time', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await openChooser(page);
  const dialog = chooser(page);
  assert.deepEqual(await dialog.locator('.template-card__name').allTextContents(), [
    'Three-Act Structure',
    "Hero's Journey",
    'Trilogy Arc',
    'Murder Mystery',
    'Fractured Time',
  ]);
  assert.equal(await dialog.getByText('Choose a starting point for your project. Every template is fully editable.').count(), 1);
  await shootAll(page, 'templates-chooser', () => openChooser(page));

  const hero = dialog.locator('.template-card', { hasText: "Hero's Journey" });
  await hero.locator('.template-card__header').click();
  await hero.locator('.template-card__details').waitFor();
  assert.deepEqual(await hero.locator('.template-card__count').allTextContents(), [
    '1 book',
    '12 chapters',
    '13 scenes',
    '5 characters',
    '4 locations',
    '1 item',
    '12 events',
  ]);
  await hero.getByText('Features').waitFor();
  assert.deepEqual(await hero.locator('.template-card__tag').allTextContents(), ['fiction', 'fantasy', 'adventure', 'mythology']);
  assert.equal(await hero.locator('.template-card__chevron--open').count(), 1);
  const threeAct = dialog.locator('.template-card', { hasText: 'Three-Act Structure' });
  assert.equal(await threeAct.locator('.template-card__count', { hasText: 'item' }).count(), 0);
  await shootAll(page, 'templates-card-open', async () => {
    await openChooser(page);
    await chooser(page).locator('.template-card', { hasText: "Hero's Journey" }).locator('.template-card__header').click();
    await chooser(page).locator('.template-card--expanded .template-card__details').waitFor();
  });

  // Opening another card closes the first (the last shot left the hero's journey open).
  assert.deepEqual(await dialog.locator('.template-card--expanded .template-card__name').allTextContents(), ["Hero's Journey"]);
  await dialog.locator('.template-card', { hasText: 'Trilogy Arc' }).locator('.template-card__header').click();
  assert.deepEqual(await dialog.locator('.template-card--expanded .template-card__name').allTextContents(), ['Trilogy Arc']);

  // Escape closes it; so does Cancel.
  await page.keyboard.press('Escape');
  await chooser(page).waitFor({ state: 'detached' });
  await openChooser(page);
  await chooser(page).getByRole('button', { name: 'Cancel' }).click();
  await chooser(page).waitFor({ state: 'detached' });
  await page.close();
});

test('the menu event opens the chooser; Create makes the project and a cancelled save still opens the workspace', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await home(page);
  await emit(server, 'file-new-from-template');
  await chooser(page).locator('.template-card').nth(4).waitFor();
  await chooser(page).getByRole('button', { name: 'Use Murder Mystery' }).click();
  await chooser(page).waitFor({ state: 'detached' });
  await page.getByText('Template: Murder Mystery').waitFor();
  const field = page.getByPlaceholder('Project name...');
  await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Project name...');
  await field.fill('The Hollowmere Case');
  await shootAll(page, 'templates-name-form', async () => {
    await openChooser(page);
    await chooser(page).getByRole('button', { name: 'Use Murder Mystery' }).click();
    await page.getByPlaceholder('Project name...').fill('The Hollowmere Case');
  });

  const proposed = [];
  page.once('dialog', async (dialog) => {
    proposed.push(dialog.defaultValue());
    await dialog.dismiss();
  });
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await rail(page).getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 20000 });
  assert.equal(proposed.length, 1);
  assert.ok(proposed[0].endsWith('The Hollowmere Case.pagora'), proposed[0]);

  const recent = await okCall(server, 'get_recent_projects');
  const made = recent.find((entry) => entry.name === 'The Hollowmere Case');
  assert.ok(made);
  assert.equal(made.pagora_file_path, null);

  await rail(page).getByRole('button', { name: 'Projects' }).click();
  await home(page);
  await page.locator('.welcome__item', { hasText: 'The Hollowmere Case' }).getByText('Unsaved').waitFor();
  await page.close();
});
