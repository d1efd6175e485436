// The "New from AI Chat" page against `pagora serve` and a scripted model server: the provider check, the
// opening turn, the tags, inert model text, the confirmation panel, creating the project, and closing
// mid-turn; with screenshots.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { answered, call, ok, screenshotDir, startSuite, stopSuite } from './harness.mjs';
import { startScriptedModel } from './brainstormModel.mjs';
import { shootAll } from './shots.mjs';

let server;
let browser;
let model;
let missing = '';

const OPENING = 'I would love to help you plan your book! What kind of story are you thinking about?';
const OUTLINE = {
  suggested_title: 'Crumbs and Clues',
  chapter_count: 3,
  summary: 'A baker in a **seaside village** solves the murder of the harbour master.',
  characters: [
    { name: 'Alice Thorne', role: 'protagonist', description: 'A baker with a sharp eye' },
    { name: 'Bob Crane', role: 'antagonist', description: 'The charming harbour clerk' },
  ],
  chapters: [
    { name: 'Flour and Fog', summary: '- Alice finds the body' },
    { name: 'The Ledger', summary: '- A missing page' },
    { name: 'High Tide', summary: '- The truth comes in' },
  ],
  locations: [{ name: 'The Bakery', location_type: 'building' }],
  relationships: [{ character_a: 'alice thorne', character_b: 'Bob Crane', type: 'rival', label: 'Wary neighbours' }],
  timeline_events: [
    { name: 'The Murder', description: 'The harbour master dies.', date: 'Day 1' },
    { name: 'The Reveal', description: 'Bob is unmasked.' },
  ],
};

/** The scripted model: what it answers depends on the last message of each request. */
function respond(body) {
  const last = body.messages.at(-1);
  if (last.role === 'tool') return { content: last.content.startsWith('Ready to create') ? 'This is going to be a great story — take a look!' : 'Lovely! Who else lives in the village?' };
  const text = last.content;
  if (text.startsWith('[The user just opened')) return { content: OPENING };
  if (text.includes('cozy mystery'))
    return {
      content: '',
      tool_calls: [['update_book_concept', { genre: 'Cozy Mystery', premise: 'A baker solves a murder', setting_location: 'A seaside village', characters: [{ name: 'Alice Thorne', role: 'protagonist' }, { name: 'Bob Crane', role: 'antagonist' }] }]],
    };
  if (text.includes('show me')) return { content: 'Here <img src=x onerror="window.__pwned=1"> is [a link](javascript:window.__pwned=2) and [a page](https://example.com/) — more?' };
  if (text.includes('fail')) return { status: 500, error: 'scripted failure' };
  if (text.includes('build it')) return { content: '', tool_calls: [['ready_to_create', OUTLINE]] };
  if (text.includes('hold')) return { hold: true, content: 'HELD REPLY FROM THE DISCARDED TURN?' };
  return { content: 'Tell me more?' };
}

before(async () => {
  model = await startScriptedModel();
  model.state.respond = respond;
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  const probe = await call(server, 'brainstorm_cancel');
  if (!probe.ok) missing = 'this build has no brainstorm commands yet';
});

after(async () => {
  await stopSuite({ server, browser });
  await model?.stop();
});

async function connect() {
  const settings = await ok(server, 'get_settings');
  await ok(server, 'update_settings', {
    settings: { ...settings, provider_type: 'ollama', ollama_base_url: model.url, generation_model: 'scripted:latest', summarise_model: 'scripted:latest', router_model: 'scripted:latest' },
  });
}

async function newPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (error) => console.error('page error:', error));
  await page.goto(server.address);
  return page;
}

/** Opens the overlay from the home and waits for the opening reply. */
async function openOverlay(page) {
  await page.getByRole('button', { name: /Build a story with AI/ }).click();
  const overlay = page.getByRole('dialog', { name: 'New from AI Chat' });
  await overlay.getByText(OPENING).waitFor();
  return overlay;
}

async function say(overlay, text) {
  const box = overlay.getByPlaceholder('Tell me about your book idea...');
  await box.waitFor();
  await box.fill(text);
  await box.press('Enter');
}

test('provider "none" asks to connect first, and yes opens Settings', async (t) => {
  if (missing) return t.skip(missing);
  const page = await newPage();
  const asked = new Promise((resolve) =>
    page.once('dialog', async (dialog) => {
      resolve(dialog.message());
      await dialog.accept();
    }),
  );
  await page.getByRole('button', { name: /Build a story with AI/ }).click();
  assert.equal(await asked, 'You need to connect an AI provider before using AI Chat. Would you like to open Settings?');
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  assert.equal(await page.getByRole('dialog', { name: 'New from AI Chat' }).count(), 0);
  await page.close();
});

test('a conversation: the opening turn, tags, inert model text, the error line and the panel', async (t) => {
  if (missing) return t.skip(missing);
  await connect();
  const page = await newPage();
  const first = model.requests.length;
  const overlay = await openOverlay(page);
  const opening = model.requests[first];
  assert.deepEqual(
    opening.messages.slice(1).map((m) => m.role),
    ['user'],
  );
  assert.match(opening.messages[1].content, /^\[The user just opened the new book brainstorm\. They haven't said anything yet\./);
  assert.match(opening.messages[0].content, /No information gathered yet\./);

  await say(overlay, 'I want a cozy mystery in a seaside village');
  await overlay.getByText('Lovely! Who else lives in the village?').waitFor();
  const tag = (label) => overlay.locator('.brainstorm__tag', { has: page.locator('.brainstorm__tag-label', { hasText: label }) });
  assert.equal(await tag('Genre').locator('.brainstorm__tag-detail').textContent(), 'Cozy Mystery');
  assert.equal(await tag('Characters').locator('.brainstorm__tag-detail').textContent(), '2');
  // The next turn carries the concept gathered so far.
  await say(overlay, 'show me something');
  await overlay.getByText('a page').waitFor();
  assert.match(model.requests.at(-1).messages[0].content, /Current book concept gathered so far:\n\{\n {2}"characters"/);
  assert.equal(await overlay.locator('img').count(), 0);
  assert.equal(await overlay.locator('[onerror]').count(), 0);
  assert.equal(await overlay.locator('a[href^="javascript"]').count(), 0);
  await overlay.getByText('a link').click();
  assert.equal(await overlay.locator('a', { hasText: 'a page' }).getAttribute('href'), 'https://example.com/');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  await say(overlay, 'now fail please');
  await overlay.getByRole('alert').waitFor();
  await say(overlay, 'build it');
  const name = overlay.getByPlaceholder('Project name...');
  await name.waitFor();
  assert.equal(await name.inputValue(), 'Crumbs and Clues');
  assert.equal(await overlay.locator('.brainstorm__summary strong').textContent(), 'seaside village');
  await page.close();
});

test('Create saves the project where the dialog answered, with the outline in its database', async (t) => {
  if (missing) return t.skip(missing);
  await connect();
  const page = await newPage();
  const overlay = await openOverlay(page);
  await say(overlay, 'a cozy mystery please');
  await overlay.getByText('Lovely! Who else lives in the village?').waitFor();
  await say(overlay, 'build it');
  await overlay.getByPlaceholder('Project name...').waitFor();
  const path = join(mkdtempSync(join(tmpdir(), 'pagora-brainstorm-')), 'Crumbs and Clues.pagora');
  const proposed = new Promise((resolve) =>
    page.once('dialog', async (dialog) => {
      resolve(dialog.defaultValue());
      await dialog.accept(path);
    }),
  );
  await overlay.getByRole('button', { name: 'Create Project' }).click();
  assert.match(await proposed, /Crumbs and Clues\.pagora$/);
  await page.getByRole('complementary', { name: 'Workspace sidebar' }).waitFor();
  assert.equal(await page.getByRole('dialog', { name: 'New from AI Chat' }).count(), 0);
  assert.ok(existsSync(path));

  const recent = await ok(server, 'get_recent_projects');
  const entry = recent.find((r) => r.name === 'Crumbs and Clues');
  assert.equal(entry.pagora_file_path, path);
  const projectId = entry.project_id;
  const data = await ok(server, 'get_workspace_data', { projectId });
  assert.deepEqual(data.books.map((b) => [b.name, b.synopsis]), [['Crumbs and Clues', OUTLINE.summary]]);
  assert.deepEqual(
    data.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order).map((c) => [c.name, c.summary]),
    OUTLINE.chapters.map((c) => [c.name, c.summary]),
  );
  const characters = await ok(server, 'get_all_characters', { projectId });
  assert.deepEqual(characters.map((c) => [c.name, c.role]).sort(), [['Alice Thorne', 'protagonist'], ['Bob Crane', 'antagonist']]);
  const timeline = await ok(server, 'get_timeline_data', { projectId });
  assert.deepEqual(timeline.timelines.map((tl) => tl.name), ['Main Story']);
  assert.deepEqual(timeline.events.sort((a, b) => a.sort_order - b.sort_order).map((e) => e.name), ['The Murder', 'The Reveal']);
  await page.screenshot({ path: join(screenshotDir, 'brainstorm-created-workspace.png') });
  await page.close();
  // The next pages start on the home again.
  await ok(server, 'close_project', { projectId });
});

test('closing mid-turn asks "Discard this chat?", and nothing of that turn shows later', async (t) => {
  if (missing) return t.skip(missing);
  await connect();
  const page = await newPage();
  let overlay = await openOverlay(page);
  const sent = model.requests.length;
  await say(overlay, 'hold on a moment');
  await overlay.locator('.brainstorm__dots').waitFor();
  while (model.requests.length === sent) await page.waitForTimeout(50);
  await overlay.getByRole('button', { name: 'Close' }).click();
  const ask = page.getByRole('dialog', { name: 'Close Chat' });
  await ask.getByText('Discard this chat?').waitFor();
  // The held turn ends on the cancel or on the release, whichever comes first.
  const finished = answered(page, 'brainstorm_send_message');
  await ask.getByRole('button', { name: 'Discard' }).click();
  await overlay.waitFor({ state: 'detached' });
  model.release();
  await finished;
  const reopened = model.requests.length;
  overlay = await openOverlay(page);
  assert.deepEqual(model.requests[reopened].messages.slice(1).map((m) => m.role), ['user']);
  assert.equal(await overlay.getByText('HELD REPLY FROM THE DISCARDED TURN?').count(), 0);
  assert.equal(await overlay.locator('.brainstorm__bubble--user').count(), 0);
  await page.close();
});

test('closing while the opening reply is still pending asks "Discard this chat?" too', async (t) => {
  if (missing) return t.skip(missing);
  await connect();
  model.state.respond = (body) => (body.messages.at(-1).content.startsWith('[The user just opened') ? { hold: true, content: OPENING } : respond(body));
  const page = await newPage();
  try {
    const sent = model.requests.length;
    await page.getByRole('button', { name: /Build a story with AI/ }).click();
    const overlay = page.getByRole('dialog', { name: 'New from AI Chat' });
    while (model.requests.length === sent) await page.waitForTimeout(50);
    await overlay.getByRole('button', { name: 'Close' }).click();
    const ask = page.getByRole('dialog', { name: 'Close Chat' });
    await ask.getByText('Discard this chat?').waitFor();
    await ask.getByRole('button', { name: 'Cancel' }).click();
    await ask.waitFor({ state: 'detached' });
    assert.equal(await overlay.count(), 1);
    const finished = answered(page, 'brainstorm_send_message');
    await overlay.getByRole('button', { name: 'Close' }).click();
    await ask.getByRole('button', { name: 'Discard' }).click();
    await overlay.waitFor({ state: 'detached' });
    model.release();
    await finished;
  } finally {
    model.state.respond = respond;
    model.release();
    await page.close();
  }
});

test('screenshots of the overlay: tags with the error line, and the panel', async (t) => {
  if (missing) return t.skip(missing);
  await connect();
  const page = await newPage();
  const conversation = async (last) => {
    const overlay = await openOverlay(page);
    await say(overlay, 'a cozy mystery in a seaside village');
    await overlay.getByText('Lovely! Who else lives in the village?').waitFor();
    await say(overlay, last);
    await (last === 'build it' ? overlay.getByPlaceholder('Project name...') : overlay.getByRole('alert')).waitFor();
  };
  await shootAll(page, 'brainstorm-error', () => conversation('fail please'));
  await shootAll(page, 'brainstorm-panel', () => conversation('build it'));
  await page.close();
});
