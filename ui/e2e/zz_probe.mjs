import { mkdtempSync } from 'node:fs'; import { tmpdir } from 'node:os'; import { join } from 'node:path';
import { startSuite, stopSuite, ok as okCall } from './harness.mjs';
const { server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' });
try {
  const projectId = (await okCall(server, 'create_project', { name: 'T' })).project_id;
  const ok = (c, a) => okCall(server, c, { projectId, ...a });
  let data = await ok('get_workspace_data');
  const ch = data.chapters.find((c) => c.chapter_type === 'regular');
  await ok('insert_scene_at', { chapterId: ch.id, position: 1 });
  data = await ok('get_workspace_data');
  const sc = data.scenes.filter((s) => s.chapter_id === ch.id).sort((a, b) => a.sort_order - b.sort_order);
  await ok('write_manuscript', { manuscriptPath: sc[0].manuscript_path, content: '<p>One two three.</p>' });
  await ok('write_manuscript', { manuscriptPath: sc[1].manuscript_path, content: '<p>Four five.</p>' });
  const file = join(mkdtempSync(join(tmpdir(), 'pp-')), 'T.pagora');
  await ok('save_project_as', { filePath: file });
  await ok('close_project', {});
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  const row = page.locator('.welcome__item', { hasText: 'T' });
  await row.waitFor({ timeout: 10000 });
  const t0 = Date.now();
  await row.getByRole('button').first().click();
  for (let i = 0; i < 40; i++) { await page.waitForTimeout(100); const txt = (await page.locator('#root').innerText()).slice(0, 80).replace(/\n/g, ' | '); if (i % 2 === 0) console.log(Date.now() - t0, txt); if (await page.locator('.board-view__column').count()) break; }
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Editor' }).click();
  await page.locator('.editor__prose p').first().waitFor({ timeout: 10000 });
  console.log(await page.locator('.editor-status-bar').textContent());
  await page.waitForTimeout(1000);
  console.log(await page.locator('.editor-status-bar').textContent());
} finally { await stopSuite({ server, browser }); }
