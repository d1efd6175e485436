// The Workspace against `pagora serve` with a project made by `pagora call`: dragging on the board, the search,
// the lock question, merging, a refused synopsis save, Book Notes and the Editor's context panel; screenshots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { call, pagoraBin, startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { settled, shootAll } from './shots.mjs';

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
  pagoraCall('update_scene', { projectId, ...sceneUpdate(r1, { synopsis: 'Home, at last, Mara sleeps.' }) });
  pagoraCall('write_manuscript', { projectId, manuscriptPath: r1.manuscript_path, content: '<p>Mara sleeps until noon.</p>' });
  pagoraCall('write_manuscript', { projectId, manuscriptPath: s1.manuscript_path, content: '<p>Waves broke over the bow.</p>' });
  const note = pagoraCall('add_reader_note', { projectId, sceneId: h1.id, noteType: 'continuity', color: 'green', content: 'Which quay is this?', anchorText: 'quay', anchorOffset: 4, anchorLength: 4 });
  pagoraCall('write_manuscript', { projectId, manuscriptPath: h1.manuscript_path, content: `<p>The <span data-note-id="${note.id}">quay</span> smelled of tar.</p>` });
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

/** Drags with the pointer in small steps so the board's 5-pixel threshold and its drop targets see it. */
/** Drags `from` onto `to`, released at `height` (a fraction) of the target: a card's lower half places below it. */
async function drag(page, from, to, height = 0.5) {
  await from.scrollIntoViewIfNeeded();
  const a = await from.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + 12);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 8, a.y + 20, { steps: 4 });
  await page.locator('.scene-card--overlay').waitFor();
  const b = await to.boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height * height, { steps: 12 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height * height + 2, { steps: 2 });
  await page.mouse.up();
  await page.locator('.scene-card--overlay').waitFor({ state: 'detached' });
}

const card = (page, text) => page.locator('.scene-card', { hasText: text });
const column = (page, name) => page.locator('.board-view__column', { has: page.locator('.board-view__column-name', { hasText: name }) });

test('screenshots of the board, the outline and the sidebar tabs', async () => {
  const page = await newPage();
  await openWorkspace(page);
  await shootAll(page, 'workspace-board', async () => {
    await openWorkspace(page);
    await card(page, 'Nets are mended').waitFor();
  });
  await shootAll(page, 'workspace-scene-tab', async () => {
    await openWorkspace(page);
    await card(page, 'Nets are mended').locator('.scene-card__header').click();
    await page.locator('.sidebar__title', { hasText: 'Scene' }).waitFor();
  });
  await shootAll(page, 'workspace-outline', async () => {
    await openWorkspace(page);
    await page.getByRole('button', { name: 'Outline' }).click();
    await page.locator('.overview-view__tile').first().waitFor();
  });
  await page.getByRole('button', { name: 'Board' }).click();
  await page.close();
});

test('dragging reorders a chapter, moves a scene to another column, and leaves the only scene of a chapter alone, saying why', async () => {
  const page = await newPage();
  await openWorkspace(page);
  await page.getByRole('button', { name: 'Hide timeline panel' }).click();
  const before = await layout();
  const [harbour, storm, ret] = before.regular;
  // Within Harbour: the first card onto the third.
  await drag(page, card(page, 'Nets are mended'), card(page, 'Bells ring'));
  await until('Harbour reordered', async () => {
    const { scenesOf } = await layout();
    return scenesOf(harbour).map((s) => s.synopsis).join('|') === 'A stranger asks about the lighthouse.|Bells ring for the missing boat.|Nets are mended on the quay.';
  });
  // The only scene of Return stays where it is. Harbour at the board's left edge, so that Return is in view too.
  await column(page, 'Harbour').evaluate((element) => element.scrollIntoView({ inline: 'start', block: 'nearest' }));
  await settled(page);
  await drag(page, card(page, 'Home, at last'), column(page, 'Harbour').locator('.board-view__drop-zone'));
  await page.locator('.board-view__refusal', { hasText: 'Cannot move the last scene out of a chapter' }).waitFor();
  await settled(page);
  assert.deepEqual((await layout()).scenesOf(ret).map((s) => s.synopsis), ['Home, at last, Mara sleeps.']);
  assert.equal(await column(page, 'Return').locator('.scene-card').count(), 1);
  // From Harbour to the end of Storm.
  await drag(page, card(page, 'A stranger asks'), column(page, 'Storm').locator('.board-view__drop-zone'));
  await until('the scene moved to Storm', async () => {
    const { scenesOf } = await layout();
    return scenesOf(storm).map((s) => s.synopsis).join('|') === 'Waves over the bow.|The mast splits.|A stranger asks about the lighthouse.';
  });
  await column(page, 'Storm').locator('.scene-card', { hasText: 'A stranger asks' }).waitFor();
  assert.equal((await layout()).scenesOf(harbour).length, 2);
  // And back, onto the upper half of Harbour's first card.
  await drag(page, column(page, 'Storm').locator('.scene-card', { hasText: 'A stranger asks' }), card(page, 'Bells ring'), 0.25);
  await until('the scene came back to Harbour first', async () => {
    const { scenesOf } = await layout();
    return scenesOf(harbour)[0].synopsis === 'A stranger asks about the lighthouse.';
  });
  await page.getByRole('button', { name: 'Show timeline panel' }).click();
  await page.close();
});

test('"mara" finds a chapter summary, a point of view and prose; a scene matching twice is listed once', async () => {
  const page = await newPage();
  await openWorkspace(page);
  await page.keyboard.press('Control+f');
  const field = page.getByPlaceholder('Search scenes, chapters, manuscripts…');
  await field.fill('mara');
  const results = page.locator('.workspace-search__result');
  await page.locator('.workspace-search__result', { hasText: 'Manuscript' }).waitFor();
  const texts = await results.allTextContents();
  assert.ok(texts.some((t) => t.startsWith('C2') && t.includes('summary') && t.includes('The storm catches Mara at sea.')), texts.join('\n'));
  assert.ok(texts.some((t) => t.includes('characters') && t.includes('A stranger asks')), texts.join('\n'));
  assert.ok(texts.some((t) => t.includes('Manuscript') && t.includes('Nobody spoke of mara that night.') && t.includes('Storm')), texts.join('\n'));
  assert.equal(texts.filter((t) => t.includes('Home, at last')).length, 1);
  assert.equal(await page.locator('.workspace-search__highlight').first().textContent(), 'Mara');
  assert.match(await page.locator('.workspace-search__count').textContent(), /^\d+ results$/);
  await shootAll(page, 'workspace-search', async () => {
    await openWorkspace(page);
    await page.keyboard.press('Control+f');
    await page.getByPlaceholder('Search scenes, chapters, manuscripts…').fill('mara');
    await page.locator('.workspace-search__result', { hasText: 'Manuscript' }).waitFor();
  });
  await page.getByPlaceholder('Search scenes, chapters, manuscripts…').fill('zzqx');
  await page.locator('.workspace-search__count', { hasText: 'No results for "zzqx"' }).waitFor();
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Search workspace' }).waitFor();
  await page.close();
});

test('choosing Final asks "Lock this book?"', async () => {
  const page = await newPage();
  await openWorkspace(page);
  await page.locator('.board-view__tab', { hasText: 'Book 1' }).click();
  await page.locator('.board-view__tab', { hasText: 'Book 1' }).click({ button: 'right' });
  await page.keyboard.press('Escape');
  await page.locator('.sidebar__title', { hasText: 'Book 1' }).waitFor();
  await page.locator('.sidebar__field', { hasText: 'Status' }).locator('select').selectOption('revision');
  assert.equal(await page.getByRole('dialog').count(), 0);
  await page.locator('.sidebar__field', { hasText: 'Status' }).locator('select').selectOption('final');
  const dialog = page.getByRole('dialog', { name: 'Lock this book?' });
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /Setting the status to Final will lock this book\./);
  await shootAll(page, 'workspace-book-tab', async () => {
    await openWorkspace(page);
    await page.locator('.board-view__tab', { hasText: 'Book 1' }).click({ button: 'right' });
    await page.keyboard.press('Escape');
    await page.locator('.sidebar__title', { hasText: 'Book 1' }).waitFor();
  });
  await page.close();
});

test('"Lock book" and "Unlock book" store the status at once: the banner and the assistant follow', async () => {
  const page = await newPage();
  await openWorkspace(page);
  await page.locator('.board-view__tab', { hasText: 'Book 1' }).click({ button: 'right' });
  await page.keyboard.press('Escape');
  await page.locator('.sidebar__title', { hasText: 'Book 1' }).waitFor();
  const status = page.locator('.sidebar__field', { hasText: 'Status' }).locator('select');
  const stored = async () => (await ok('get_workspace_data')).books.find((b) => b.id === book.id).status;
  // Locked, a whole call is refused; unlocked, one without its title gets past the lock to the missing field.
  const assistantWrites = (locked) =>
    call(server, 'execute_tool_call', { projectId, toolName: 'create_chapter', arguments: { book_id: book.id, ...(locked ? { title: 'Refused' } : {}) }, bookId: book.id, sceneId: null });
  for (const [value, question, confirm, locked] of [
    ['final', 'Lock this book?', 'Lock book', true],
    ['draft', 'Unlock this book?', 'Unlock book', false],
  ]) {
    await status.selectOption(value);
    await page.getByRole('dialog', { name: question }).getByRole('button', { name: confirm }).click();
    await until(`the status ${value} stored`, async () => (await stored()) === value);
    await page.locator('.sidebar__banner', { hasText: 'This book is locked' }).waitFor({ state: locked ? 'visible' : 'detached' });
    const answer = await assistantWrites(locked);
    assert.equal(answer.value?.success, false, JSON.stringify(answer));
    assert.equal(/locked/i.test(answer.value.message), locked, JSON.stringify(answer));
  }
  await page.close();
});

test('a merge keeps both texts and the second scene\'s note; a merge with an unreadable file changes nothing', async () => {
  const page = await newPage();
  await openWorkspace(page);
  const { regular, scenesOf } = await layout();
  const [harbour, storm] = regular;
  const [waves, mast] = scenesOf(storm);
  const note = await ok('add_reader_note', { sceneId: mast.id, noteType: 'todo', color: 'blue', content: 'Name the ship', anchorText: 'Salt', anchorOffset: 0, anchorLength: 4 });
  await ok('write_manuscript', { manuscriptPath: mast.manuscript_path, content: `<p><span data-note-id="${note.id}">Salt</span> in every seam.</p>` });
  await card(page, 'Waves over the bow').locator('.scene-card__header').click();
  await card(page, 'The mast splits').locator('.scene-card__header').click({ modifiers: ['Shift'] });
  await card(page, 'The mast splits').locator('.scene-card__header').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Merge 2 scenes' }).click();
  await page.getByRole('dialog', { name: 'Merge 2 Scenes' }).getByRole('button', { name: 'Merge' }).click();
  await until('Storm holds one scene', async () => (await layout()).scenesOf(storm).length === 1);
  const merged = (await layout()).scenesOf(storm)[0];
  assert.equal(merged.id, waves.id);
  assert.equal(merged.synopsis, 'Waves over the bow. | The mast splits.');
  const text = await ok('read_manuscript', { manuscriptPath: merged.manuscript_path });
  const notes = await ok('get_notes_for_scene', { sceneId: merged.id });
  assert.equal(notes.length, 1);
  assert.equal(notes[0].content, 'Name the ship');
  assert.notEqual(notes[0].id, note.id);
  assert.equal(text, `<p>Waves broke over the bow.</p>\n<p><span data-note-id="${notes[0].id}">Salt</span> in every seam.</p>`);

  // A scene file that is not valid UTF-8 cannot be read: nothing changes.
  const [first, second] = scenesOf(harbour);
  const firstText = await ok('read_manuscript', { manuscriptPath: first.manuscript_path });
  writeFileSync(join(workingDirectory, second.manuscript_path), Buffer.from([0x3c, 0x70, 0x3e, 0xff, 0xfe, 0x3c]));
  await card(page, first.synopsis.slice(0, 12)).locator('.scene-card__header').click();
  await card(page, second.synopsis.slice(0, 12)).locator('.scene-card__header').click({ modifiers: ['Shift'] });
  await card(page, second.synopsis.slice(0, 12)).locator('.scene-card__header').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Merge 2 scenes' }).click();
  await page.getByRole('dialog', { name: 'Merge 2 Scenes' }).getByRole('button', { name: 'Merge' }).click();
  await page.locator('.workspace__error', { hasText: 'UTF-8' }).waitFor();
  const after = await layout();
  assert.deepEqual(after.scenesOf(harbour).map((s) => [s.id, s.synopsis]), scenesOf(harbour).map((s) => [s.id, s.synopsis]));
  assert.equal(await ok('read_manuscript', { manuscriptPath: first.manuscript_path }), firstText);
  assert.deepEqual(readFileSync(join(workingDirectory, second.manuscript_path)), Buffer.from([0x3c, 0x70, 0x3e, 0xff, 0xfe, 0x3c]));
  await ok('write_manuscript', { manuscriptPath: second.manuscript_path, content: '<p>Bells.</p>' });
  await page.close();
});

test('a synopsis typed on a card while its save is refused stays, and is stored once saving works', async () => {
  const page = await newPage();
  await openWorkspace(page);
  const { regular, scenesOf } = await layout();
  const [target] = scenesOf(regular[2]);
  const setStatus = (status) => ok('update_book', { id: book.id, name: book.name, status, synopsis: '', concept: '', blurb: '' });
  await setStatus('final');
  await card(page, 'Home, at last').locator('.scene-card__synopsis').click();
  const field = page.getByRole('textbox', { name: 'Synopsis' });
  await field.fill('Home, and the lamps are lit.');
  const failure = page.locator('.inline-text__error');
  await failure.waitFor({ timeout: 15000 });
  assert.match(await failure.textContent(), /^Not saved: .*locked/i);
  assert.equal(await field.inputValue(), 'Home, and the lamps are lit.');
  assert.equal((await layout()).scenesOf(regular[2])[0].synopsis, target.synopsis);
  await setStatus('draft');
  await page.locator('.block-grid-zoom__value').click();
  await until('the synopsis stored', async () => (await layout()).scenesOf(regular[2])[0].synopsis === 'Home, and the lamps are lit.');
  await card(page, 'Home, and the lamps are lit.').waitFor();
  await page.locator('.inline-text__error').waitFor({ state: 'detached' });
  await page.close();
});

test('a book note is created, pinned and saved, and survives a reload', async () => {
  const page = await newPage();
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  const openNotes = async () => {
    await rail.getByRole('button', { name: 'Notes' }).waitFor({ timeout: 10000 });
    await rail.getByRole('button', { name: 'Notes' }).click();
    await page.locator('.entity-page').waitFor();
  };
  await openNotes();
  await page.locator('.entity-page__empty', { hasText: 'Book notes are your scratchpad' }).waitFor();
  await page.getByRole('button', { name: '+ New Note' }).click();
  const title = page.getByPlaceholder('Note title');
  await title.waitFor();
  assert.equal(await title.evaluate((el) => el === document.activeElement), true);
  await title.fill('Lighthouse keeper');
  await page.getByPlaceholder('e.g. brainstorm, plot, character-idea').fill('plot, character-idea');
  await page.getByPlaceholder('Rough ideas, brainstorming, questions, research notes...').fill('Who lit the lamp the night of the storm?');
  await page.getByRole('button', { name: 'Pin note' }).click();
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByRole('button', { name: 'Save', exact: true }).waitFor({ state: 'detached' });
  const notes = await ok('get_all_book_notes');
  assert.deepEqual(notes.map((n) => [n.title, n.tags, n.content, n.pinned]), [['Lighthouse keeper', 'plot, character-idea', 'Who lit the lamp the night of the storm?', true]]);
  await page.reload();
  await openNotes();
  await page.getByPlaceholder('Note title').waitFor();
  assert.equal(await page.getByPlaceholder('Note title').inputValue(), 'Lighthouse keeper');
  await page.locator('.entity-page__entry', { hasText: 'Lighthouse keeper' }).locator('.category-badge', { hasText: 'pinned' }).waitFor();
  await shootAll(page, 'booknotes', async () => {
    await openNotes();
    await page.getByPlaceholder('Note title').waitFor();
  });
  await page.close();
});

test('the context panel shows the scene\'s point of view and its notes', async () => {
  const page = await newPage();
  await openWorkspace(page);
  const openPanel = async () => {
    await openWorkspace(page);
    await card(page, 'Nets are mended').locator('.scene-card__header').dblclick();
    await page.locator('.editor__prose p', { hasText: 'smelled of tar' }).waitFor({ timeout: 10000 });
    await page.locator('.editor__prose p', { hasText: 'smelled of tar' }).click();
    if (await page.getByRole('button', { name: 'Open Context Panel' }).count()) await page.getByRole('button', { name: 'Open Context Panel' }).click();
    await page.locator('.scene-ctx').waitFor();
    await page.locator('.scene-ctx__note-card', { hasText: 'Which quay is this?' }).waitFor();
    await page.locator('.scene-ctx__panel-header', { hasText: 'Chapter' }).click();
    await page.locator('.scene-ctx__note-card').scrollIntoViewIfNeeded();
  };
  await openPanel();
  const pov = page.locator('.scene-ctx__group', { hasText: 'POV Character' });
  assert.equal(await pov.locator('.scene-ctx__pov').textContent(), 'Oskar Lund');
  assert.match(await page.locator('.scene-ctx__note-card').textContent(), /Continuity"quay"Which quay is this\?/);
  await shootAll(page, 'editor-context-panel', openPanel);
  await page.close();
});

test('screenshots of an outline preview', async () => {
  const page = await newPage();
  const showPreview = async () => {
    await openWorkspace(page);
    const { regular, scenesOf } = await layout();
    const chapters = regular.map((chapter, index) => ({
      id: chapter.id,
      name: chapter.name,
      chapter_type: 'regular',
      summary: chapter.summary,
      change: index === 1 ? 'updated' : 'unchanged',
      scenes: scenesOf(chapter).map((scene, at) => ({
        id: scene.id,
        synopsis: index === 0 && at === 0 ? 'A stranger asks about the lighthouse keeper.' : scene.synopsis,
        old_synopsis: index === 0 && at === 0 ? scene.synopsis : null,
        word_count: scene.word_count,
        change: index === 0 && at === 0 ? 'updated' : 'unchanged',
        moved_from: null,
      })),
    }));
    chapters.push({ id: '', name: 'Aftermath', chapter_type: 'regular', summary: 'The town counts its boats.', change: 'added', scenes: [{ id: '', synopsis: 'Bells again, softer.', old_synopsis: null, word_count: 0, change: 'added', moved_from: null }] });
    await page.evaluate(async (preview) => {
      // The page's own store, found among the modules it has loaded.
      for (const entry of performance.getEntriesByType('resource')) {
        if (!entry.name.endsWith('.js')) continue;
        const module = await import(entry.name);
        for (const value of Object.values(module)) {
          const state = typeof value?.getState === 'function' ? value.getState() : null;
          if (state && typeof state.setOutlinePreview === 'function') {
            state.setOutlinePreview(preview);
            return;
          }
        }
      }
      throw new Error('no workspace store');
    }, { book_id: book.id, operations: [], chapters });
    await page.locator('.outline-preview-bar').waitFor();
  };
  await showPreview();
  assert.match(await page.locator('.outline-preview-bar').textContent(), /1 chapter added, 1 chapter updated, 1 scene added, 1 scene updated/);
  await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Editor' }).click();
  await page.getByText('Accept or dismiss the outline preview first').waitFor();
  await shootAll(page, 'workspace-preview', showPreview);
  await page.locator('.outline-preview-bar').getByRole('button', { name: 'Dismiss' }).click();
  await page.locator('.outline-preview-bar').waitFor({ state: 'detached' });
  await page.close();
});
