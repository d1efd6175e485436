// The board of a book wider than the window against `pagora serve`: only the columns in view are drawn, a card
// dragged to a column out of view gets there by scrolling the board, and the board's place is the project's own.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ok as okCall, startSuite, stopSuite } from './harness.mjs';
import { settled, shootAll } from './shots.mjs';

const CHAPTERS = 14;
let server;
let browser;
let projectId;
let book;

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });
const bySort = (a, b) => a.sort_order - b.sort_order;

async function until(what, check) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function regularChapters() {
  const data = await ok('get_workspace_data');
  const chapters = data.chapters.filter((c) => c.book_id === book.id && c.chapter_type === 'regular').sort(bySort);
  return chapters.map((chapter) => ({ ...chapter, scenes: data.scenes.filter((s) => s.chapter_id === chapter.id).sort(bySort) }));
}

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  const project = await okCall(server, 'create_project', { name: 'Longshore' });
  projectId = project.project_id;
  const data = await ok('get_workspace_data');
  book = data.books[0];
  const first = data.chapters.find((c) => c.book_id === book.id && c.chapter_type === 'regular');
  await ok('update_chapter', { id: first.id, name: 'Quay 1', summary: '' });
  for (let index = 2; index <= CHAPTERS; index += 1) await ok('add_chapter', { bookId: book.id, name: `Quay ${index}` });
  await ok('add_scene', { chapterId: first.id });
});

after(() => stopSuite({ server, browser }));

async function openBoard() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await page.evaluate(() => localStorage.setItem('workspace-timeline-visible', 'false'));
  await page.reload();
  await showBoard(page);
  return page;
}

async function showBoard(page) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Workspace' }).click();
  await page.locator('.board-view__column').first().waitFor({ timeout: 10000 });
  await settled(page);
}

/** Presses on a card and moves past the board's 5-pixel threshold, until the dragged card shows. */
async function pickUp(page, card) {
  await card.scrollIntoViewIfNeeded();
  const from = await card.boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + 12);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 8, from.y + 20, { steps: 4 });
  await page.locator('.scene-card--overlay').waitFor();
}

async function dropOn(page, target) {
  const box = await target.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 12 });
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 2, { steps: 2 });
  await target.and(page.locator('.board-view__drop-zone--active')).waitFor();
  await page.mouse.up();
  await page.locator('.scene-card--overlay').waitFor({ state: 'detached' });
}

const column = (page, name) => page.locator('.board-view__column', { has: page.locator('.board-view__column-name', { hasText: new RegExp(`^${name}$`) }) });
const scrollLeft = (page) => page.locator('.board-view__scroll').evaluate((element) => element.scrollLeft);
const storedPlaces = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('board-scroll-left') ?? '{}'));

test('only the columns in view are drawn, and a card dragged to one out of view gets there', async () => {
  const page = await openBoard();
  const drawn = await page.locator('.board-view__column').count();
  assert.ok(drawn < CHAPTERS, `${drawn} of ${CHAPTERS + 1} columns drawn`);
  assert.equal(await column(page, `Quay ${CHAPTERS}`).count(), 0);

  // Held against the board's right edge, the card scrolls the board until the last column comes into view.
  const chapters = await regularChapters();
  const moving = chapters[0].scenes[1];
  await pickUp(page, column(page, 'Quay 1').locator('.board-view__card-slot').nth(1));
  const board = await page.locator('.board-view__scroll').boundingBox();
  await page.mouse.move(board.x + board.width - 6, board.y + board.height / 2, { steps: 10 });
  const zone = column(page, `Quay ${CHAPTERS}`).locator('.board-view__drop-zone');
  await zone.waitFor({ timeout: 20000 });
  await until('the last column in view', async () => {
    const box = await zone.boundingBox();
    return box && box.x + box.width < board.x + board.width - 40;
  });
  await dropOn(page, zone);
  await until('the card moved to the last chapter', async () => {
    const after = await regularChapters();
    return after[CHAPTERS - 1].scenes.some((scene) => scene.id === moving.id);
  });
  await column(page, `Quay ${CHAPTERS}`).locator('.scene-card').nth(1).waitFor();
  // Scrolled to the end, "+ Add Chapter" follows the last column as before.
  const last = await column(page, `Quay ${CHAPTERS}`).boundingBox();
  const add = await page.getByRole('button', { name: '+ Add Chapter' }).boundingBox();
  assert.ok(Math.abs(add.x - (last.x + last.width + 12)) <= 1, `the add button at ${add.x}, the last column ending at ${last.x + last.width}`);
  await page.close();
});

test("a new project's board opens at 0; the board's place is the project's and comes back with a preview", async () => {
  const page = await openBoard();
  // A place kept the old way, one number for every project, and another project's place are not this project's.
  await page.evaluate(() => localStorage.setItem('board-scroll-left', '184'));
  await page.reload();
  await showBoard(page);
  assert.equal(await scrollLeft(page), 0);
  await page.evaluate(() => localStorage.setItem('board-scroll-left', JSON.stringify({ 'another-project': 600 })));
  await page.reload();
  await showBoard(page);
  assert.equal(await scrollLeft(page), 0);

  await page.locator('.board-view__scroll').evaluate((element) => {
    element.scrollLeft = 400;
  });
  await until('the place kept', async () => (await storedPlaces(page))[projectId] === 400);
  assert.equal((await storedPlaces(page))['another-project'], 600);
  // The board opens at its start again: the place is given back only when a preview comes or goes.
  await page.reload();
  await showBoard(page);
  assert.equal(await scrollLeft(page), 0);

  const chapters = await regularChapters();
  const preview = {
    book_id: book.id,
    operations: [],
    chapters: chapters.map((chapter) => ({
      id: chapter.id,
      name: chapter.name,
      chapter_type: 'regular',
      summary: chapter.summary,
      change: 'unchanged',
      scenes: chapter.scenes.map((scene) => ({ id: scene.id, synopsis: scene.synopsis, old_synopsis: null, word_count: 0, change: 'unchanged', moved_from: null })),
    })),
  };
  await page.evaluate(async (value) => {
    // The page's own store, found among the modules it has loaded.
    for (const entry of performance.getEntriesByType('resource')) {
      if (!entry.name.endsWith('.js')) continue;
      const module = await import(entry.name);
      for (const candidate of Object.values(module)) {
        const state = typeof candidate?.getState === 'function' ? candidate.getState() : null;
        if (state && typeof state.setOutlinePreview === 'function') {
          state.setOutlinePreview(value);
          return;
        }
      }
    }
    throw new Error('no workspace store');
  }, preview);
  await page.locator('.outline-preview-bar').waitFor();
  await until('the place given back with the preview', async () => (await scrollLeft(page)) === 400);
  await page.locator('.board-view__scroll').evaluate((element) => {
    element.scrollLeft = 250;
  });
  await until('the place kept', async () => (await storedPlaces(page))[projectId] === 250);
  await page.locator('.outline-preview-bar').getByRole('button', { name: 'Dismiss' }).click();
  await page.locator('.outline-preview-bar').waitFor({ state: 'detached' });
  await until('the place given back without the preview', async () => (await scrollLeft(page)) === 250);
  await page.close();
});

test('a chapter chosen by key beyond the drawn columns is drawn and brought into view', async () => {
  const page = await openBoard();
  await column(page, 'Quay 1').locator('.board-view__column-header').click();
  for (let index = 1; index < CHAPTERS; index += 1) await page.keyboard.press('ArrowRight');
  const last = column(page, `Quay ${CHAPTERS}`);
  await until('the last column selected and in view', async () => {
    if ((await last.count()) === 0 || !(await last.evaluate((element) => element.classList.contains('board-view__column--selected')))) return false;
    const [box, board] = [await last.boundingBox(), await page.locator('.board-view__scroll').boundingBox()];
    return box.x >= board.x && box.x + box.width <= board.x + board.width + 1;
  });
  await page.close();
});

test('the outline draws the chapter rows in view and the rest as they are scrolled to', async () => {
  const page = await openBoard();
  await page.getByRole('button', { name: 'Outline' }).click();
  await page.locator('.overview-view__chapter').first().waitFor();
  const rows = page.locator('.overview-view__chapter');
  assert.ok((await rows.count()) < CHAPTERS + 1, `${await rows.count()} of ${CHAPTERS + 1} chapter rows drawn`);
  assert.equal(await page.locator('.overview-view__chapter-name', { hasText: `Quay ${CHAPTERS}` }).count(), 0);
  await page.locator('.overview-view').evaluate((element) => {
    element.scrollTop = element.scrollHeight;
  });
  const last = page.locator('.overview-view__chapter', { has: page.locator('.overview-view__chapter-name', { hasText: new RegExp(`^Quay ${CHAPTERS}$`) }) });
  await last.waitFor();
  assert.equal(await last.locator('.overview-view__chapter-label').textContent(), `Chapter ${CHAPTERS}`);
  assert.equal(await page.locator('.overview-view__book-row .overview-view__stats').textContent(), `${CHAPTERS + 1} scenes0% reviewed`);
  await page.getByRole('button', { name: 'Board' }).click();
  await page.close();
});

test('screenshots of a refused drop on a long board, and of its outline', async () => {
  const page = await openBoard();
  await shootAll(page, 'board-refused-drop', async () => {
    await showBoard(page);
    // Quay 2 at the board's left edge, so that Quay 3 is in view beside it at the smaller size too.
    await column(page, 'Quay 2').evaluate((element) => element.scrollIntoView({ inline: 'start', block: 'nearest' }));
    await settled(page);
    await pickUp(page, column(page, 'Quay 2').locator('.board-view__card-slot').first());
    await dropOn(page, column(page, 'Quay 3').locator('.board-view__drop-zone'));
    await page.locator('.board-view__refusal', { hasText: 'Cannot move the last scene out of a chapter' }).waitFor();
  });
  await shootAll(page, 'board-long-outline', async () => {
    await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Workspace' }).click();
    await page.getByRole('button', { name: 'Outline' }).click();
    await page.locator('.overview-view__chapter').first().waitFor();
  });
  await page.getByRole('button', { name: 'Board' }).click();
  await page.close();
});

test('a card released outside the board stays; on a card\'s lower half it lands below it, the line showing where', async () => {
  const quay2 = (await regularChapters())[1];
  while ((await regularChapters())[1].scenes.length < 3) await ok('add_scene', { chapterId: quay2.id });
  const before = (await regularChapters())[1].scenes.map((scene) => scene.id);
  const page = await openBoard();
  const changes = [];
  page.on('request', (request) => {
    const cmd = request.url().endsWith('/ipc/invoke') ? request.postDataJSON()?.cmd : null;
    if (cmd === 'move_scene' || cmd === 'reorder_scenes') changes.push(cmd);
  });
  const slots = column(page, 'Quay 2').locator('.board-view__card-slot');
  await slots.nth(2).waitFor();

  await pickUp(page, slots.nth(0));
  const sidebar = await page.locator('aside.sidebar').boundingBox();
  await page.mouse.move(sidebar.x + sidebar.width / 2, sidebar.y + sidebar.height / 2, { steps: 12 });
  await page.mouse.up();
  await page.locator('.scene-card--overlay').waitFor({ state: 'detached' });
  await settled(page);
  assert.deepEqual(changes, []);
  assert.deepEqual((await regularChapters())[1].scenes.map((scene) => scene.id), before);

  await pickUp(page, slots.nth(0));
  const second = await slots.nth(1).boundingBox();
  await page.mouse.move(second.x + second.width / 2, second.y + second.height * 0.75, { steps: 12 });
  await page.mouse.move(second.x + second.width / 2, second.y + second.height * 0.75 + 2, { steps: 2 });
  await column(page, 'Quay 2').locator('.board-view__card-slot--drop-after').waitFor();
  await page.mouse.up();
  await until('the card below the second one', async () => {
    const order = (await regularChapters())[1].scenes.map((scene) => scene.id);
    return order.join() === [before[1], before[0], before[2]].join();
  });
  assert.equal(await page.locator('.board-view__card-slot--drop-before, .board-view__card-slot--drop-after').count(), 0);
  await page.close();
});
