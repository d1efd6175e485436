// AI summaries against `pagora serve` and a scripted model server: the Workspace sidebar's "Write with AI",
// the book's dialog and its cascade with Cancel, and the Editor's summary panel; with screenshots.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { call, ok as okCall, startSuite, stopSuite } from './harness.mjs';
import { startScriptedModel } from './brainstormModel.mjs';
import { settled, shootAll } from './shots.mjs';

let server;
let browser;
let model;
let projectId;
let missing = '';
const bySort = (a, b) => a.sort_order - b.sort_order;
const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });

/** Which target a summary request is for: the prompt names it. */
let answer = () => ({ content: 'A summary.' });

before(async () => {
  model = await startScriptedModel();
  model.state.respond = (body) => answer(body);
  ({ server, browser } = await startSuite({
    setup_completed: true,
    walkthrough_completed: true,
    provider_type: 'ollama',
    ollama_base_url: model.url,
    generation_model: 'scripted:latest',
    summarise_model: 'scripted:latest',
    router_model: 'scripted:latest',
  }));
  const probe = await call(server, 'generate_ai_summary', { projectId: '00000000-0000-4000-8000-000000000000', targetType: 'book', targetId: 'x' });
  if (!probe.ok && /Command generate_ai_summary not found/.test(JSON.stringify(probe.value))) missing = 'this build has no summary command yet';
  projectId = (await okCall(server, 'create_project', { name: 'Harbour' })).project_id;
  const data = await ok('get_workspace_data');
  const chapter = data.chapters.filter((c) => c.chapter_type === 'regular').sort(bySort)[0];
  let scenes = data.scenes.filter((s) => s.chapter_id === chapter.id);
  while (scenes.length < 3) {
    await ok('insert_scene_at', { chapterId: chapter.id, position: scenes.length });
    scenes = (await ok('get_workspace_data')).scenes.filter((s) => s.chapter_id === chapter.id);
  }
  scenes.sort(bySort);
  const prose = ['<p>Mara found the key under the nets.</p>', '<p>The bells rang across the water.</p>', '<p>Oskar mended the sail at dusk.</p>'];
  for (const [index, scene] of scenes.entries()) await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: prose[index] });
  await ok('set_synopsis_stale', { id: scenes[0].id, stale: true });
});

after(async () => {
  await stopSuite({ server, browser });
  await model?.stop();
});

async function scenesNow() {
  const data = await ok('get_workspace_data');
  const chapter = data.chapters.filter((c) => c.chapter_type === 'regular').sort(bySort)[0];
  return { data, chapter, scenes: data.scenes.filter((s) => s.chapter_id === chapter.id).sort(bySort) };
}

async function newPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (error) => console.error('page error:', error));
  await page.goto(server.address);
  return page;
}

async function openWorkspace(page) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Workspace' }).click();
  await page.locator('.board-view__column, .overview-view').first().waitFor({ timeout: 10000 });
}

const sidebar = (page) => page.getByRole('complementary', { name: 'Workspace sidebar' });

test('"Write with AI" stores a scene\'s synopsis and clears its stale flag; a blank answer writes nothing', async (t) => {
  if (missing) return t.skip(missing);
  const { scenes } = await scenesNow();
  const page = await newPage();
  await openWorkspace(page);
  await page.locator(`.scene-card[data-block-id="${scenes[0].id}"] .scene-card__header`).click();
  await sidebar(page).getByText('Prose edited. Is summary up to date?').waitFor();

  answer = () => ({ content: '   ' });
  await sidebar(page).getByRole('button', { name: 'Write with AI' }).click();
  await sidebar(page).getByText('AI returned an empty response — check your summarise model in Settings → AI').waitFor();
  let stored = (await scenesNow()).scenes[0];
  assert.equal(stored.synopsis, '');
  assert.equal(stored.synopsis_stale, true);

  answer = () => ({ content: '• Mara finds the key under the nets.' });
  await sidebar(page).getByRole('button', { name: 'Write with AI' }).click();
  await sidebar(page).getByText('Prose edited. Is summary up to date?').waitFor({ state: 'detached' });
  assert.equal(await sidebar(page).getByPlaceholder('What happens in this scene...').inputValue(), '• Mara finds the key under the nets.');
  stored = (await scenesNow()).scenes[0];
  assert.equal(stored.synopsis, '• Mara finds the key under the nets.');
  assert.equal(stored.synopsis_stale, false);
  await page.close();
});

test('the book\'s "All missing summaries" shows its progress, and Cancel stops it before the next call', async (t) => {
  if (missing) return t.skip(missing);
  const page = await newPage();
  await openWorkspace(page);
  await page.getByRole('button', { name: 'Outline' }).click();
  await page.locator('.overview-view__book-row').first().click();
  await sidebar(page).getByRole('button', { name: 'Write with AI' }).click();
  const dialog = page.getByRole('dialog', { name: 'Generate AI Summary' });
  await dialog.getByText('Generate just the book summary, or fill in all missing summaries across the book?').waitFor();
  answer = () => ({ hold: true, content: '• Held summary.' });
  const before = model.requests.length;
  await dialog.getByRole('button', { name: 'All missing summaries' }).click();
  const banner = sidebar(page).locator('.ai-summary-banner');
  await banner.getByText(/^Summarising — Scene summaries \(1\/2\)…$/).waitFor();
  await banner.getByRole('button', { name: 'Cancel' }).click();
  await banner.getByText('Summarising — Cancelling…').waitFor();
  model.release();
  await banner.waitFor({ state: 'detached' });
  assert.equal(model.requests.length, before + 1);
  const { scenes } = await scenesNow();
  assert.equal(scenes[1].synopsis, '• Held summary.');
  assert.equal(scenes[2].synopsis, '');
  await page.close();
});

test('screenshots of the summary dialog and the Editor\'s summary panel', async (t) => {
  if (missing) return t.skip(missing);
  answer = () => ({ content: 'A summary.' });
  const page = await newPage();
  await openWorkspace(page);
  await shootAll(page, 'summary-dialog', async () => {
    await openWorkspace(page);
    await page.getByRole('button', { name: 'Outline' }).click();
    await page.locator('.overview-view__book-row').first().click();
    await sidebar(page).getByRole('button', { name: 'Write with AI' }).click();
    await page.getByRole('dialog', { name: 'Generate AI Summary' }).waitFor();
  });
  const { scenes } = await scenesNow();
  const openPanel = async () => {
    await openWorkspace(page);
    await page.getByRole('button', { name: 'Board' }).click().catch(() => {});
    await page.locator(`.scene-card[data-block-id="${scenes[2].id}"] .scene-card__header`).dblclick();
    await page.locator('.editor__prose p', { hasText: 'mended the sail' }).waitFor({ timeout: 10000 });
    await page.locator('.editor__prose p', { hasText: 'mended the sail' }).click();
    if (await page.getByRole('button', { name: 'Open Context Panel' }).count()) await page.getByRole('button', { name: 'Open Context Panel' }).click();
    const panel = page.locator('.scene-ctx');
    await panel.waitFor();
    await panel.locator('.scene-ctx__stale-badge').first().waitFor();
    await panel.getByRole('button', { name: 'Generate with AI', exact: true }).first().click();
    await panel.getByRole('group', { name: 'Generate with AI' }).getByRole('button', { name: 'Fill missing (1) summary' }).waitFor();
    await settled(page);
  };
  await shootAll(page, 'editor-summary-panel', openPanel);
  await page.close();
});
