// The export dialog against `pagora serve`: the menu event opens it on the project's last choices, the
// preview shows typeset pages, settings mark the preset modified and Reset restores it; exports in every
// format are written where the save dialog answered (the Word file checked by LibreOffice), the choices are
// remembered, and failures show in the dialog; screenshots. The Word file is read by LibreOffice, python-docx,
// Pandoc and the program's own import; every preset's PDF is read by pdffonts and pdfinfo.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { answered, pagoraBin, startSuite, stopSuite, emitEvent, ok as okCall } from './harness.mjs';
import { shootAll } from './shots.mjs';

let server;
let browser;
let projectId;
let book;
let outDir;

const BOOK = 'The Salt Road';
const AUTHOR = 'Ada Quill';
const PROSE = 'Mara counted the gulls before the boats came in.';
// python-docx, in the virtual environment of scripts/setup.d/41-docx-reader.
const DOCX_PYTHON = join(import.meta.dirname, '..', '..', '.cache', 'docx-venv', 'bin', 'python');

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });
const bySort = (a, b) => a.sort_order - b.sort_order;

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  outDir = mkdtempSync(join(tmpdir(), 'pagora-export-out-'));
  projectId = (await okCall(server, 'create_project', { name: 'Tidewater' })).project_id;
  let data = await ok('get_workspace_data');
  book = data.books[0];
  await ok('update_book', { id: book.id, name: BOOK, status: book.status, synopsis: '', concept: '', blurb: '' });
  const first = data.chapters.filter((c) => c.book_id === book.id && c.chapter_type === 'regular').sort(bySort)[0];
  await ok('update_chapter', { id: first.id, name: 'Harbour', summary: '' });
  const second = (await ok('add_chapter', { bookId: book.id, name: 'Storm' })).chapter;
  data = await ok('get_workspace_data');
  const sceneOf = (chapter) => data.scenes.filter((s) => s.chapter_id === chapter.id).sort(bySort)[0];
  await ok('write_manuscript', { manuscriptPath: sceneOf(first).manuscript_path, content: `<p>${PROSE}</p><p>The tide turned.</p>` });
  await ok('write_manuscript', { manuscriptPath: sceneOf(second).manuscript_path, content: '<p>Rain came sideways off the sea.</p>' });
});

after(async () => {
  await stopSuite({ server, browser });
  rmSync(outDir, { recursive: true, force: true });
});

const dialog = (page) => page.getByRole('dialog', { name: 'Export' });
const presetPicker = (page) => dialog(page).getByLabel('Preset');

async function projectOpen(page) {
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Editor' }).waitFor({ timeout: 60000 });
}

/** Runs one command through `pagora call` on the server's data folder (no connection to go stale). */
function pagoraCall(cmd, args = {}) {
  const out = execFileSync(pagoraBin, ['call', cmd, JSON.stringify({ projectId, ...args })], { env: server.env, encoding: 'utf8' });
  return JSON.parse(out);
}

/** Opens the dialog as the native menu does and waits for the first preview page. */
async function openDialog(page, { preview = true } = {}) {
  await projectOpen(page);
  await emitEvent(server, 'export-dialog');
  await dialog(page).waitFor();
  if (preview) await dialog(page).getByRole('img', { name: 'Page 1' }).waitFor({ timeout: 60000 });
}

/** Answers the next save dialog (a prompt in a browser) with `path`; records the proposal. */
function answerSave(page, path, seen = []) {
  page.once('dialog', async (prompt) => {
    seen.push(prompt.defaultValue());
    await prompt.accept(path);
  });
  return seen;
}

/** Exports in `format` to `path`; unless it is to fail, waits until the choices are stored (after the write). */
async function exportTo(page, format, path, { fails = false } = {}) {
  const tab = { pdf: 'PDF', epub: 'EPUB', word: 'Word (.docx)', markdown: 'Markdown (.md)' }[format];
  await dialog(page).getByRole('tab', { name: tab }).click();
  const seen = answerSave(page, path);
  const stored = fails ? null : answered(page, 'save_export_last_selection');
  await dialog(page).getByRole('button', { name: `Export ${tab}` }).click();
  if (stored) await stored;
  return seen;
}

test('the menu event opens the dialog on the first preset with a typeset preview; a change shows Modified and Reset', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await openDialog(page);
  const shown = dialog(page);
  assert.equal(await presetPicker(page).inputValue(), 'print-book-trade');
  assert.equal(await shown.getByRole('tab', { name: 'PDF' }).getAttribute('aria-selected'), 'true');
  await shown.getByText('Standard trade paperback — A5 page, serif font, traditional layout').waitFor();
  assert.equal(await shown.getByText('Modified', { exact: true }).count(), 0);
  assert.equal(await shown.getByRole('button', { name: 'Reset' }).count(), 0);

  const size = shown.getByLabel('Font Size');
  await size.fill('13');
  await size.blur();
  await shown.getByText('Modified', { exact: true }).waitFor();
  await shown.getByRole('button', { name: 'Reset' }).click();
  await shown.getByText('Modified', { exact: true }).waitFor({ state: 'detached' });
  assert.equal(await size.inputValue(), '11');

  // A cleared field keeps its value when left, so no 0 reaches the preview.
  await size.fill('');
  await size.blur();
  assert.equal(await size.inputValue(), '11');
  assert.equal(await shown.getByText('Modified', { exact: true }).count(), 0);

  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });
  await page.close();
});

test('a format chosen while the book still loads is the one the dialog keeps and exports', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await projectOpen(page);
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route('**/ipc/invoke', async (route) => {
    if (route.request().postDataJSON()?.cmd !== 'export_book_content') return route.continue();
    await held;
    return route.continue();
  });
  await emitEvent(server, 'export-dialog');
  const markdownTab = dialog(page).getByRole('tab', { name: 'Markdown (.md)' });
  await markdownTab.click();
  release();
  await dialog(page).getByRole('img', { name: 'Page 1' }).waitFor({ timeout: 60000 });
  assert.equal(await markdownTab.getAttribute('aria-selected'), 'true');
  await dialog(page).getByRole('button', { name: 'Export Markdown (.md)' }).waitFor();
  await page.unroute('**/ipc/invoke');
  await page.close();
});

test('screenshots of each format, the opened sections and an error line', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  const withFormat = (tab) => async () => {
    await openDialog(page);
    await dialog(page).getByRole('tab', { name: tab }).click();
  };
  await shootAll(page, 'export-pdf', withFormat('PDF'));
  await shootAll(page, 'export-epub', withFormat('EPUB'));
  await shootAll(page, 'export-word', withFormat('Word (.docx)'));
  await shootAll(page, 'export-markdown', withFormat('Markdown (.md)'));
  await shootAll(page, 'export-sections-open', async () => {
    await withFormat('EPUB')();
    for (const name of ['Chapters', 'Scene Breaks', 'Title Page', 'Cover Image']) {
      await dialog(page).getByRole('button', { name, exact: true }).click();
    }
    await dialog(page).getByText('No cover image set.').scrollIntoViewIfNeeded();
  });
  await shootAll(page, 'export-error', async () => {
    await page.route('**/ipc/invoke', (route) => {
      if (route.request().postDataJSON()?.cmd !== 'generate_pdf') return route.continue();
      return route.fulfill({ json: { ok: false, value: { type: 'invalid', message: 'Invalid project: Typst compilation failed: disk full' } } });
    });
    await openDialog(page);
    answerSave(page, join(outDir, 'never.pdf'));
    await dialog(page).getByRole('button', { name: 'Export PDF' }).click();
    await dialog(page).getByText('Export failed: Invalid project: Typst compilation failed: disk full').waitFor();
    await page.unroute('**/ipc/invoke');
  });
  await page.close();
});

test('a Word export with Amazon KDP (Print) is a document LibreOffice, python-docx, Pandoc and our import read; the choices are remembered', async () => {
  await ok('set_project_author', { authorName: AUTHOR });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await openDialog(page);
  await presetPicker(page).selectOption('amazon-kdp');
  const target = join(outDir, 'word', 'Salt Road.docx');
  const seen = await exportTo(page, 'word', target);
  assert.equal(seen[0].endsWith(`${BOOK}.docx`), true, seen[0]);
  assert.equal(await dialog(page).locator('.export-dialog__error').count(), 0);
  assert.equal(readFileSync(target).subarray(0, 2).toString(), 'PK');

  execFileSync('soffice', ['--headless', '--norestore', `-env:UserInstallation=file://${join(outDir, 'lo-profile')}`,
    '--convert-to', 'pdf', '--outdir', join(outDir, 'word'), target], { stdio: 'ignore', timeout: 180000 });
  const text = execFileSync('pdftotext', ['-layout', join(outDir, 'word', 'Salt Road.pdf'), '-'], { encoding: 'utf8' });
  for (const expected of [BOOK, 'Harbour', 'Storm', PROSE, 'Rain came sideways off the sea.']) {
    assert.ok(text.replace(/\s+/g, ' ').includes(expected), `${expected} missing from:\n${text}`);
  }

  // The structure other programs see: Word's heading styles and the core properties (python-docx), headings
  // in Pandoc's Markdown, and every chapter again in the program's own import.
  const read = JSON.parse(execFileSync(DOCX_PYTHON, ['-c', [
    'import docx, json, sys',
    'd = docx.Document(sys.argv[1])',
    'print(json.dumps({"headings": [[p.style.name, p.text] for p in d.paragraphs if p.style.name.startswith("Heading")],',
    '                  "title": d.core_properties.title, "author": d.core_properties.author}))',
  ].join('\n'), target], { encoding: 'utf8' }));
  assert.deepEqual(read, { headings: [['Heading 1', BOOK], ['Heading 2', 'Harbour'], ['Heading 2', 'Storm']], title: BOOK, author: AUTHOR });
  const markdown = execFileSync('pandoc', ['-f', 'docx', '-t', 'gfm', target], { encoding: 'utf8' });
  const headings = markdown.split('\n').filter((line) => line.startsWith('#'));
  assert.deepEqual(headings.map((line) => line.replace(/\*\*/g, '')), [`# ${BOOK}`, '## Harbour', '## Storm'], markdown);
  const parsed = pagoraCall('parse_manuscript', { filePath: target });
  assert.equal(parsed.title, BOOK);
  assert.deepEqual(parsed.chapters.map((chapter) => chapter.title), ['Harbour', 'Storm']);
  assert.ok(parsed.chapters[1].content.includes('Rain came sideways off the sea.'), JSON.stringify(parsed.chapters[1]));

  const overrides = pagoraCall('get_export_overrides');
  assert.deepEqual(overrides.map(([preset, format]) => [preset, format]), [['amazon-kdp', 'word']]);
  assert.deepEqual(pagoraCall('get_export_last_selection'), ['amazon-kdp', 'word']);
  const log = readFileSync(join(server.dataDir, 'logs', 'pagora.log'), 'utf8');
  assert.ok(log.includes(`[app_lib::commands_export][INFO] Wrote export file to ${target}`), log.slice(-2000));
  await dialog(page).getByRole('button', { name: 'Cancel' }).click();
  await dialog(page).waitFor({ state: 'detached' });
  await openDialog(page, { preview: false });
  assert.equal(await presetPicker(page).inputValue(), 'amazon-kdp');
  assert.equal(await dialog(page).getByRole('tab', { name: 'Word (.docx)' }).getAttribute('aria-selected'), 'true');
  await page.close();
});

test('Markdown, PDF and EPUB exports write their files; a failing EPUB shows its message and the dialog stays', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await openDialog(page);
  const markdown = join(outDir, 'book.md');
  await exportTo(page, 'markdown', markdown);
  assert.ok(readFileSync(markdown, 'utf8').startsWith(`# ${BOOK}\n`));
  const pdf = join(outDir, 'book.pdf');
  await exportTo(page, 'pdf', pdf);
  assert.equal(readFileSync(pdf).subarray(0, 4).toString(), '%PDF');
  // The dialog stays, and says which file it wrote.
  await dialog(page).getByRole('status').filter({ hasText: `Exported to ${pdf}` }).waitFor();
  const epub = join(outDir, 'book.epub');
  await exportTo(page, 'epub', epub);
  assert.equal(await dialog(page).locator('.export-dialog__error').count(), 0);
  assert.equal(readFileSync(epub).subarray(0, 2).toString(), 'PK');

  await page.route('**/ipc/invoke', (route) => {
    if (route.request().postDataJSON()?.cmd !== 'generate_epub') return route.continue();
    return route.fulfill({ json: { ok: false, value: { type: 'invalid', message: 'Invalid project: EPUB content failed: bad page' } } });
  });
  const refused = join(outDir, 'refused.epub');
  await exportTo(page, 'epub', refused, { fails: true });
  await dialog(page).getByText('Export failed: Invalid project: EPUB content failed: bad page').waitFor();
  assert.equal(existsSync(refused), false);
  await dialog(page).getByRole('button', { name: 'Export EPUB' }).waitFor();
  await page.unroute('**/ipc/invoke');
  await page.close();
});

test('every preset sets strong text in a bold face, and the PDF names the book and its author', async () => {
  const data = await ok('get_workspace_data');
  const first = data.chapters.filter((c) => c.book_id === book.id && c.chapter_type === 'regular').sort(bySort)[0];
  const scene = data.scenes.filter((s) => s.chapter_id === first.id).sort(bySort)[0];
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: `<p>${PROSE} <strong>Bold words</strong> and <em>slanted ones</em>.</p>` });
  await ok('set_project_author', { authorName: AUTHOR });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await openDialog(page);
  const presets = await presetPicker(page).locator('option').evaluateAll((options) => options.map((option) => option.value));
  assert.equal(presets.length, 8);
  for (const preset of presets) {
    await presetPicker(page).selectOption(preset);
    const pdf = join(outDir, `bold-${preset}.pdf`);
    await exportTo(page, 'pdf', pdf);
    const fonts = execFileSync('pdffonts', [pdf], { encoding: 'utf8' });
    for (const face of ['EBGaramond-Regular', 'EBGaramond-Bold', 'EBGaramond-Italic']) {
      assert.ok(fonts.includes(face), `${preset}: ${face} not in\n${fonts}`);
    }
    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    assert.match(info, new RegExp(`^Title: +${BOOK}$`, 'm'), `${preset}:\n${info}`);
    assert.match(info, new RegExp(`^Author: +${AUTHOR}$`, 'm'), `${preset}:\n${info}`);
  }
  await page.close();
});

test('characters no font has are named with their chapter after the preview and after a PDF', async () => {
  const data = await ok('get_workspace_data');
  const first = data.chapters.filter((c) => c.book_id === book.id && c.chapter_type === 'regular').sort(bySort)[0];
  const scene = data.scenes.filter((s) => s.chapter_id === first.id).sort(bySort)[0];
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: `<p>${PROSE} A sign: \u{E001}.</p>` });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await openDialog(page);
  const warning = `No font has these characters, which print as empty boxes: U+E001 '\u{E001}' in “Harbour”`;
  await dialog(page).getByRole('status').filter({ hasText: warning }).waitFor();
  const pdf = join(outDir, 'boxes.pdf');
  await exportTo(page, 'pdf', pdf);
  await dialog(page).getByRole('status').filter({ hasText: `Exported to ${pdf}` }).waitFor();
  await dialog(page).getByRole('status').filter({ hasText: warning }).waitFor();
  await page.close();
});

test('a project without books says so', async () => {
  // The commands keep a project's last book, so the rows go straight from the database.
  const database = join(server.dataDir, 'projects', projectId, 'database.sqlite');
  execFileSync('python3', ['-c', 'import sqlite3, sys\nwith sqlite3.connect(sys.argv[1]) as db:\n'
    + '    db.executescript("DELETE FROM scenes; DELETE FROM chapters; DELETE FROM books;")', database]);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  await openDialog(page, { preview: false });
  await dialog(page).getByText('No book found to export. Create a book first.').waitFor();
  await page.close();
});
