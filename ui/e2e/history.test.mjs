// Snapshots and the Version History page against `pagora serve`: a named snapshot, the scene's history,
// the preview, the comparison with the current text, and restoring the old text.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { call, screenshot, startSuite, stopSuite, emitEvent as emit, ok as okCall } from './harness.mjs';
import { shootAll } from './shots.mjs';

let server;
let browser;

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
});

after(() => stopSuite({ server, browser }));

const ok = (cmd, args) => okCall(server, cmd, args);
const emitEvent = (event) => emit(server, event);

const OLD = '<p>The tide came in slowly.</p><p>Gulls waited on the pier.</p>';
const NEW = '<p>The tide came in fast.</p><p>Gulls waited on the pier.</p>';

test('a snapshot, a later change, the history with its diff, and restoring the old text', async (t) => {
  const project = await ok('create_project', { name: 'Tidewater' });
  const projectId = project.project_id;
  const workspace = await ok('get_workspace_data', { projectId });
  const chapter = workspace.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
  const scene = workspace.scenes.find((s) => s.chapter_id === chapter.id);
  const path = scene.manuscript_path;
  const written = await call(server, 'write_manuscript', { projectId, manuscriptPath: path, content: OLD });
  if (!written.ok && /not found/.test(String(written.value))) {
    t.skip('this build has no scene manuscript commands yet');
    return;
  }
  assert.equal(written.ok, true, JSON.stringify(written));

  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await page.goto(server.address);
  await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });

  const snapshotDialog = page.getByRole('dialog', { name: 'Create Snapshot' });
  const openSnapshotDialog = async () => {
    await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
    await emitEvent('file-create-snapshot');
    await snapshotDialog.waitFor({ timeout: 10000 });
  };
  await openSnapshotDialog();
  await snapshotDialog.getByText('Save a named snapshot of your current manuscript. You can restore it later from Version History.').waitFor();
  await shootAll(page, 'create-snapshot', openSnapshotDialog);
  await page.getByPlaceholder('e.g. Before rewriting chapter 3').fill('  Before the storm  ');
  await snapshotDialog.getByRole('button', { name: 'Create Snapshot' }).click();
  await page.getByRole('status').filter({ hasText: 'Snapshot created' }).waitFor({ timeout: 10000 });
  await screenshot(page, 'snapshot-toast-1280x800');

  await ok('write_manuscript', { projectId, manuscriptPath: path, content: NEW });

  const openHistory = async () => {
    await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
    await emitEvent('file-version-history');
    // The page opens on the book's first scene, in its front matter; the written scene is in Chapter 1.
    await page.getByRole('combobox', { name: 'Chapter' }).waitFor({ timeout: 10000 });
    await page.getByRole('combobox', { name: 'Chapter' }).selectOption({ label: 'Chapter 1' });
    // After the restore, the entries that name the snapshot come first.
    await page.getByRole('button', { name: /Before the storm/ }).last().waitFor({ timeout: 10000 });
  };
  await openHistory();
  const messages = await page.locator('.history__entry-message').allTextContents();
  assert.deepEqual(messages, ['Before the storm', 'Initial project']);
  assert.equal(await page.locator('.history__entry--manual').count(), 1);
  await page.getByText('Select a snapshot from the timeline to preview it.').waitFor();
  await page.getByText(/^History size: \d/).waitFor();
  await shootAll(page, 'history', openHistory);

  const openCompare = async () => {
    await openHistory();
    await page.getByRole('button', { name: /Before the storm/ }).click();
    await page.locator('.history__prose', { hasText: 'The tide came in slowly.' }).waitFor();
    await page.getByRole('tab', { name: 'Compare with current' }).click();
    await page.locator('.history__diff-text').waitFor();
  };
  await openCompare();
  assert.deepEqual(await page.locator('.history__diff-text .history__diff-removed').allTextContents(), ['slowly.']);
  assert.deepEqual(await page.locator('.history__diff-text .history__diff-added').allTextContents(), ['fast.']);
  await shootAll(page, 'history-compare', openCompare);

  // The new project's first commit holds the scene's empty file.
  await page.getByRole('button', { name: /Initial project/ }).click();
  await page.getByRole('tab', { name: 'Preview' }).waitFor();
  assert.equal((await page.locator('.history__prose').textContent()).trim(), '');

  await page.getByRole('button', { name: /Before the storm/ }).click();
  await page.locator('.history__prose', { hasText: 'The tide came in slowly.' }).waitFor();
  const openRestore = async () => {
    await openHistory();
    await page.getByRole('button', { name: /Before the storm/ }).click();
    await page.getByRole('button', { name: 'Restore this version' }).click();
    await page.getByRole('dialog', { name: 'Restore snapshot' }).waitFor();
  };
  await page.getByRole('button', { name: 'Restore this version' }).click();
  const restoreDialog = page.getByRole('dialog', { name: 'Restore snapshot' });
  await restoreDialog.getByText('Restore this version?').waitFor();
  assert.match(
    await restoreDialog.locator('.history__restore-text').textContent(),
    /^This will replace the current content of Scene 1 with the snapshot from (Just now|\dm ago)\. A snapshot of the current version will be saved automatically before restoring\.$/,
  );
  await shootAll(page, 'history-restore', openRestore);
  await restoreDialog.getByRole('button', { name: 'Restore', exact: true }).click();
  await restoreDialog.waitFor({ state: 'detached', timeout: 10000 });
  assert.equal(await rail.getByRole('button', { name: 'Editor' }).getAttribute('aria-current'), 'page');

  assert.equal(await ok('read_manuscript', { projectId, manuscriptPath: path }), OLD);
  const history = await ok('get_scene_history', { projectId, scenePath: path, maxCount: 100 });
  assert.match(history[0].message, /^Restored from snapshot [0-9a-f]{7}$/);
  const replaced = history.find((entry) => entry.message.startsWith('Auto-snapshot: before restoring'));
  assert.ok(replaced, JSON.stringify(history));
  assert.equal(await ok('get_file_at_commit', { projectId, filePath: path, oid: replaced.oid }), NEW);

  await openHistory();
  await page.locator('.history__entry').first().getByText('↩').waitFor({ timeout: 10000 });
  await page.close();
});

test('a snapshot named with spaces only is called "Manual snapshot"', async (t) => {
  const { project_id: projectId } = await ok('create_project', { name: 'Second Tide' });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  const workspace = await ok('get_workspace_data', { projectId });
  const scene = workspace.scenes[0];
  // A change, so that the snapshot makes a commit.
  const disk = await call(server, 'write_manuscript', { projectId, manuscriptPath: scene.manuscript_path, content: '<p>Changed.</p>' });
  if (!disk.ok && /not found/.test(String(disk.value))) {
    t.skip('this build has no scene manuscript commands yet');
    await page.close();
    return;
  }
  assert.equal(disk.ok, true, JSON.stringify(disk));
  await emitEvent('file-create-snapshot');
  await page.getByPlaceholder('e.g. Before rewriting chapter 3').fill('    ');
  await page.getByPlaceholder('e.g. Before rewriting chapter 3').press('Enter');
  await page.getByRole('status').filter({ hasText: 'Snapshot created' }).waitFor({ timeout: 10000 });
  const history = await ok('get_scene_history', { projectId, scenePath: scene.manuscript_path, maxCount: 1 });
  assert.equal(history[0].message, 'Manual snapshot');
  await page.close();
});

test("a named snapshot is in the history of a scene it did not change, and a restore is labelled by its name", async () => {
  const { project_id: projectId } = await ok('create_project', { name: 'Harbour Lights' });
  const workspace = await ok('get_workspace_data', { projectId });
  const chapter = workspace.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
  const scene = workspace.scenes.find((s) => s.chapter_id === chapter.id);
  const other = workspace.scenes.find((s) => s.id !== scene.id);
  await ok('write_manuscript', { projectId, manuscriptPath: scene.manuscript_path, content: OLD });
  await ok('commit_all_changes', { projectId, message: 'Auto-snapshot' });
  // The named snapshot changes only the other scene.
  await ok('write_manuscript', { projectId, manuscriptPath: other.manuscript_path, content: '<p>A map of the harbour.</p>' });

  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await page.goto(server.address);
  await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  await emitEvent('file-create-snapshot');
  await page.getByPlaceholder('e.g. Before rewriting chapter 3').fill('Harbour map drawn');
  await page.getByPlaceholder('e.g. Before rewriting chapter 3').press('Enter');
  await page.getByRole('status').filter({ hasText: 'Snapshot created' }).waitFor({ timeout: 10000 });
  await ok('write_manuscript', { projectId, manuscriptPath: scene.manuscript_path, content: NEW });

  const entries = page.locator('.history__entry-message');
  const openHistory = async (first) => {
    await rail.getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
    await emitEvent('file-version-history');
    await page.getByRole('combobox', { name: 'Chapter' }).waitFor({ timeout: 10000 });
    await page.getByRole('combobox', { name: 'Chapter' }).selectOption({ label: 'Chapter 1' });
    await entries.first().filter({ hasText: first }).waitFor({ timeout: 10000 });
  };
  await openHistory('Harbour map drawn');
  assert.deepEqual(await entries.allTextContents(), ['Harbour map drawn', 'Auto-snapshot', 'Initial project']);
  // The scene as it was when the snapshot was named.
  await page.getByRole('button', { name: /Harbour map drawn/ }).click();
  await page.locator('.history__prose', { hasText: 'The tide came in slowly.' }).waitFor();
  await page.getByRole('button', { name: 'Restore this version' }).click();
  const restoreDialog = page.getByRole('dialog', { name: 'Restore snapshot' });
  await restoreDialog.getByRole('button', { name: 'Restore', exact: true }).click();
  await restoreDialog.waitFor({ state: 'detached', timeout: 10000 });
  assert.equal(await ok('read_manuscript', { projectId, manuscriptPath: scene.manuscript_path }), OLD);

  const restored = 'Restored from “Harbour map drawn”';
  await openHistory(restored);
  assert.deepEqual(await entries.allTextContents(), [
    restored,
    'Auto-snapshot: before restoring “Harbour map drawn”',
    'Harbour map drawn',
    'Auto-snapshot',
    'Initial project',
  ]);
  await shootAll(page, 'history-named', () => openHistory(restored));
  await page.close();
});
