// What the author typed survives the page going away, and two pages on one project never overwrite each
// other: a reload just after typing, a story-bible field typed and its tab closed at once, a second tab on a
// project another tab holds (and one a killed tab held), a scene write from a tab whose text is older than
// the file, and the server ended by SIGTERM or SIGINT just after typing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pagoraBin, screenshot, startServe, startSuite, stopSuite, ok as okCall } from './harness.mjs';

// A page silent for this long lets go of its project (two minutes in a real run).
const PAGE_IDLE_MS = 3000;

const SKIP_WIZARD = { setup_completed: true, walkthrough_completed: true, provider_type: 'none' };

let server;
let browser;
let projectId;

before(async () => {
  ({ server, browser } = await startSuite(SKIP_WIZARD, { PAGORA_TEST_PAGE_IDLE_MS: String(PAGE_IDLE_MS) }));
  const project = await okCall(server, 'create_project', { name: 'Tidewater' });
  projectId = project.project_id;
  await okCall(server, 'add_character', { projectId, name: 'Mara Quill', role: 'protagonist' });
});

after(() => stopSuite({ server, browser }));

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });

/** Waits for a condition on the back end's state. */
async function until(what, check) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** The first scene of the first regular chapter. */
async function firstScene() {
  const data = await ok('get_workspace_data');
  const chapter = data.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
  return data.scenes.filter((s) => s.chapter_id === chapter.id).sort((a, b) => a.sort_order - b.sort_order)[0];
}

const read = (scene) => ok('read_manuscript', { manuscriptPath: scene.manuscript_path });

/** The page the server names as holding the project, asked as a page of its own would; null when none. */
async function holderOf(id, on = server) {
  const token = new URL(on.address).searchParams.get('token');
  const response = await fetch(`${on.origin}/ipc/project-holder`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': token },
    body: JSON.stringify({ client: 'e2e-probe', projectId: id }),
  });
  return (await response.json()).holder;
}

/** A page on the server; every question before unloading is answered "leave", and remembered. */
async function newPage(on = server) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.asked = [];
  page.on('dialog', (dialog) => {
    page.asked.push(dialog.type());
    void dialog.accept();
  });
  await page.goto(on.address);
  return page;
}

async function goTo(page, label) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: label, exact: true }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: label, exact: true }).click();
}

async function openEditor(page) {
  await goTo(page, 'Editor');
  await page.locator('.editor__prose').waitFor({ timeout: 10000 });
}

async function typeAtEndOf(page, text, typed) {
  await page.locator('.editor__prose p', { hasText: text }).first().click();
  await page.keyboard.press('End');
  await page.keyboard.type(typed);
}

test('a reload half a second after the last key asks first and keeps the text', async () => {
  const scene = await firstScene();
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: '<p>The harbour slept.</p>' });
  const page = await newPage();
  await openEditor(page);
  await typeAtEndOf(page, 'The harbour slept.', ' Then the tide turned.');
  await page.locator('.editor__status-dirty').waitFor();
  // The scenario itself: the author reloads 0.5 s after the last key, well before the 3 s autosave.
  await page.waitForTimeout(500);
  await page.reload();
  assert.deepEqual(page.asked, ['beforeunload']);
  await openEditor(page);
  await page.locator('.editor__prose p', { hasText: 'The harbour slept. Then the tide turned.' }).waitFor();
  assert.equal(await read(scene), '<p>The harbour slept. Then the tide turned.</p>');
  await page.close();
});

test('a story-bible field typed and its tab closed at once keeps its text', async () => {
  const page = await newPage();
  await goTo(page, 'Characters');
  await page.locator('.entity-page__entry-main', { hasText: 'Mara Quill' }).click();
  await page.getByLabel('Backstory', { exact: true }).fill('Raised on the pier, she learnt the tides from her father.');
  await page.close({ runBeforeUnload: true });
  const stored = await until('the backstory stored', async () =>
    (await ok('get_all_characters')).find((c) => c.name === 'Mara Quill' && c.backstory !== ''));
  assert.equal(stored.backstory, 'Raised on the pier, she learnt the tides from her father.');
  const again = await newPage();
  await goTo(again, 'Characters');
  await again.locator('.entity-page__entry-main', { hasText: 'Mara Quill' }).click();
  assert.equal(await again.getByLabel('Backstory', { exact: true }).inputValue(), 'Raised on the pier, she learnt the tides from her father.');
  await again.close();
});

test('a second tab on a project another tab holds stays on the projects home and says where the project is', async () => {
  const first = await newPage();
  await openEditor(first);
  const second = await newPage();
  await second.locator('.welcome__error', { hasText: '"Tidewater" is open in another window or tab.' }).waitFor({ timeout: 10000 });
  assert.equal(await second.getByRole('navigation', { name: 'Pagora navigation' }).count(), 0);
  await second.close();
  await first.close();
  // A tab closed lets go at once.
  await until('the closed tab let go', async () => (await holderOf(projectId)) === null);
});

test('a tab killed without unloading lets go of its project once it has been silent for the idle bound', async () => {
  const first = await newPage();
  await openEditor(first);
  assert.equal((await holderOf(projectId))?.name, 'Tidewater');
  const cdp = await first.context().newCDPSession(first);
  const crashed = new Promise((resolve) => first.once('crash', resolve));
  cdp.send('Page.crash').catch(() => 'the page is gone before it answers');
  await crashed;
  await until('the killed tab let go', async () => (await holderOf(projectId)) === null);
  const second = await newPage();
  await openEditor(second);
  await second.close();
  await first.close().catch(() => {});
});

/**
 * Two tabs on one scene, "Gulls over the pier.": the first is silent while the second opens (as a hidden tab
 * whose polls the browser holds back, so it lets go of the project after the idle bound), then saves " Mara
 * counted the boats.", so the second tab's text is older than the file.
 */
async function staleSecondTab() {
  const scene = await firstScene();
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: '<p>Gulls over the pier.</p>' });
  const first = await newPage();
  await openEditor(first);
  await first.route('**/ipc/poll*', (route) => route.abort());
  await until('the silent tab let go', async () => (await holderOf(projectId)) === null);
  const second = await newPage();
  await openEditor(second);
  await second.locator('.editor__prose p', { hasText: 'Gulls over the pier.' }).waitFor();
  await first.unroute('**/ipc/poll*');
  await typeAtEndOf(first, 'Gulls over the pier.', ' Mara counted the boats.');
  await until('the first tab saved', async () => (await read(scene)) === '<p>Gulls over the pier. Mara counted the boats.</p>');
  return { scene, first, second };
}

test("a tab whose scene text is older than the file cannot overwrite the other tab's saved sentence", async () => {
  const { scene, first, second } = await staleSecondTab();

  await typeAtEndOf(second, 'Gulls over the pier.', ' Nobody came.');
  await second.locator('.editor__status-failed', { hasText: 'saved elsewhere' }).waitFor({ timeout: 10000 });
  assert.equal(await read(scene), '<p>Gulls over the pier. Mara counted the boats.</p>');
  // The refused text stays on screen, unsaved, and the page asks before it unloads.
  await second.locator('.editor__prose p', { hasText: 'Gulls over the pier. Nobody came.' }).waitFor();
  const asks = await second.evaluate(() => {
    const leaving = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(leaving);
    return leaving.defaultPrevented;
  });
  assert.equal(asks, true);
  await second.close({ runBeforeUnload: true });
  await until('the second tab gone', async () => second.isClosed());
  assert.equal(await read(scene), '<p>Gulls over the pier. Mara counted the boats.</p>');
  await first.close();
});

test('after a refused save the chapter menu and the Workspace button ask, and the text kept is in a scene file of its own', async () => {
  const { scene, first, second } = await staleSecondTab();
  await first.close();

  await typeAtEndOf(second, 'Gulls over the pier.', ' Nobody came.');
  await second.locator('.editor__refusal', { hasText: 'Another window or tab saved this scene' }).waitFor({ timeout: 10000 });
  await screenshot(second, 'editor-refused-save');
  const question = second.getByRole('dialog', { name: 'Your text is not saved' });
  // The chapter menu asks instead of doing nothing; staying keeps the text on screen.
  await second.locator('button[title="Switch chapter"]').click();
  await second.getByRole('option', { name: 'Book Pages' }).click();
  await question.waitFor();
  await screenshot(second, 'editor-refused-save-leaving');
  await question.getByRole('button', { name: 'Stay' }).click();
  await question.waitFor({ state: 'hidden' });
  await second.locator('.editor__prose p', { hasText: 'Gulls over the pier. Nobody came.' }).waitFor();
  // The Workspace button asks too; the author's text goes into a new scene beside the other writer's.
  await goTo(second, 'Workspace');
  await question.getByRole('button', { name: 'Keep mine as a new scene' }).click();
  await second.locator('.board-view__column').first().waitFor({ timeout: 10000 });
  assert.equal(await read(scene), '<p>Gulls over the pier. Mara counted the boats.</p>');
  const data = await ok('get_workspace_data');
  const siblings = data.scenes.filter((s) => s.chapter_id === scene.chapter_id).sort((a, b) => a.sort_order - b.sort_order);
  assert.equal(siblings[0].id, scene.id);
  assert.equal(await read(siblings[1]), '<p>Gulls over the pier. Nobody came.</p>');
  await second.close();
});

for (const signal of ['SIGTERM', 'SIGINT']) test(`${signal} 0.4 s after typing packs the project file: opened in a fresh data folder, the sentence is there`, async () => {
  const own = await startServe();
  const env = (dataDir) => ({ ...process.env, PAGORA_DATA_DIR: dataDir, HOME: join(dataDir, 'home') });
  const call = (cmd, args) => okCall(own, cmd, args);
  const folder = mkdtempSync(join(tmpdir(), 'pagora-e2e-term-'));
  const fresh = mkdtempSync(join(tmpdir(), 'pagora-e2e-fresh-'));
  try {
    await call('update_settings', { settings: { ...(await call('get_settings')), ...SKIP_WIZARD } });
    const project = await call('create_project', { name: 'Saltmarsh' });
    const file = join(folder, 'Saltmarsh.pagora');
    await call('save_project_as', { projectId: project.project_id, filePath: file });
    const data = await call('get_workspace_data', { projectId: project.project_id });
    const chapter = data.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
    const scene = data.scenes.filter((s) => s.chapter_id === chapter.id).sort((a, b) => a.sort_order - b.sort_order)[0];
    await call('write_manuscript', { projectId: project.project_id, manuscriptPath: scene.manuscript_path, content: '<p>The harbour slept.</p>' });
    const page = await newPage(own);
    await openEditor(page);
    await typeAtEndOf(page, 'The harbour slept.', ' Gulls cried over the pier.');
    await page.locator('.editor__status-dirty').waitFor();
    await page.waitForTimeout(400);
    own.child.kill(signal);
    assert.deepEqual(await own.exited, { code: 0, signal: null });
    await page.close();
    const opened = JSON.parse(execFileSync(pagoraBin, ['call', 'open_project', JSON.stringify({ filePath: file })], { env: env(fresh) }).toString());
    const text = readFileSync(join(opened.working_directory, scene.manuscript_path), 'utf8');
    assert.equal(text, '<p>The harbour slept. Gulls cried over the pier.</p>');
  } finally {
    rmSync(own.dataDir, { recursive: true, force: true });
    rmSync(folder, { recursive: true, force: true });
    rmSync(fresh, { recursive: true, force: true });
  }
});
