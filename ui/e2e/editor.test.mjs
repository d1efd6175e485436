// The Editor and the Reader against `pagora serve`: per-scene saving, a save refused by a lock, a split that
// carries a note along and keeps the word count, a scene file that cannot be read, the lock banner, inert
// markup, and a note made in the Reader; with screenshots.
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { shootAll } from './shots.mjs';

let server;
let browser;
let projectId;
let workingDirectory;
let book;
let chapter;

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  const project = await okCall(server, 'create_project', { name: 'Tidewater' });
  projectId = project.project_id;
  workingDirectory = project.working_directory;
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

async function chapterScenes() {
  const data = await ok('get_workspace_data');
  book = data.books[0];
  chapter = data.chapters.filter((c) => c.book_id === book.id && c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
  return data.scenes.filter((s) => s.chapter_id === chapter.id).sort((a, b) => a.sort_order - b.sort_order);
}

const read = (scene) => ok('read_manuscript', { manuscriptPath: scene.manuscript_path });
const write = (scene, content) => ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content });
const setStatus = (status) => ok('update_book', { id: book.id, name: book.name, status, synopsis: '', concept: '', blurb: '' });

/** Three scenes in Chapter 1, each file written in a form the Editor itself would not write. */
async function threeScenes(contents) {
  let scenes = await chapterScenes();
  while (scenes.length < 3) {
    await ok('insert_scene_at', { chapterId: chapter.id, position: scenes.length });
    scenes = await chapterScenes();
  }
  for (let index = 0; index < 3; index += 1) await write(scenes[index], contents[index]);
  return scenes;
}

async function openEditor(page) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Editor' }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Editor' }).click();
  await page.locator('.editor__prose').waitFor({ timeout: 10000 });
}

async function openReader(page) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Reader' }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Reader' }).click();
  await page.locator('.reader-scene').waitFor({ timeout: 10000 });
}

/** Turns the Reader's pages until the scene holding `text` is shown. */
async function readerShows(page, text) {
  const paragraph = page.locator('.reader-scene p', { hasText: text });
  for (let turns = 0; turns < 10 && (await paragraph.count()) === 0; turns += 1) {
    await page.getByRole('button', { name: 'Next ›' }).click();
  }
  await paragraph.waitFor();
}

async function newPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  return page;
}

/** Puts the cursor at the end (or start) of the paragraph holding `text`. */
async function cursorIn(page, text, where = 'End') {
  await page.locator('.editor__prose p', { hasText: text }).first().click();
  await page.keyboard.press(where);
}

test('after Append Scene, by key and by menu, the next words land in the new scene', async () => {
  const first = (await threeScenes(['<p>Harbour at dawn.</p>', '<p>The pier.</p>', '<p>Rain.</p>']))[0];
  const page = await newPage();
  await openEditor(page);
  await cursorIn(page, 'Harbour at dawn.');
  const appendBy = {
    key: () => page.keyboard.press('Control+Shift+Enter'),
    menu: async () => {
      await page.getByRole('button', { name: 'Scene actions' }).click();
      await page.getByRole('menuitem', { name: /^Append Scene/ }).click();
    },
  };
  for (const [how, append] of Object.entries(appendBy)) {
    const before = await chapterScenes();
    await append();
    await page.locator('.editor-break__label', { hasText: `Scene ${before.length + 1}` }).waitFor();
    const added = await until('the new scene row', async () => {
      const now = await chapterScenes();
      return now.length === before.length + 1 ? now[now.length - 1] : null;
    });
    await page.waitForFunction(() => document.activeElement?.classList.contains('ProseMirror'));
    await page.keyboard.type(`Written after ${how}.`);
    await until(`the words typed after Append Scene by ${how} saved`, async () => (await read(added)) === `<p>Written after ${how}.</p>`);
  }
  assert.equal(await read(first), '<p>Harbour at dawn.</p>');
  await page.close();
  // The chapter goes back to three scenes for the tests after this one.
  for (const scene of (await chapterScenes()).slice(3)) await ok('delete_scene', { id: scene.id, chapterId: chapter.id });
});

test('typing in scene 2 reaches its file while scenes 1 and 3 are left alone', async () => {
  const scenes = await threeScenes(['<P>Harbour at dawn.</P>', '<p>The pier was empty.</p>', '<P>Rain came later.</P>']);
  const times = scenes.map((scene) => statSync(join(workingDirectory, scene.manuscript_path)).mtimeMs);
  const page = await newPage();
  await openEditor(page);
  await page.locator('.editor-break__label', { hasText: 'Scene 3' }).waitFor();
  await cursorIn(page, 'The pier was empty.');
  await page.keyboard.type(' Gulls waited.');
  await page.locator('.editor__status-dirty').waitFor();
  await until('scene 2 saved', async () => (await read(scenes[1])) === '<p>The pier was empty. Gulls waited.</p>');
  await page.locator('.editor__status-clean', { hasText: 'Saved' }).waitFor();
  assert.equal(await read(scenes[0]), '<P>Harbour at dawn.</P>');
  assert.equal(await read(scenes[2]), '<P>Rain came later.</P>');
  assert.equal(statSync(join(workingDirectory, scenes[0].manuscript_path)).mtimeMs, times[0]);
  assert.equal(statSync(join(workingDirectory, scenes[2].manuscript_path)).mtimeMs, times[2]);
  const status = (await chapterScenes())[1].status;
  assert.ok(['draft', 'modified'].includes(status), status);
  await page.reload();
  await openEditor(page);
  await page.locator('.editor__prose p', { hasText: 'The pier was empty. Gulls waited.' }).waitFor();
  // Leaving the page at once saves first.
  await cursorIn(page, 'Rain came later.');
  await page.keyboard.type(' Then fog.');
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Reader' }).click();
  await page.locator('.reader-scene').waitFor();
  assert.equal(await read(scenes[2]), '<p>Rain came later. Then fog.</p>');
  await page.close();
});

test('the caret stays in view: typing with it in view leaves the page still; a new line scrolled away from or past the bottom brings it back', async () => {
  const lines = Array.from({ length: 300 }, (_, index) => `<p>Line ${index} of the tide.</p>`).join('');
  await threeScenes(['<p>Harbour at dawn.</p>', lines, '<p>Rain.</p>']);
  const page = await newPage();
  await openEditor(page);
  await page.locator('.editor-break__label', { hasText: 'Scene 3' }).waitFor();
  const surface = page.locator('.editor__surface');
  const scrollTop = () => surface.evaluate((element) => element.scrollTop);
  const caretInView = () => {
    const box = document.querySelector('.editor__surface').getBoundingClientRect();
    // A caret in an empty paragraph has no rectangle of its own: the paragraph's stands for it.
    const { focusNode } = getSelection();
    let caret = getSelection().getRangeAt(0).getBoundingClientRect();
    if (caret.height === 0) caret = (focusNode instanceof Element ? focusNode : focusNode.parentElement).getBoundingClientRect();
    return caret.height > 0 && caret.top >= box.top && caret.bottom <= box.bottom;
  };
  const frames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await cursorIn(page, 'Line 150 of the tide.');
  const still = await scrollTop();
  await page.keyboard.type(' Gulls.');
  await page.locator('.editor__prose p', { hasText: 'Line 150 of the tide. Gulls.' }).waitFor();
  await frames();
  assert.equal(await scrollTop(), still);
  assert.ok(await page.evaluate(caretInView));
  // The editor's own keys (not the browser's typing, which shows its caret itself): scrolled away from the
  // caret, a new line brings it back, and new lines past the bottom of the view keep it on screen.
  await surface.evaluate((element) => (element.scrollTop = 0));
  await page.keyboard.press('Enter');
  await page.waitForFunction(caretInView);
  assert.ok((await scrollTop()) > 0);
  for (let index = 0; index < 40; index += 1) await page.keyboard.press('Enter');
  await page.waitForFunction(caretInView);
  await page.close();
});

test('typed into the first scene as soon as the Editor shows it and saved at once, every later scene keeps its text', async () => {
  // Later scenes long enough that the chapter goes into the editor in several slices after the first scene.
  const long = (word) => Array.from({ length: 1500 }, (_, index) => `<p>${word} ${index} came in over the pier while the gulls waited.</p>`).join('');
  const scenes = await threeScenes(['<p>Harbour at dawn.</p>', long('Tide'), long('Fog')]);
  const page = await newPage();
  await openEditor(page);
  await cursorIn(page, 'Harbour at dawn.');
  await page.keyboard.type(' Gulls.');
  await page.keyboard.press('Control+s');
  await until('scene 1 saved', async () => (await read(scenes[0])) === '<p>Harbour at dawn. Gulls.</p>');
  await page.locator('.editor__status-clean', { hasText: 'Saved' }).waitFor();
  await page.locator('.editor-break__label', { hasText: 'Scene 3' }).waitFor();
  // One more key, saved by the rhythm three seconds later: the deleted-scene check, due after half a second, ran.
  await page.keyboard.type(' Rain.');
  await until('scene 1 saved again', async () => (await read(scenes[0])) === '<p>Harbour at dawn. Gulls. Rain.</p>');
  assert.deepEqual(
    [await read(scenes[1]), await read(scenes[2]), (await chapterScenes()).map((scene) => scene.id)],
    [long('Tide'), long('Fog'), scenes.map((scene) => scene.id)],
  );
  await page.close();
});

test('a save refused by a lock set behind the page keeps the text and stores it on Retry once unlocked', async () => {
  const scenes = await threeScenes(['<p>One.</p>', '<p>Two.</p>', '<p>Three.</p>']);
  const page = await newPage();
  await openEditor(page);
  await page.locator('.editor__prose p', { hasText: 'Three.' }).waitFor();
  await setStatus('final');
  await cursorIn(page, 'Three.');
  await page.keyboard.type(' Kept.');
  const failure = page.locator('.editor__status-failed');
  await failure.waitFor({ timeout: 15000 });
  assert.match(await failure.textContent(), /^Not saved: .+Retry$/);
  await page.locator('.editor__prose p', { hasText: 'Three. Kept.' }).waitFor();
  assert.equal(await read(scenes[2]), '<p>Three.</p>');
  await setStatus('draft');
  await failure.getByRole('button', { name: 'Retry' }).click();
  await until('scene 3 saved', async () => (await read(scenes[2])) === '<p>Three. Kept.</p>');
  await page.locator('.editor__status-clean').waitFor();
  await page.close();
});

test('Ctrl+Alt+Enter mid-scene makes the next scene hold the rest, the note anchored there moving along', async () => {
  const scenes = await threeScenes(['<p>One.</p>', '<p>Two.</p>', '<p>Three.</p>']);
  const note = await ok('add_reader_note', {
    sceneId: scenes[1].id,
    noteType: 'continuity',
    color: 'blue',
    content: 'Lit or not?',
    anchorText: 'beacon',
    anchorOffset: 20,
    anchorLength: 6,
  });
  await write(scenes[1], `<p>Before the split.</p><p>After it the <span data-note-id="${note.id}" data-note-color="blue">beacon</span> burned.</p>`);
  const page = await newPage();
  await openEditor(page);
  await cursorIn(page, 'After it the', 'Home');
  await page.locator('.editor__breadcrumb .breadcrumb-trigger', { hasText: 'Scene 2' }).waitFor();
  await page.keyboard.press('Control+Alt+Enter');
  const after = await until('a fourth scene', async () => {
    const now = await chapterScenes();
    return now.length === 4 ? now : null;
  });
  assert.equal(after[1].id, scenes[1].id);
  await until('the source shortened', async () => (await read(scenes[1])) === '<p>Before the split.</p>');
  const moved = await ok('get_notes_for_scene', { sceneId: after[2].id });
  assert.equal(moved.length, 1);
  assert.equal(moved[0].content, 'Lit or not?');
  assert.equal(await read(after[2]), `<p>After it the <span data-note-id="${moved[0].id}" data-note-color="blue">beacon</span> burned.</p>`);
  assert.deepEqual(await ok('get_notes_for_scene', { sceneId: scenes[1].id }), []);
  await page.locator('.editor-break__label', { hasText: 'Scene 4' }).waitFor();
  await ok('delete_scene', { id: after[2].id, chapterId: chapter.id });
  await page.close();
});

test('the status bar counts the active scene: its stored count at open, its text once edited, also right after Split at Cursor', async () => {
  await threeScenes(['<p>One two three.</p>', '<p>Four five.</p>', '<p>Six seven eight nine twelve.</p>']);
  const page = await newPage();
  await openEditor(page);
  const words = page.locator('.editor-status-bar__words');
  const shows = (count) => words.filter({ hasText: new RegExp(`^${count} words · $`) }).waitFor();
  await shows(3);
  await cursorIn(page, 'Four five.');
  await shows(2);
  await page.keyboard.type(' ten eleven');
  await shows(4);
  await page.locator('.editor__status-clean').waitFor({ timeout: 15000 });
  await cursorIn(page, 'Six seven', 'Home');
  await shows(5);
  for (let step = 0; step < 'Six seven'.length; step += 1) await page.keyboard.press('ArrowRight');
  await page.getByRole('button', { name: 'Scene actions' }).click();
  await page.getByRole('menuitem', { name: /^Split at Cursor/ }).click();
  await page.locator('.editor__prose p', { hasText: /^\s*eight nine twelve\.$/ }).waitFor();
  await cursorIn(page, 'eight nine twelve.');
  await shows(3);
  await cursorIn(page, 'Six seven');
  await shows(2);
  await cursorIn(page, 'Four five.');
  await shows(4);
  await page.close();
});

test('a scene file that cannot be read shows as an error block while the rest of the chapter opens and saves', async () => {
  const scenes = await threeScenes(['<p>Readable one.</p>', '<p>Soon unreadable.</p>', '<p>Readable three.</p>']);
  const broken = join(workingDirectory, scenes[1].manuscript_path);
  const bytes = Buffer.from([0x3c, 0x70, 0x3e, 0xff, 0xfe, 0x3c, 0x2f, 0x70, 0x3e]);
  writeFileSync(broken, bytes);
  const page = await newPage();
  const open = async () => {
    await openEditor(page);
    await page.locator('.editor-unreadable').waitFor();
  };
  await open();
  assert.equal(await page.getByText('Something went wrong loading the editor.').count(), 0);
  assert.equal(await page.locator('.editor-unreadable__title').textContent(), `This scene's file could not be read: ${scenes[1].manuscript_path}`);
  assert.match(await page.locator('.editor-unreadable__text').textContent(), /^IO error: /);
  await cursorIn(page, 'Readable three.');
  await page.keyboard.type(' Saved.');
  await until('scene 3 saved', async () => (await read(scenes[2])) === '<p>Readable three. Saved.</p>');
  await page.locator('.editor__status-clean').waitFor();
  assert.deepEqual(readFileSync(broken), bytes);
  await shootAll(page, 'editor-unreadable-scene', open);
  await page.close();
});

test('the find bar and focus mode', async () => {
  await threeScenes(['<p>The tide and the theme.</p>', '<p>Two.</p>', '<p>Three.</p>']);
  const page = await newPage();
  const openFind = async () => {
    await openEditor(page);
    await page.locator('.editor__prose p', { hasText: 'The tide' }).waitFor();
    await page.getByRole('button', { name: 'Find & Replace (Ctrl+F)' }).click();
    await page.getByPlaceholder('Find...').fill('the');
    await page.locator('.find-replace__count', { hasText: '1 / 3' }).waitFor();
  };
  await openFind();
  assert.equal(await page.locator('.search-result').count(), 3);
  await page.getByPlaceholder('Find...').fill('absent');
  await page.locator('.find-replace__count', { hasText: '0 / 0' }).waitFor();
  await shootAll(page, 'editor-find', openFind);
  const openFocus = async () => {
    await openEditor(page);
    await cursorIn(page, 'Two.');
    await page.getByRole('button', { name: 'Focus mode (Ctrl+\\)' }).click();
    await page.locator('.editor--focus .focus-active').first().waitFor();
  };
  await openFocus();
  await shootAll(page, 'editor-focus', openFocus);
  await page.close();
});

test('the chords the toolbar names do what it says; Save As keeps its chord; Ctrl+Shift+F is the Workspace search', async () => {
  const scenes = await threeScenes(['<p>One.</p>', '<p>Two and more.</p>', '<p>Three.</p>']);
  const sceneCount = (await chapterScenes()).length;
  const page = await newPage();
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  await openEditor(page);
  const titles = await page.locator('.editor-toolbar [title]').evaluateAll((buttons) => buttons.map((button) => button.title));
  assert.deepEqual(titles.filter((title) => /Cmd|⌘/.test(title)), []);
  const focus = titles.find((title) => title.startsWith('Focus mode ('));
  assert.equal(focus, 'Focus mode (Ctrl+\\)');
  await cursorIn(page, 'Two and');
  await page.keyboard.press('Control+Backslash');
  await page.locator('.editor--focus').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.editor--focus').waitFor({ state: 'detached' });
  await cursorIn(page, 'Two and', 'Home');
  await page.keyboard.press('Control+Shift+S');
  await until('the Save As question', async () => dialogs.includes('Save as (full path):'));
  await cursorIn(page, 'Two and', 'Home');
  await page.keyboard.type('Still ');
  await until('the typing saved', async () => (await read(scenes[1])) === '<p>Still Two and more.</p>');
  assert.equal((await chapterScenes()).length, sceneCount);
  await page.keyboard.press('Control+Shift+F');
  await page.locator('.workspace-search input').first().waitFor();
  assert.equal(await page.locator('.editor__prose').count(), 0);
  await shootAll(page, 'editor-scene-menu', async () => {
    await openEditor(page);
    await page.getByRole('button', { name: 'Scene actions' }).click();
    await page.getByRole('menuitem', { name: 'Split at Cursor (Ctrl+Alt+Enter)' }).waitFor();
  });
  await page.close();
});

test('a locked book shows the banner, cannot be typed in and writes nothing', async () => {
  const scenes = await threeScenes(['<p>Locked one.</p>', '<p>Two.</p>', '<p>Three.</p>']);
  await setStatus('final');
  const page = await newPage();
  try {
    const open = async () => {
      await openEditor(page);
      await page.getByText('This book is locked (final). Change the status in the sidebar to edit.').waitFor();
    };
    await open();
    assert.equal(await page.locator('.editor__prose').getAttribute('contenteditable'), 'false');
    await page.locator('.editor__prose p', { hasText: 'Locked one.' }).click();
    await page.keyboard.type('xyz');
    assert.equal(await page.locator('.editor__status-dirty').count(), 0);
    assert.equal(await page.locator('.editor__prose p', { hasText: 'Locked one.xyz' }).count(), 0);
    assert.equal(await read(scenes[0]), '<p>Locked one.</p>');
    await shootAll(page, 'editor-locked', open);
  } finally {
    await setStatus('draft');
    await page.close();
  }
});

test('markup with scripts and event handlers runs nothing in the Editor or the Reader', async () => {
  await threeScenes([
    '<p>Safe text.</p><img src="missing.png" onerror="window.__ran = 1"><script>window.__ran = 2</script><p onclick="window.__ran = 3">Click</p>',
    '<p>Two.</p>',
    '<p>Three.</p>',
  ]);
  const page = await newPage();
  await openEditor(page);
  await page.locator('.editor__prose p', { hasText: 'Safe text.' }).waitFor();
  await page.locator('.editor__prose p', { hasText: 'Click' }).click();
  const inert = async () =>
    page.evaluate(() => ({ ran: window.__ran ?? null, handlers: document.querySelectorAll('[onerror], [onclick], #root script').length }));
  assert.deepEqual(await inert(), { ran: null, handlers: 0 });
  await openReader(page);
  await readerShows(page, 'Safe text.');
  await page.locator('.reader-scene p', { hasText: 'Click' }).click();
  assert.deepEqual(await inert(), { ran: null, handlers: 0 });
  await page.close();
});

test('in the Reader a selection, a right-click and a colour make a note anchored in the file', async () => {
  const scenes = await threeScenes(['<p>The harbour light blinked twice.</p>', '<p>Two.</p>', '<p>Three.</p>']);
  const page = await newPage();
  const showScene = async () => {
    await openReader(page);
    await readerShows(page, 'The harbour');
  };
  await showScene();
  const rightClickOn = async (word) => {
    const point = await page.evaluate((text) => {
      const walker = document.createTreeWalker(document.querySelector('.reader-scene'), NodeFilter.SHOW_TEXT);
      let node = walker.nextNode();
      while (node && !node.data.includes(text)) node = walker.nextNode();
      const at = node.data.indexOf(text);
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + text.length);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      const rect = range.getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    }, word);
    await page.mouse.click(point.x, point.y, { button: 'right' });
    await page.locator('.reader-ctx-menu').waitFor();
  };
  await rightClickOn('light');
  await page.getByText('Highlight & Note').waitFor();
  await page.getByRole('menuitem', { name: 'Add green note' }).click();
  const editorDialog = page.getByRole('dialog', { name: 'Note' });
  await editorDialog.waitFor();
  const notes = await until('the note', async () => {
    const list = await ok('get_notes_for_scene', { sceneId: scenes[0].id });
    return list.length === 1 ? list : null;
  });
  assert.equal(notes[0].anchor_text, 'light');
  assert.equal(notes[0].color, 'green');
  assert.equal(await read(scenes[0]), `<p>The harbour <span data-note-id="${notes[0].id}" data-note-color="green">light</span> blinked twice.</p>`);
  await page.locator('mark.reader-highlight', { hasText: 'light' }).waitFor();
  await editorDialog.getByPlaceholder('Add a note...').fill('Which lighthouse?');
  await editorDialog.getByRole('button', { name: 'Save' }).click();
  await page.locator('.reader-margin-note', { hasText: 'Which lighthouse?' }).waitFor();

  await shootAll(page, 'reader-panels', async () => {
    await showScene();
    await page.getByRole('button', { name: 'Table of contents' }).click();
    await page.getByRole('button', { name: 'Display settings' }).click();
    await page.locator('.reader-margin-note').waitFor();
  });
  await shootAll(page, 'reader-note-menu', async () => {
    await showScene();
    await rightClickOn('twice');
  });
  await shootAll(page, 'reader-note-editor', async () => {
    await showScene();
    await page.locator('mark.reader-highlight', { hasText: 'light' }).click();
    await page.getByRole('dialog', { name: 'Note' }).waitFor();
  });
  await page.close();
});

test('in the Reader the arrows and the page keys turn the scenes, with modifiers too, and Escape closes the contents', async () => {
  await threeScenes(['<p>Key one.</p>', '<p>Key two.</p>', '<p>Key three.</p>']);
  const page = await newPage();
  await openReader(page);
  const shown = (text) => page.locator('.reader-scene p', { hasText: text }).waitFor();
  for (let turns = 0; turns < 10; turns += 1) await page.keyboard.press('PageUp');
  await readerShows(page, 'Key one.');
  for (const [key, text] of [['PageDown', 'Key two.'], ['Shift+ArrowRight', 'Key three.'], ['ArrowLeft', 'Key two.'], ['PageUp', 'Key one.']]) {
    await page.keyboard.press(key);
    await shown(text);
  }
  await page.getByRole('button', { name: 'Table of contents' }).click();
  const contents = page.getByRole('navigation', { name: 'Contents' });
  await contents.waitFor();
  await page.keyboard.press('Escape');
  await contents.waitFor({ state: 'detached' });
  await page.close();
});
