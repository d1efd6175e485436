// The story-bible pages against `pagora serve` with a project made by `pagora call`: a character with every
// field, the Unsaved Changes prompt (also with a save the database refuses), deleting, the featured image,
// the knowledge and relationship sections, an item's scenes, and the reference window; screenshots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { deflateSync, crc32 } from 'node:zlib';
import { answered, pagoraBin, startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { assertNoSidewaysOverflow, settled, shootAll } from './shots.mjs';

let server;
let browser;
let projectId;
let workingDirectory;
let scenes;
let world;
let item;
let lamp;
const files = mkdtempSync(join(tmpdir(), 'pagora-bible-'));

function pagoraCall(cmd, args = {}) {
  return JSON.parse(execFileSync(pagoraBin, ['call', cmd, JSON.stringify(args)], { env: server.env, encoding: 'utf8' }));
}

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });

/** Runs SQL on the project's database, the way an outside tool would. */
function sql(statement) {
  execFileSync('python3', ['-c', 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.executescript(sys.argv[2]); c.commit()', join(workingDirectory, 'database.sqlite'), statement]);
}

/** A small one-colour PNG. */
function writePng(path, width, height) {
  const chunk = (kind, body) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(kind), body])));
    return Buffer.concat([length, Buffer.from(kind), body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.concat(Array.from({ length: height }, () => Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x5a)])));
  writeFileSync(path, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
}

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  const project = pagoraCall('create_project', { name: 'Saltmarsh' });
  projectId = project.project_id;
  workingDirectory = project.working_directory;
  const data = pagoraCall('get_workspace_data', { projectId });
  const chapter = data.chapters.find((c) => c.chapter_type === 'regular');
  pagoraCall('update_chapter', { projectId, id: chapter.id, name: 'Harbour', summary: '' });
  pagoraCall('add_scene', { projectId, chapterId: chapter.id });
  scenes = pagoraCall('get_workspace_data', { projectId }).scenes.filter((s) => s.chapter_id === chapter.id).sort((a, b) => a.sort_order - b.sort_order);
  pagoraCall('add_character', { projectId, name: 'Oskar Lund', role: 'supporting' });
  pagoraCall('add_character', { projectId, name: 'Ines Vale', role: 'antagonist' });
  const timeline = pagoraCall('add_timeline', { projectId, name: 'Main' });
  pagoraCall('add_event', { projectId, timelineId: timeline.id, name: 'The storm breaks' });
  world = pagoraCall('add_world_entry', { projectId, name: 'Salt Law', category: 'magic' });
  pagoraCall('update_world_entry', {
    projectId,
    id: world.id,
    name: 'Salt Law',
    category: 'magic',
    content: '## The rule\nSalt **binds** the _drowned_.\n\n- one grain\n- one [oath](https://example.com)\n```\nhidden()\n```',
    featuredImage: '',
  });
  item = pagoraCall('add_item', { projectId, name: 'Brass Key' });
  lamp = pagoraCall('add_item', { projectId, name: 'Storm Lamp' });
  pagoraCall('add_location', { projectId, name: 'The Pier' });
  writePng(join(files, 'portrait.png'), 6, 4);
  writeFileSync(join(files, 'scan.bmp'), 'BM');
});

after(() => stopSuite({ server, browser }));

async function openPage(label, width = 1280, height = 800) {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.goto(server.address);
  await goTo(page, label);
  return page;
}

async function goTo(page, label) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: label, exact: true }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: label, exact: true }).click();
  await page.locator('.entity-page').waitFor();
}

const row = (page, name) => page.locator('.entity-page__entry-main', { hasText: name });
const field = (page, label) => page.getByLabel(label, { exact: true });

const CHARACTER = {
  Name: 'Mara Quill',
  Description: 'A ferry pilot who keeps the lighthouse log.',
  Appearance: 'Salt-grey coat, a scar over one brow.',
  Personality: 'Wry, patient, stubborn.',
  'Speaking Style': 'Short sentences. "Tide waits for no one."',
  Strengths: 'Reads weather.',
  Weaknesses: 'Trusts too late.',
  Backstory: 'Raised on the pier.',
  'Motivations & Beliefs': 'Keep the light burning.',
  'Arc & Themes': 'From duty to choice.',
};

test('a character made with every field, a knowledge entry and a relationship shows them all after a reload', async () => {
  const page = await openPage('Characters');
  await page.locator('.entity-page__empty', { hasText: 'Characters are the heart of your story.' }).waitFor();
  await page.getByRole('button', { name: '+ New Character' }).click();
  const name = field(page, 'Name');
  await name.waitFor();
  assert.equal(await name.evaluate((el) => el === document.activeElement && el.selectionEnd - el.selectionStart === el.value.length), true);
  for (const [label, value] of Object.entries(CHARACTER)) await field(page, label).fill(value);
  await field(page, 'Role').selectOption('protagonist');
  const aliases = field(page, 'Aliases');
  await aliases.fill('The Pilot');
  await aliases.press('Enter');
  await aliases.fill('Quill');
  await aliases.press('Enter');
  await aliases.fill('Quill');
  await aliases.press('Enter');
  assert.equal(await page.locator('.alias-pill').count(), 2);
  const saved = answered(page, 'update_character');
  await page.keyboard.press('Control+s');
  await saved;
  await page.getByRole('button', { name: 'Save', exact: true }).waitFor({ state: 'detached' });

  // The sections store at once, outside the form.
  await page.getByRole('button', { name: '+ Add Knowledge' }).click();
  await page.getByRole('combobox', { name: 'Event' }).selectOption({ label: 'The storm breaks' });
  await page.getByPlaceholder('What does this entity know/change at this event?').fill('She saw the lamp go out.');
  await page.getByRole('button', { name: 'Add', exact: true }).click();
  await page.locator('.knowledge-card', { hasText: 'She saw the lamp go out.' }).waitFor();
  await page.getByRole('button', { name: '+ Add Relationship' }).click();
  const other = page.locator('.entity-section__form').getByRole('combobox', { name: 'Character' });
  assert.deepEqual(await other.locator('option').allTextContents(), ['Select character...', 'Ines Vale', 'Oskar Lund']);
  await other.selectOption({ label: 'Oskar Lund' });
  await page.locator('.entity-section__form').getByRole('combobox', { name: 'Type' }).selectOption('mentor');
  await page.getByPlaceholder('Label (optional)').fill('taught her the tides');
  await page.getByRole('button', { name: 'Add', exact: true }).click();
  await page.locator('.relationship-card', { hasText: 'Oskar Lund' }).waitFor();
  await page.locator('.relationship-card', { hasText: 'taught her the tides' }).getByText('⟷').waitFor();

  // A new entry is not remembered as the selection until it is chosen in the list.
  await page.reload();
  await goTo(page, 'Characters');
  await page.locator('.entity-page__empty').waitFor();
  await row(page, 'Mara Quill').click();
  await field(page, 'Name').waitFor();
  for (const [label, value] of Object.entries(CHARACTER)) assert.equal(await field(page, label).inputValue(), value, label);
  assert.equal(await field(page, 'Role').inputValue(), 'protagonist');
  assert.deepEqual(await page.locator('.alias-pill').allTextContents(), ['The Pilot✕', 'Quill✕']);
  await page.locator('.knowledge-card', { hasText: 'She saw the lamp go out.' }).waitFor();
  await page.locator('.relationship-card', { hasText: 'Oskar Lund' }).waitFor();
  const stored = (await ok('get_all_characters')).find((c) => c.name === 'Mara Quill');
  assert.equal(stored.aliases, '["The Pilot","Quill"]');
  assert.equal(stored.goals, CHARACTER['Motivations & Beliefs']);
  assert.deepEqual((await ok('get_relationships_for_character', { characterId: stored.id })).map((r) => [r.character_b_name, r.type, r.label]), [['Oskar Lund', 'mentor', 'taught her the tides']]);
  // The group heading and the search by group.
  assert.deepEqual(await page.locator('.entity-page__group-label').allTextContents(), ['protagonist', 'antagonist', 'supporting']);
  await page.getByPlaceholder('Search characters...').fill('protag');
  assert.equal(await page.locator('.entity-page__entry').count(), 1);
  await page.close();
});

test('Unsaved Changes: Cancel keeps the edits, Discard selects the other entry with its stored values', async () => {
  const page = await openPage('Characters');
  await row(page, 'Oskar Lund').click();
  await field(page, 'Backstory').fill('Changed but not saved');
  await row(page, 'Ines Vale').click();
  const dialog = page.getByRole('dialog', { name: 'Unsaved Changes' });
  await dialog.getByText('You have unsaved changes. Would you like to save them before leaving?').waitFor();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await field(page, 'Name').inputValue(), 'Oskar Lund');
  assert.equal(await field(page, 'Backstory').inputValue(), 'Changed but not saved');
  await row(page, 'Ines Vale').click();
  await dialog.getByRole('button', { name: 'Discard' }).click();
  await page.locator('.entity-page__detail-title', { hasText: 'Ines Vale' }).waitFor();
  assert.equal(await field(page, 'Name').inputValue(), 'Ines Vale');
  assert.equal(await field(page, 'Role').inputValue(), 'antagonist');
  assert.equal((await ok('get_all_characters')).find((c) => c.name === 'Oskar Lund').backstory, '');
  await page.close();
});

test('a save the database refuses during a guarded page change keeps the page, the edits and the failure; a later Save stores them', async () => {
  sql("CREATE TRIGGER refuse_items BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items are frozen'); END;");
  const page = await openPage('Items');
  await row(page, 'Storm Lamp').click();
  await field(page, 'Provenance').fill('Bought in the port of Ness.');
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Locations', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Unsaved Changes' });
  await dialog.waitFor();
  await dialog.getByRole('button', { name: 'Save' }).click();
  await page.locator('.entity-page__error', { hasText: 'items are frozen' }).waitFor();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await page.getByRole('heading', { name: 'Items' }).count(), 1);
  assert.equal(await field(page, 'Provenance').inputValue(), 'Bought in the port of Ness.');
  await page.getByRole('button', { name: 'Save', exact: true }).waitFor();
  sql('DROP TRIGGER refuse_items;');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByRole('button', { name: 'Save', exact: true }).waitFor({ state: 'detached' });
  assert.equal(await page.locator('.entity-page__error').count(), 0);
  assert.equal((await ok('get_all_items')).find((i) => i.id === lamp.id).provenance, 'Bought in the port of Ness.');
  await page.close();
});

test('deleting asks first, naming the entry', async () => {
  pagoraCall('add_character', { projectId, name: 'Temp Hand', role: 'minor' });
  const page = await openPage('Characters');
  const entry = page.locator('.entity-page__entry', { hasText: 'Temp Hand' });
  await entry.hover();
  await entry.getByRole('button', { name: 'Delete Temp Hand' }).click();
  const dialog = page.getByRole('dialog', { name: 'Delete character?' });
  await dialog.getByText('Are you sure you want to delete "Temp Hand"? This cannot be undone.').waitFor();
  await settled(page);
  await shootAll(page, 'bible-delete-dialog', async () => {
    await goTo(page, 'Characters');
    await page.locator('.entity-page__entry', { hasText: 'Temp Hand' }).hover();
    await page.getByRole('button', { name: 'Delete Temp Hand' }).click();
    await page.getByRole('dialog', { name: 'Delete character?' }).waitFor();
  });
  await page.getByRole('dialog', { name: 'Delete character?' }).getByRole('button', { name: 'Delete' }).click();
  await entry.waitFor({ state: 'detached' });
  assert.equal((await ok('get_all_characters')).some((c) => c.name === 'Temp Hand'), false);
  await page.close();
});

test('an image picked through the file prompt shows; a dropped .bmp is refused without an upload', async () => {
  const page = await openPage('Characters');
  const uploads = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/ipc/invoke') && request.postDataJSON()?.cmd === 'upload_entity_image') uploads.push(request.postDataJSON());
  });
  await row(page, 'Ines Vale').click();
  const zone = page.getByRole('button', { name: /Add Image/ });
  // A dropped file of the wrong kind: only the message, no call.
  await zone.evaluate((element) => {
    const rect = element.getBoundingClientRect();
    const transfer = new DataTransfer();
    transfer.items.add(new File(['BM'], 'scan.bmp', { type: 'image/bmp' }));
    window.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer, clientX: rect.left + 10, clientY: rect.top + 10 }));
  });
  await page.locator('.featured-image__error', { hasText: "Unsupported format '.bmp'. Use jpg, png, gif, or webp." }).waitFor();
  assert.equal(uploads.length, 0);

  page.once('dialog', (dialog) => void dialog.accept(join(files, 'portrait.png')));
  const uploaded = answered(page, 'upload_entity_image');
  await zone.click();
  await uploaded;
  const image = page.locator('.featured-image__img');
  await image.waitFor();
  await page.waitForFunction(() => document.querySelector('.featured-image__img')?.naturalWidth === 6);
  const ines = (await ok('get_all_characters')).find((c) => c.name === 'Ines Vale');
  assert.equal(ines.featured_image, `assets/entities/${ines.id}.png`);
  assert.equal(uploads.length, 1);
  await page.close();
});

test('saving an item with a resolving scene adds it to that scene\'s items once', async () => {
  const page = await openPage('Items');
  await row(page, 'Brass Key').click();
  await page.getByLabel('Requires resolution').check();
  await field(page, 'Resolved in').selectOption({ label: 'Harbour · Scene 2' });
  await field(page, 'Type').selectOption('other');
  await field(page, 'Custom Type').fill('Heirloom');
  for (let round = 0; round < 2; round += 1) {
    if (round === 1) await field(page, 'Significance').fill('Opens the lamp room.');
    const stored = answered(page, 'get_workspace_data');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await stored;
    await page.getByRole('button', { name: 'Save', exact: true }).waitFor({ state: 'detached' });
  }
  const scene = (await ok('get_workspace_data')).scenes.find((s) => s.id === scenes[1].id);
  assert.deepEqual(JSON.parse(scene.item_ids), [item.id]);
  const key = (await ok('get_all_items')).find((i) => i.id === item.id);
  assert.deepEqual([key.item_type, key.requires_resolution, key.resolved_in_scene_id], ['Heirloom', true, scenes[1].id]);
  await page.locator('.entity-page__group-label', { hasText: 'Plot Items' }).waitFor();
  await page.locator('.entity-page__entry', { hasText: 'Brass Key' }).getByText('Resolved').waitFor();
  await page.close();
});

test('a world entry\'s reference opens once at 600 by 700 with its title and its content without Markdown', async () => {
  const page = await openPage('Worldbuilding');
  await row(page, 'Salt Law').click();
  const open = page.getByRole('button', { name: 'Open Reference ↗' });
  await page.evaluate(() => {
    const original = window.open.bind(window);
    window.__opened = [];
    window.open = (...args) => {
      window.__opened.push(args.slice(1));
      return original(...args);
    };
  });
  const [popup] = await Promise.all([page.waitForEvent('popup'), open.click()]);
  await popup.locator('.ref-view__name', { hasText: 'Salt Law' }).waitFor();
  assert.equal(new URL(popup.url()).searchParams.get('window'), `ref-world_entry-${world.id}`);
  assert.deepEqual(await page.evaluate(() => window.__opened), [[`ref-world_entry-${world.id}`, 'width=600,height=700']]);
  assert.equal(await popup.title(), 'Salt Law — World Building Reference');
  assert.equal(await popup.locator('.ref-field__value').textContent(), 'The rule\nSalt binds the drowned.\n\n• one grain\n• one oath');
  // Asking again focuses the open window (the click's handler settles within the page's next task).
  await open.click();
  assert.equal(await page.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(window.__opened.length)))), 1);
  assert.equal(page.context().pages().length, 2);
  await settled(popup);
  await assertNoSidewaysOverflow(popup, 'reference window');
  await popup.close();
  await page.close();
});

test('a reference whose list fails shows the error, and the sheet once the cause is gone and the window is focused', async () => {
  sql(`UPDATE items SET requires_resolution = 'maybe' WHERE id = '${lamp.id}';`);
  const page = await browser.newPage({ viewport: { width: 440, height: 640 } });
  const query = new URLSearchParams({ ref: '1', projectId, entityType: 'item', entityId: lamp.id, window: `ref-item-${lamp.id}` });
  await page.goto(`${server.address}&${query}`);
  const error = page.locator('.ref-view__error');
  await error.waitFor();
  assert.match(await error.textContent(), /Database error/);
  sql(`UPDATE items SET requires_resolution = 0 WHERE id = '${lamp.id}';`);
  const loaded = answered(page, 'get_knowledge_for_entity');
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await loaded;
  await page.locator('.ref-view__name', { hasText: 'Storm Lamp' }).waitFor();
  assert.equal(await error.count(), 0);
  await page.locator('.ref-field__label', { hasText: 'Provenance' }).waitFor();
  await page.close();
});

test('each "+ New Character" takes what the author types as the name, the second under a full list too', async () => {
  const before = new Set((await ok('get_all_characters')).map((c) => c.id));
  const page = await openPage('Characters');
  for (const name of ['Tobias Vell', 'Wren Adair']) {
    await page.getByRole('button', { name: '+ New Character' }).click();
    await field(page, 'Name').waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Character name');
    await page.keyboard.type(name);
    const saved = answered(page, 'update_character');
    await page.keyboard.press('Control+s');
    await saved;
    await row(page, name).waitFor();
  }
  // The sections' add forms take the focus in their first field too.
  for (const [button, label] of [['+ Add Knowledge', 'Event'], ['+ Add Relationship', 'Character']]) {
    await page.getByRole('button', { name: button }).click();
    await page.waitForFunction((name) => document.activeElement?.getAttribute('aria-label') === name, label);
    await page.getByRole('button', { name: 'Cancel' }).click();
  }
  const made = (await ok('get_all_characters')).filter((c) => !before.has(c.id));
  assert.deepEqual(made.map((c) => c.name).sort(), ['Tobias Vell', 'Wren Adair']);
  for (const character of made) await ok('delete_character', { id: character.id });
  await page.close();
});

test('screenshots of the four pages, their sections, the Unsaved Changes prompt and a reference window', async () => {
  const page = await openPage('Characters');
  await shootAll(page, 'bible-characters-empty-list', async () => {
    await page.evaluate(() => localStorage.removeItem('entity-selected-characters'));
    await goTo(page, 'Characters');
    await page.locator('.entity-page__empty').waitFor();
  });
  await shootAll(page, 'bible-characters-form', async () => {
    await goTo(page, 'Characters');
    await row(page, 'Mara Quill').click();
    await page.locator('.relationship-card').waitFor();
  });
  await shootAll(page, 'bible-characters-sections', async () => {
    await goTo(page, 'Characters');
    await row(page, 'Mara Quill').click();
    await page.locator('.knowledge-card').scrollIntoViewIfNeeded();
  });
  await shootAll(page, 'bible-characters-image', async () => {
    await goTo(page, 'Characters');
    await row(page, 'Ines Vale').click();
    await page.waitForFunction(() => document.querySelector('.featured-image__img')?.complete);
  });
  await shootAll(page, 'bible-unsaved-changes', async () => {
    await goTo(page, 'Characters');
    await row(page, 'Mara Quill').click();
    // The reload before each shot stores the edit, as leaving a page does: clear it first so it counts as one again.
    await field(page, 'Strengths').fill('');
    await field(page, 'Strengths').fill('Reads weather and people.');
    await row(page, 'Oskar Lund').click();
    await page.getByRole('dialog', { name: 'Unsaved Changes' }).waitFor();
  });
  for (const [label, entry, wait] of [
    ['Locations', 'The Pier', '.entity-form'],
    ['Items', 'Brass Key', '.entity-form'],
    ['Worldbuilding', 'Salt Law', '.entity-form'],
  ]) {
    await shootAll(page, `bible-${label.toLowerCase().replace(' ', '')}-form`, async () => {
      await goTo(page, label);
      await row(page, entry).click();
      await page.locator(wait).waitFor();
    });
  }
  await page.close();
  const reference = await browser.newPage({ viewport: { width: 600, height: 700 } });
  const query = new URLSearchParams({ ref: '1', projectId, entityType: 'world_entry', entityId: world.id, window: `ref-world_entry-${world.id}` });
  await reference.goto(`${server.address}&${query}`);
  await shootAll(reference, 'bible-reference', () => reference.locator('.ref-view__name').waitFor());
  await reference.close();
});
