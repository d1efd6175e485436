// A crash while the author keeps typing costs seconds: typing without a pause at 8 keys a second for 12 s,
// then kill -9 of `pagora serve`; after a restart every word typed until 5 s before the kill is in the
// scene file and in the Editor.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, ok, startServe } from './harness.mjs';

const TRIALS = Number(process.env.PAGORA_CRASH_TRIALS ?? 3);
const KEY_MS = 125;
const TYPING_MS = 12000;
const TYPED = Array.from({ length: 40 }, (_, n) => `wave${n}`).join(' ');

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

/** A server whose settings skip the first-run guides. */
async function serve(dataDir) {
  const server = await startServe({}, dataDir ? { dataDir } : {});
  if (!dataDir) {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, setup_completed: true, walkthrough_completed: true, provider_type: 'none' } });
  }
  return server;
}

async function openEditor(page, projectName) {
  const editor = page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Editor', exact: true });
  const recent = page.locator('.welcome__row-name', { hasText: projectName });
  // After a restart the page may open on the projects home; the project is then opened from its list.
  await editor.or(recent).first().waitFor({ timeout: 60000 });
  if (!(await editor.isVisible())) await recent.click();
  await editor.click();
  await page.locator('.editor__prose p').first().waitFor({ timeout: 60000 });
}

/** The words of `typed` that were whole by then. */
const wholeWords = (typed) => typed.slice(0, typed.lastIndexOf(' ') + 1).trim();

for (let trial = 1; trial <= TRIALS; trial += 1) {
  test(`trial ${trial}: kill -9 while typing keeps every word typed until 5 s before the kill`, async () => {
    const server = await serve();
    const project = await ok(server, 'create_project', { name: 'Saltmarsh' });
    const projectId = project.project_id;
    const data = await ok(server, 'get_workspace_data', { projectId });
    const chapter = data.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
    const scene = data.scenes.filter((s) => s.chapter_id === chapter.id).sort((a, b) => a.sort_order - b.sort_order)[0];
    await ok(server, 'write_manuscript', { projectId, manuscriptPath: scene.manuscript_path, content: '<p>The harbour slept.</p>' });

    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    // Each key's time is taken once the page has it, so a slow machine only makes the check milder.
    const typedAt = [];
    let killedAt = 0;
    // A trial that fails before its kill still ends its server, so the run goes on.
    const exited = new Promise((resolve) => server.child.once('exit', resolve));
    try {
      await page.goto(server.address);
      await openEditor(page, 'Saltmarsh');
      await page.locator('.editor__prose p', { hasText: 'The harbour slept.' }).click();
      await page.keyboard.press('End');
      await page.keyboard.type(' ');
      const start = Date.now();
      for (let index = 0; Date.now() - start < TYPING_MS; index += 1) {
        await page.keyboard.type(TYPED[index % TYPED.length]);
        typedAt.push(Date.now());
        const wait = start + (index + 1) * KEY_MS - Date.now();
        if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
      }
      killedAt = Date.now();
    } finally {
      server.child.kill('SIGKILL');
      await exited;
      await page.close();
    }

    const due = wholeWords(TYPED.slice(0, typedAt.filter((at) => at <= killedAt - 5000).length));
    assert.ok(due.split(' ').length >= 5, `only "${due}" typed by 5 s before the kill`);
    const file = readFileSync(join(project.working_directory, scene.manuscript_path), 'utf8');
    assert.ok(file.includes(`The harbour slept. ${due}`), `the file ${file} lacks "${due}"`);

    const again = await serve(server.dataDir);
    try {
      const shown = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      await shown.goto(again.address);
      await openEditor(shown, 'Saltmarsh');
      await shown.locator('.editor__prose p', { hasText: `The harbour slept. ${due}` }).waitFor({ timeout: 60000 });
      await shown.close();
    } finally {
      await again.stop();
    }
  });
}
