// The projects home against `pagora serve`: creating, the recent list with "Unsaved" and "Missing",
// the Project Not Found dialog, and the sync-conflict dialog of a file saved elsewhere.
import assert from 'node:assert/strict';
import { mkdirSync, renameSync, statSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { folderChange, screenshot, startSuite, stopSuite, emitEvent as emit, ok as okCall } from './harness.mjs';
import { shootAll } from './shots.mjs';

let server;
let browser;
let books;

const SUBTITLE = 'Your creative workspace. Plan, write, and bring stories to life.';

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  books = join(server.dataDir, 'books');
  mkdirSync(books, { recursive: true });
});

after(() => stopSuite({ server, browser }));

const ok = (cmd, args) => okCall(server, cmd, args);
const emitEvent = (event) => emit(server, event);

const rail = (page) => page.getByRole('navigation', { name: 'Pagora navigation' });

async function home(page) {
  await page.getByText(SUBTITLE).waitFor({ timeout: 10000 });
}

/** Answers the next prompt (the browser's save and open dialogs) with `answer`, or dismisses it with null. */
function answerPrompt(page, answer, seen = []) {
  page.once('dialog', async (dialog) => {
    seen.push(dialog.defaultValue());
    if (answer === null) await dialog.dismiss();
    else await dialog.accept(answer);
  });
  return seen;
}

test('a new story is created under its trimmed name and saved where the author chose', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await home(page);
  await page.getByText('Pagora v1.0.1').waitFor();
  await page.getByRole('button', { name: /Start a new story/ }).click();
  const field = page.getByPlaceholder('Project name...');
  await field.fill('   ');
  assert.equal(await page.getByRole('button', { name: 'Create', exact: true }).isDisabled(), true);
  await field.fill('  Harbour Lights  ');
  await shootAll(page, 'home-name-form', async () => {
    await home(page);
    await page.getByRole('button', { name: /Start a new story/ }).click();
    await page.getByPlaceholder('Project name...').fill('  Harbour Lights  ');
  });
  const target = join(books, 'Harbour Lights.pagora');
  const proposed = answerPrompt(page, target);
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await rail(page).getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  // A full path in the author's documents folder (the home folder when it has none).
  assert.deepEqual(proposed, [join(server.env.HOME, 'Harbour Lights.pagora')]);
  const recent = await ok('get_recent_projects');
  assert.equal(recent[0].name, 'Harbour Lights');
  assert.equal(recent[0].pagora_file_path, target);
  assert.ok(statSync(target).size > 0);

  // A cancelled save dialog still opens the project; it is listed as "Unsaved".
  await rail(page).getByRole('button', { name: 'Projects' }).click();
  await home(page);
  await page.getByRole('button', { name: /Start a new story/ }).click();
  await page.getByPlaceholder('Project name...').fill('Draft Without File');
  answerPrompt(page, null);
  await page.getByPlaceholder('Project name...').press('Enter');
  await rail(page).getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  await rail(page).getByRole('button', { name: 'Projects' }).click();
  await home(page);
  const draftRow = page.locator('.welcome__item', { hasText: 'Draft Without File' });
  await draftRow.getByText('Unsaved').waitFor();
  await draftRow.getByText('Today').waitFor();
  assert.equal(await page.locator('.welcome__item', { hasText: 'Harbour Lights' }).getByText('Unsaved').count(), 0);

  await shootAll(page, 'home', () => home(page));
  await page.close();
});

test('a recent project whose file was moved shows "Missing" and the Project Not Found dialog', async () => {
  const target = join(books, 'Harbour Lights.pagora');
  renameSync(target, join(books, 'moved-away.pagora'));
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await home(page);
  const row = page.locator('.welcome__item', { hasText: 'Harbour Lights' });
  await row.getByText('Missing').waitFor();
  const openDialog = async () => {
    await home(page);
    await page.locator('.welcome__item', { hasText: 'Harbour Lights' }).getByRole('button').first().click();
    await page.getByRole('dialog', { name: 'Project not found', exact: true }).waitFor();
  };
  await openDialog();
  const dialog = page.getByRole('dialog', { name: 'Project not found', exact: true });
  await dialog.getByText('Project Not Found').waitFor();
  assert.equal(
    (await dialog.locator('.project-not-found__text').textContent()).trim(),
    '\u201cHarbour Lights\u201d could not be found at its original location. The file may have been moved or deleted.',
  );
  for (const label of ['Locate File', 'Open Without File', 'Cancel']) await dialog.getByRole('button', { name: label }).waitFor();
  await shootAll(page, 'project-not-found', openDialog);
  await page.getByRole('button', { name: 'Open Without File' }).click();
  await rail(page).getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  const entry = (await ok('get_recent_projects')).find((recent) => recent.name === 'Harbour Lights');
  assert.equal(entry.pagora_file_path, null);
  await rail(page).getByRole('button', { name: 'Projects' }).click();
  await home(page);

  // Removing an unsaved entry asks with the warning and deletes its working directory.
  const questions = [];
  page.once('dialog', async (question) => {
    questions.push(question.message());
    await question.accept();
  });
  await page.getByRole('button', { name: 'Remove Draft Without File' }).click();
  await page.locator('.welcome__item', { hasText: 'Draft Without File' }).waitFor({ state: 'detached' });
  assert.deepEqual(questions, [
    '"Draft Without File" has never been saved to a file. Removing it will permanently delete your work. Continue?',
  ]);
  await page.close();
});

test('a file saved elsewhere while the project is open stops File › Save with the conflict dialog', async () => {
  const file = join(books, 'Lighthouse.pagora');
  const project = await ok('create_project', { name: 'Lighthouse' });
  await ok('save_project_as', { projectId: project.project_id, filePath: file });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await rail(page).getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });

  let later = 60;
  const touchAndSave = async () => {
    await rail(page).getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
    const stamp = Date.now() / 1000 + later;
    later += 60;
    utimesSync(file, stamp, stamp);
    await emitEvent('file-save');
    await page.getByRole('alertdialog', { name: 'File Updated on Another Device' }).waitFor({ timeout: 10000 });
  };
  await touchAndSave();
  const dialog = page.getByRole('alertdialog', { name: 'File Updated on Another Device' });
  assert.equal(
    (await dialog.locator('.sync-conflict-dialog__text').textContent()).trim(),
    'This project has been saved from another device since you last opened it. You can overwrite with your local changes, or reload the newer version (your unsaved changes will be lost).',
  );
  const buttons = await dialog.getByRole('button').allTextContents();
  assert.deepEqual(buttons, ['Reload Newer Version', 'Overwrite with Mine']);
  // Nothing was written over the newer file.
  const newerStamp = statSync(file).mtimeMs;
  await page.keyboard.press('Escape');
  assert.equal(await dialog.isVisible(), true);
  assert.equal(statSync(file).mtimeMs, newerStamp);
  await screenshot(page, 'sync-conflict-1280x800');
  await shootAll(page, 'sync-conflict', touchAndSave);

  await dialog.getByRole('button', { name: 'Overwrite with Mine' }).click();
  await dialog.waitFor({ state: 'detached' });
  await folderChange(books, () => statSync(file).mtimeMs !== newerStamp, 'the overwriting save');
  assert.notEqual(statSync(file).mtimeMs, newerStamp);
  assert.equal(await ok('check_sync_conflict', { projectId: project.project_id }), false);

  // A save that writes confirms the file it wrote.
  const written = statSync(file).mtimeMs;
  await emitEvent('file-save');
  await page.getByRole('status').filter({ hasText: `Saved to ${file}` }).waitFor({ timeout: 10000 });
  await folderChange(books, () => statSync(file).mtimeMs !== written, 'the confirmed save');
  await page.close();
});

test('"Locate File" opens the moved file and the entry follows it', async () => {
  const first = join(books, 'Saltmarsh.pagora');
  const moved = join(books, 'Saltmarsh moved.pagora');
  // The window would reopen a project left open by the test before.
  for (const recent of await ok('get_recent_projects')) {
    if (recent.was_open_on_quit) await ok('close_project', { projectId: recent.project_id });
  }
  const project = await ok('create_project', { name: 'Saltmarsh' });
  await ok('save_project_as', { projectId: project.project_id, filePath: first });
  await ok('close_project', { projectId: project.project_id });
  renameSync(first, moved);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await home(page);
  const row = page.locator('.welcome__item', { hasText: 'Saltmarsh' });
  await row.getByText('Missing').waitFor();
  await row.getByRole('button').first().click();
  answerPrompt(page, moved);
  await page.getByRole('dialog', { name: 'Project not found', exact: true }).getByRole('button', { name: 'Locate File' }).click();
  await rail(page).getByRole('button', { name: 'Workspace' }).waitFor({ timeout: 10000 });
  const entry = (await ok('get_recent_projects')).find((recent) => recent.project_id === project.project_id);
  assert.equal(entry.pagora_file_path, moved);
  assert.deepEqual(await ok('get_missing_project_ids'), []);
  await page.close();
});
