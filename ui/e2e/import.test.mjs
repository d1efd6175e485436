// The import wizard against `pagora serve`: upload through the open dialog and the "drag-drop" event,
// structure, creating, saving, the analysis with a scripted loopback model server, the review and Done.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Document, Packer, Paragraph } from 'docx';
import { emitEvent, ok as okCall, screenshot, startSuite, stopSuite } from './harness.mjs';
import { startModelServer } from './modelServer.mjs';
import { assertNoSidewaysOverflow, settled, SIZES } from './shots.mjs';

let server;
let browser;
let model;
let books;

const MANUSCRIPT = `Harbour Lights
A novel by Test Writer

[chapter: The Arrival]
Anna Marsh stepped off the ferry into Harbour Town with a brass key in her pocket.
[scene: Night]
Boris Vell watched her from the mill. Bob and Robert argued on the quay.
[chapter: The Mill]
The mill burned on the night of the Harvest Ball, and Anna ran towards the fire.
[chapter: Appendix]
Notes that are not part of the story.
`;

const EXTRACTION = {
  characters: [
    { name: 'Anna Marsh', aliases: ['Anna', 'Nan'], role: 'protagonist', description: 'A newcomer.', personality: 'Brave', appearance: '', mentions: 4 },
    { name: 'Boris Vell', aliases: [], role: 'antagonist', description: 'The miller.', personality: '', appearance: '', mentions: 2 },
    { name: 'Bob', aliases: [], role: 'minor', description: 'A sailor on the quay.', personality: '', appearance: '', mentions: 1 },
    { name: 'Robert', aliases: [], role: 'supporting', description: '', personality: '', appearance: '', mentions: 1 },
    { name: '<b>Cleo</b>', aliases: [], role: 'mentioned', description: '<img src=x onerror=alert(1)>', personality: '', appearance: '', mentions: 1 },
  ],
  world: {
    locations: [
      { name: 'Harbour Town', location_type: 'town', description: 'A fishing town.' },
      { name: 'The Mill', location_type: 'building', description: 'It burns.' },
    ],
    items: [{ name: 'Brass Key', item_type: 'key', description: 'Opens something.', significance: 'It opens the mill.' }],
    events: [{ name: 'The mill burns', description: 'Fire on the night of the ball.' }],
  },
  relationships: [
    { character_a: 'Anna Marsh', character_b: 'Boris Vell', relationship_type: 'rival', label: '', description: '' },
    { character_a: 'Anna', character_b: 'Bob', relationship_type: 'friend', label: 'old friend', description: '' },
    { character_a: 'Bob', character_b: 'Robert', relationship_type: 'sibling', label: '', description: '' },
    { character_a: 'Zed', character_b: 'Anna Marsh', relationship_type: 'enemy', label: '', description: '' },
  ],
};

before(async () => {
  model = await startModelServer();
  // Outside addresses go to the scripted server too, never out of the machine.
  process.env.PAGORA_TEST_SERVICE_URL = model.url;
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  books = join(server.dataDir, 'books');
  mkdirSync(books, { recursive: true });
  writeFileSync(join(books, 'Harbour.txt'), MANUSCRIPT);
  writeFileSync(join(books, 'empty.txt'), '   \n\n');
  writeFileSync(join(books, 'a.doc'), 'not a manuscript type');
  const docx = new Document({
    sections: [{ children: ['Chapter 1', 'The first words of a dropped draft.', 'Chapter 2', 'More words.'].map((text) => new Paragraph(text)) }],
  });
  writeFileSync(join(books, 'A.DOCX'), await Packer.toBuffer(docx));
});

after(async () => {
  await stopSuite({ server, browser });
  await model?.stop();
});

const ok = (cmd, args) => okCall(server, cmd, args);
const wizard = (page) => page.getByRole('dialog', { name: 'Import Manuscript' });

/** Answers the next prompt (the browser's open and save dialogs) with `answer`; records the proposal. */
function answerPrompt(page, answer, seen = []) {
  page.once('dialog', async (dialog) => {
    seen.push(dialog.defaultValue());
    await dialog.accept(answer);
  });
  return seen;
}

/** Records the page's command calls: { cmd, args } in order. */
function recordCalls(page) {
  const calls = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/ipc/invoke')) calls.push(request.postDataJSON());
  });
  return calls;
}

/** A new page on the projects home, past the project that an earlier test left open and the page reopens. */
async function openPage() {
  const restored = (await ok('get_recent_projects')).some((entry) => entry.was_open_on_quit);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  if (restored) {
    const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
    await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 15000 });
    await rail.getByRole('button', { name: 'Projects' }).click();
  }
  await page.getByRole('button', { name: /Import a manuscript/ }).click();
  await wizard(page).waitFor();
  return page;
}

/** Shoots the view as it stands in both themes and both sizes, without reloading (the wizard lives in memory). */
async function shoot(page, name) {
  for (const theme of ['dark', 'light']) {
    await page.evaluate((value) => document.documentElement.setAttribute('data-theme', value), theme);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await screenshot(page, `import-${name}-${theme}-${width}x${height}`);
      await assertNoSidewaysOverflow(page, `import ${name} ${theme} ${width}x${height}`);
    }
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
  await page.setViewportSize({ width: 1280, height: 800 });
}

async function useLoopbackProvider() {
  const settings = await ok('get_settings');
  await ok('update_settings', {
    settings: { ...settings, provider_type: 'ollama', ollama_base_url: model.url, summarise_model: 'scripted:latest' },
  });
}

/** Upload of Harbour.txt through the open dialog, on to the structure step. */
async function chooseManuscript(page, name = 'Harbour.txt') {
  answerPrompt(page, join(books, name));
  await wizard(page).getByRole('button', { name: /Click or drag a manuscript file here/ }).click();
}

/** From the structure step to the saved project, named `projectName`, with the Appendix excluded. */
async function createAndSave(page, projectName) {
  await wizard(page).getByPlaceholder('My Novel').fill(projectName);
  await wizard(page).locator('.import-chapter').last().getByRole('button', { name: 'Exclude' }).click();
  await wizard(page).getByRole('button', { name: 'Create Project' }).click();
  await wizard(page).getByText('Save Your Project').waitFor({ timeout: 15000 });
  answerPrompt(page, join(books, `${projectName}.pagora`));
  await wizard(page).getByRole('button', { name: 'Choose Save Location' }).click();
  await wizard(page).getByText(`${projectName}.pagora`).waitFor();
}

test('upload, structure, creating and saving without a provider, then skipping the analysis', async () => {
  const page = await openPage();
  const calls = recordCalls(page);
  const steps = wizard(page).getByRole('list', { name: 'Import steps' }).getByRole('listitem');
  assert.deepEqual(await steps.allTextContents(), ['1Upload', '2Structure', '3Save', '4Analyse', '5Review', '6Done']);
  assert.equal(await steps.first().getAttribute('aria-current'), 'step');
  await shoot(page, 'upload');

  // A parse failure shows under the drop zone.
  await chooseManuscript(page, 'empty.txt');
  await wizard(page).getByRole('alert').filter({ hasText: 'File is empty or no text could be extracted' }).waitFor();

  // Files dragged over the window change the label; "a.doc" is ignored, "A.DOCX" is parsed.
  await emitEvent(server, 'drag-drop', { type: 'over', paths: [] });
  await wizard(page).getByText('Drop your manuscript here').waitFor();
  await shoot(page, 'upload-drag-over');
  await emitEvent(server, 'drag-drop', { type: 'leave', paths: [] });
  await wizard(page).getByText('Click or drag a manuscript file here').waitFor();
  await emitEvent(server, 'drag-drop', { type: 'drop', paths: [join(books, 'a.doc')] });
  await emitEvent(server, 'drag-drop', { type: 'drop', paths: [join(books, 'A.DOCX')] });
  await wizard(page).getByText('Project Name').waitFor();
  assert.equal(await wizard(page).getByPlaceholder('My Novel').inputValue(), 'A');
  const parses = calls.filter((entry) => entry.cmd === 'parse_manuscript').map((entry) => entry.args.filePath);
  assert.deepEqual(parses, [join(books, 'empty.txt'), join(books, 'A.DOCX')]);
  await wizard(page).getByRole('button', { name: 'Back' }).click();

  // Structure: the title proposed twice, the front matter excluded, Exclude and Include.
  await chooseManuscript(page);
  const nameField = wizard(page).getByPlaceholder('My Novel');
  const titleField = wizard(page).getByPlaceholder('Book title');
  await nameField.waitFor();
  assert.deepEqual([await nameField.inputValue(), await titleField.inputValue()], ['Harbour', 'Harbour']);
  await wizard(page).getByText("Front matter (kept on the book's Front Matter page) · 7 words").waitFor();
  await wizard(page).getByText('Harbour Lights A novel by Test Writer').waitFor();
  await wizard(page).getByRole('button', { name: 'Expand chapter' }).first().click();
  await shoot(page, 'structure');
  const create = wizard(page).getByRole('button', { name: 'Create Project' });
  const exclude = wizard(page).getByRole('button', { name: 'Exclude', exact: true });
  while ((await exclude.count()) > 0) await exclude.first().click();
  assert.equal(await create.isDisabled(), true);
  await wizard(page).getByRole('button', { name: 'Include' }).first().click();
  await wizard(page).getByRole('button', { name: 'Include' }).first().click();
  assert.equal(await create.isDisabled(), false);
  await nameField.fill('   ');
  assert.equal(await create.isDisabled(), true);
  await nameField.fill('  Harbour Lights  ');
  await titleField.fill('');

  // Creating is held until its view has been looked at.
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route('**/ipc/invoke', async (route) => {
    if (route.request().postDataJSON()?.cmd === 'create_project_from_import') await held;
    await route.continue();
  });
  await create.click();
  await wizard(page).getByText('Creating project...').waitFor();
  await shoot(page, 'creating');
  release();
  await wizard(page).getByText('Save Your Project').waitFor({ timeout: 15000 });
  await page.unroute('**/ipc/invoke');
  const created = calls.find((entry) => entry.cmd === 'create_project_from_import').args;
  assert.equal(created.name, 'Harbour Lights');
  assert.equal(created.bookTitle, 'Harbour Lights');
  assert.deepEqual(created.chapters.map((chapter) => chapter.title), ['The Arrival', 'The Mill']);
  assert.deepEqual(created.chapters[0].scenes.map((scene) => scene.title), ['', 'Night']);
  assert.equal(created.frontMatter, 'Harbour Lights\nA novel by Test Writer');

  // Closing asks first; "Continue importing" keeps the step.
  await wizard(page).getByRole('button', { name: 'Cancel import' }).click();
  const confirm = page.getByRole('dialog', { name: 'Cancel import?' });
  await confirm.getByText('This will stop the import and discard any progress. Are you sure?').waitFor();
  await shoot(page, 'cancel-confirm');
  await confirm.getByRole('button', { name: 'Continue importing' }).click();
  await confirm.waitFor({ state: 'detached' });
  await wizard(page).getByText('Save Your Project').waitFor();

  await shoot(page, 'save');
  const proposed = answerPrompt(page, join(books, 'Harbour Lights.pagora'));
  await wizard(page).getByRole('button', { name: 'Choose Save Location' }).click();
  await wizard(page).getByText('Harbour Lights.pagora').waitFor();
  assert.ok(proposed[0].endsWith('/Harbour Lights.pagora'), proposed[0]);
  assert.ok(existsSync(join(books, 'Harbour Lights.pagora')));

  // No provider: the warning, and "Configure AI" opens the AI settings over the wizard.
  await wizard(page).getByText('AI not configured').waitFor();
  assert.equal(await wizard(page).getByRole('button', { name: 'Analyse Manuscript' }).isDisabled(), true);
  await shoot(page, 'save-no-ai');
  await wizard(page).getByRole('button', { name: 'Configure AI' }).click();
  const settings = page.getByRole('dialog', { name: 'AI Settings' });
  await settings.waitFor();
  await shoot(page, 'configure-ai');
  await settings.getByRole('button', { name: 'Close' }).click();
  await settings.waitFor({ state: 'detached' });

  await wizard(page).getByRole('button', { name: 'Skip Analysis' }).click();
  await wizard(page).getByText('Import Complete').waitFor();
  await wizard(page).getByText('Analysis was skipped.').waitFor();
  await wizard(page).getByRole('button', { name: 'Analyse Manuscript' }).waitFor();
  await wizard(page).getByText('2 chapters · 3 scenes').waitFor();
  await shoot(page, 'done-skipped');
  await wizard(page).getByRole('button', { name: 'Cancel import' }).click();
  await wizard(page).waitFor({ state: 'detached' });
  const recent = await ok('get_recent_projects');
  assert.equal(recent[0].name, 'Harbour Lights');
  await page.close();
});

test('with the loopback provider, a rate-limited reply pauses the analysis until the next progress', async () => {
  await useLoopbackProvider();
  Object.assign(model.script.extraction, { replies: EXTRACTION, rateLimited: 1, status: 200, holdText: '[Chapter: The Mill]' });
  const page = await openPage();
  await chooseManuscript(page);
  await createAndSave(page, 'Slow Tide');

  // Two chunks; the first request is rate-limited, so the pause shows until the second chunk's progress,
  // whose requests the server holds until the view has been looked at.
  await wizard(page).getByRole('button', { name: 'Analyse Manuscript' }).click();
  await wizard(page).getByText('Analysing Your Manuscript').waitFor();
  await wizard(page).getByText('Paused — rate limit reached. Retrying in 60s...').waitFor({ timeout: 15000 });
  assert.equal(await wizard(page).getByText('Section 1 of 2').count(), 0);
  await shoot(page, 'analyse-paused');
  await wizard(page).getByText('Section 2 of 2').waitFor({ timeout: 120000 });
  assert.equal(await wizard(page).getByText(/Paused/).count(), 0);
  assert.equal(await wizard(page).getByRole('progressbar').getAttribute('aria-valuenow'), '100');
  await shoot(page, 'analyse-progress');
  model.releaseExtraction();
  await wizard(page).getByRole('tab').first().waitFor({ timeout: 30000 });
  await page.close();
});

test('the review of what the loopback provider found, and finalising', async () => {
  await useLoopbackProvider();
  Object.assign(model.script.extraction, { replies: EXTRACTION, rateLimited: 0, status: 200, holdText: '[Chapter: The Mill]' });
  const page = await openPage();
  const calls = recordCalls(page);
  await chooseManuscript(page);
  await createAndSave(page, 'Tidewater');
  await wizard(page).getByRole('button', { name: 'Analyse Manuscript' }).click();
  await wizard(page).getByText('Section 2 of 2').waitFor({ timeout: 30000 });
  model.releaseExtraction();

  // The review: five tabs with accepted counts; the unknown "Zed" relationship is never shown.
  const tabs = wizard(page).getByRole('tab');
  await tabs.first().waitFor({ timeout: 30000 });
  assert.deepEqual(await tabs.allTextContents(), ['Characters5', 'Locations2', 'Items1', 'Events1', 'Relationships3']);
  const card = (name) => wizard(page).getByRole('article', { name });
  await card('<b>Cleo</b>').waitFor();
  assert.equal(await wizard(page).locator('img, b').count(), 0);
  await shoot(page, 'review');

  // Select all / Deselect all over the tab.
  await wizard(page).getByRole('switch', { name: 'Deselect all' }).click();
  await tabs.filter({ hasText: 'Characters0' }).waitFor();
  await wizard(page).getByRole('switch', { name: 'Select all' }).click();
  await tabs.filter({ hasText: 'Characters5' }).waitFor();

  // Reject Cleo; rename Boris; drop an alias of Anna.
  await wizard(page).getByRole('switch', { name: 'Accept <b>Cleo</b>' }).click();
  const boris = card('Boris Vell').getByLabel('Name');
  await boris.fill('Boris Vellan');
  await boris.press('Enter');
  await card('Boris Vellan').waitFor();
  await card('Anna Marsh').getByRole('button', { name: 'Remove alias Nan' }).click();
  await card('Anna Marsh').getByRole('button', { name: 'Remove alias Nan' }).waitFor({ state: 'detached' });

  // Merge Bob into Robert through the pop-over.
  await card('Bob').getByRole('button', { name: 'Merge into…' }).click();
  const search = page.getByPlaceholder('Search…');
  await search.waitFor();
  assert.equal(await search.evaluate((element) => element === document.activeElement), true);
  const choices = page.locator('.import-merge__choice');
  assert.deepEqual(await choices.allInnerTexts(), ['<b>Cleo</b>', 'Anna Marsh', 'Boris Vellan', 'Robert'].sort(new Intl.Collator(undefined, { sensitivity: 'base' }).compare));
  await shoot(page, 'review-merge');
  await search.fill('zzz');
  await page.getByText('No matches').waitFor();
  await search.fill('ROB');
  assert.deepEqual(await choices.allInnerTexts(), ['Robert']);
  await choices.first().click();
  await card('Bob').waitFor({ state: 'detached' });
  await card('Robert').getByText('Bob', { exact: true }).waitFor();

  await tabs.filter({ hasText: 'Relationships' }).click();
  await wizard(page).getByRole('button', { name: /Anna Marsh/ }).click();
  await wizard(page).getByText('Boris Vellan').waitFor();
  await shoot(page, 'review-relationships');

  await wizard(page).getByRole('button', { name: 'Accept & Finish' }).click();
  await wizard(page).getByText('Import Complete').waitFor();
  const finalise = calls.find((entry) => entry.cmd === 'finalise_import').args;
  assert.deepEqual(Object.keys(finalise.characters[0]), ['name', 'aliases', 'role', 'description', 'personality', 'appearance']);
  assert.deepEqual(Object.keys(finalise.locations[0]), ['name', 'location_type', 'description']);
  assert.deepEqual(Object.keys(finalise.items[0]), ['name', 'item_type', 'description', 'significance']);
  assert.deepEqual(Object.keys(finalise.events[0]), ['name', 'description']);
  assert.deepEqual(Object.keys(finalise.relationships[0]), ['character_a', 'character_b', 'relationship_type', 'label', 'changes']);
  assert.deepEqual(finalise.characters.map((entry) => entry.name), ['Anna Marsh', 'Boris Vellan', 'Robert']);
  // Relationships: Anna–Boris renamed with Boris, Anna–Bob now Anna–Robert, Bob–Robert rejected as a self-relationship.
  assert.deepEqual(finalise.relationships.map((entry) => [entry.character_a, entry.character_b]), [
    ['Anna Marsh', 'Boris Vellan'],
    ['Anna', 'Robert'],
  ]);
  for (const text of ['3 characters', '2 locations', '1 item', '1 event', '2 relationships']) {
    await wizard(page).getByText(text, { exact: true }).waitFor();
  }
  await shoot(page, 'done');

  const projectId = (await ok('get_recent_projects')).find((entry) => entry.name === 'Tidewater').project_id;
  const characters = await ok('get_all_characters', { projectId });
  assert.deepEqual(characters.map((entry) => entry.name).sort(), ['Anna Marsh', 'Boris Vellan', 'Robert']);
  assert.equal((await ok('get_all_relationships', { projectId })).length, 2);
  assert.deepEqual((await ok('get_all_locations', { projectId })).map((entry) => entry.name).sort(), ['Harbour Town', 'The Mill']);

  await wizard(page).getByRole('button', { name: 'Open Project' }).click();
  await wizard(page).waitFor({ state: 'detached' });
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Workspace' }).waitFor();
  await page.close();
});

test('an analysis whose every request fails returns to the save step with its message; "Discard" keeps the project', async () => {
  await useLoopbackProvider();
  Object.assign(model.script.extraction, { rateLimited: 0, status: 500, holdText: null });
  const page = await openPage();
  await chooseManuscript(page);
  await createAndSave(page, 'Failing Tide');
  await wizard(page).getByRole('button', { name: 'Analyse Manuscript' }).click();
  const banner = wizard(page).getByRole('alert');
  await banner.waitFor({ timeout: 60000 });
  await wizard(page).getByText('Save Your Project').waitFor();
  assert.match(await banner.innerText(), /AI provider error \(500\)/);
  await shoot(page, 'save-analysis-failed');
  await wizard(page).getByRole('button', { name: 'Analyse Manuscript' }).waitFor();

  await wizard(page).getByRole('button', { name: 'Cancel import' }).click();
  await page.getByRole('dialog', { name: 'Cancel import?' }).getByRole('button', { name: 'Discard' }).click();
  await wizard(page).waitFor({ state: 'detached' });
  await page.locator('.welcome__item', { hasText: 'Failing Tide' }).waitFor();
  await page.close();
});
