// The Workspace against `pagora serve` with a project made by `pagora call`: dragging on the board, the search,
// the lock question, merging, a refused synopsis save, Book Notes and the Editor's context panel; screenshots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pagoraBin, startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { SIZES, setTheme, settled } from './shots.mjs';
import { screenshot } from './harness.mjs';

let server;
let browser;
let projectId;
let workingDirectory;
let book;

/** Runs one command through `pagora call` on the server's data folder. */
function pagoraCall(cmd, args = {}) {
  const out = execFileSync(pagoraBin, ['call', cmd, JSON.stringify(args)], { env: server.env, encoding: 'utf8' });
  return JSON.parse(out);
}

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });

async function until(what, check) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const bySort = (a, b) => a.sort_order - b.sort_order;

async function layout() {
  const data = await ok('get_workspace_data');
  const chapters = data.chapters.filter((c) => c.book_id === book.id).sort(bySort);
  const regular = chapters.filter((c) => c.chapter_type === 'regular');
  const scenesOf = (chapter) => data.scenes.filter((s) => s.chapter_id === chapter.id).sort(bySort);
  return { data, chapters, regular, scenesOf };
}

const sceneUpdate = (scene, changes) => ({
  id: scene.id,
  synopsis: scene.synopsis,
  outlineNotes: scene.outline_notes,
  povCharacterId: scene.pov_character_id,
  locationId: scene.location_id,
  eventId: scene.event_id,
  eventPosition: scene.event_position,
  sceneType: scene.scene_type,
  characterIds: scene.character_ids,
  itemIds: scene.item_ids,
  tags: scene.tags,
  ...changes,
});

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  const project = pagoraCall('create_project', { name: 'Tidewater' });
  projectId = project.project_id;
  workingDirectory = project.working_directory;
  const data = pagoraCall('get_workspace_data', { projectId });
  book = data.books[0];
  const first = data.chapters.find((c) => c.book_id === book.id && c.chapter_type === 'regular');
  pagoraCall('update_chapter', { projectId, id: first.id, name: 'Harbour', summary: 'The town wakes before the boats come in.' });
  const second = pagoraCall('add_chapter', { projectId, bookId: book.id, name: 'Storm' });
  pagoraCall('update_chapter', { projectId, id: second.chapter.id, name: 'Storm', summary: 'The storm catches Mara at sea.' });
  const third = pagoraCall('add_chapter', { projectId, bookId: book.id, name: 'Return' });
  for (let i = 0; i < 2; i += 1) pagoraCall('add_scene', { projectId, chapterId: first.id });
  pagoraCall('add_scene', { projectId, chapterId: second.chapter.id });
  const mara = pagoraCall('add_character', { projectId, name: 'Mara Quill', role: 'protagonist' });
  const oskar = pagoraCall('add_character', { projectId, name: 'Oskar Lund', role: 'supporting' });
  const pier = pagoraCall('add_location', { projectId, name: 'The Pier' });
  const timeline = pagoraCall('add_timeline', { projectId, name: 'Main' });
  const dawn = pagoraCall('add_event', { projectId, timelineId: timeline.id, name: 'Dawn at the harbour' });
  pagoraCall('add_event', { projectId, timelineId: timeline.id, name: 'The storm breaks' });
  const all = pagoraCall('get_workspace_data', { projectId });
  const scenes = (chapter) => all.scenes.filter((s) => s.chapter_id === chapter).sort(bySort);
  const [h1, h2, h3] = scenes(first.id);
  const synopses = [
    [h1, { synopsis: 'Nets are mended on the quay.', povCharacterId: oskar.id, locationId: pier.id, eventId: dawn.id, characterIds: JSON.stringify([oskar.id, mara.id]), tags: '["opening"]' }],
    [h2, { synopsis: 'A stranger asks about the lighthouse.', povCharacterId: mara.id, characterIds: JSON.stringify([mara.id]) }],
    [h3, { synopsis: 'Bells ring for the missing boat.' }],
  ];
  for (const [scene, changes] of synopses) pagoraCall('update_scene', { projectId, ...sceneUpdate(scene, changes) });
  const [s1, s2] = scenes(second.chapter.id);
  pagoraCall('update_scene', { projectId, ...sceneUpdate(s1, { synopsis: 'Waves over the bow.' }) });
  pagoraCall('update_scene', { projectId, ...sceneUpdate(s2, { synopsis: 'The mast splits.' }) });
  pagoraCall('write_manuscript', { projectId, manuscriptPath: s2.manuscript_path, content: '<p>Salt in every seam. Nobody spoke of mara that night.</p>' });
  const [r1] = scenes(third.chapter.id);
  pagoraCall('update_scene', { projectId, ...sceneUpdate(r1, { synopsis: 'Home, at last.' }) });
});

after(() => stopSuite({ server, browser }));

async function newPage(width = 1280, height = 800) {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.goto(server.address);
  return page;
}

async function openWorkspace(page) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Workspace' }).click();
  await page.locator('.board-view__column, .overview-view').first().waitFor({ timeout: 10000 });
}

/** Only the board's own scroll area may be wider than its box. */
async function assertOnlyBoardScrolls(page, name) {
  const wide = await page.evaluate(() => {
    const found = [];
    for (const el of document.querySelectorAll('body, body *')) {
      if (el.closest('.board-view__scroll') && !el.classList.contains('board-view__scroll')) continue;
      if (el.classList.contains('board-view__scroll')) continue;
      const style = getComputedStyle(el);
      if (style.overflowX === 'hidden' || style.display === 'none') continue;
      const scrolls = style.overflowX === 'auto' || style.overflowX === 'scroll' || el === document.body;
      if (scrolls && el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1) found.push(`${el.className || el.tagName} ${el.scrollWidth}>${el.clientWidth}`);
    }
    if (document.documentElement.scrollWidth > document.documentElement.clientWidth) found.push('document');
    return found;
  });
  assert.deepEqual(wide, [], `${name} overflows sideways`);
}

/** Shoots a view in both themes at both sizes; `reopen` brings it back after each reload. */
async function shoot(page, name, reopen) {
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.reload();
      await page.locator('#root *').first().waitFor();
      await reopen();
      await settled(page);
      await screenshot(page, `${name}-${theme}-${width}x${height}`);
      await assertOnlyBoardScrolls(page, `${name} ${theme} ${width}x${height}`);
    }
  }
  await setTheme(page, 'dark');
}

/** Drags with the pointer in small steps so the board's 5-pixel threshold and its drop targets see it. */
async function drag(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + 12);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 8, a.y + 20, { steps: 4 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2 + 2, { steps: 2 });
  await page.mouse.up();
}

const card = (page, text) => page.locator('.scene-card', { hasText: text });
const column = (page, name) => page.locator('.board-view__column', { has: page.locator('.board-view__column-name', { hasText: name }) });

test('screenshots of the board, the outline and the sidebar tabs', async () => {
  const page = await newPage();
  await openWorkspace(page);
  await shoot(page, 'workspace-board', async () => {
    await openWorkspace(page);
    await card(page, 'Nets are mended').waitFor();
  });
  await shoot(page, 'workspace-scene-tab', async () => {
    await openWorkspace(page);
    await card(page, 'Nets are mended').locator('.scene-card__header').click();
    await page.locator('.sidebar__title', { hasText: 'Scene' }).waitFor();
  });
  await shoot(page, 'workspace-outline', async () => {
    await openWorkspace(page);
    await page.getByRole('button', { name: 'Outline' }).click();
    await page.locator('.overview-view__tile').first().waitFor();
  });
  await page.getByRole('button', { name: 'Board' }).click();
  await page.close();
});
