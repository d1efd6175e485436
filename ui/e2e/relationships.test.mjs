// The Relationships and Timeline pages against `pagora serve` with relationships, phases and events made by
// `pagora call`: the map's lines, arrowheads, saves and slider, the add dialog, the organisation chart on a cycle,
// the phase strip, the knowledge matrix and a refused row reorder; screenshots of every view.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { answered, pagoraBin, startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { setTheme, settled, shootAll } from './shots.mjs';

/** The card's colour laid over the cell's, its text colour and the page's background, as [r, g, b] from 0 to 255. */
function cardColours(card) {
  const rgba = (text) => text.match(/[\d.]+/g).map(Number);
  const [r, g, b, a = 1] = rgba(getComputedStyle(card).backgroundColor);
  const under = rgba(getComputedStyle(card.closest('td')).backgroundColor);
  return {
    card: [r, g, b].map((value, index) => value * a + under[index] * (1 - a)),
    text: rgba(getComputedStyle(card).color).slice(0, 3),
    page: under.slice(0, 3),
  };
}

/** The contrast ratio of two colours. */
function contrast(one, two) {
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((value) => {
      const c = value / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(one), luminance(two)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

let server;
let browser;
let projectId;
const people = {};
const rels = {};
let events;
let timeline;

function pagoraCall(cmd, args = {}) {
  const out = execFileSync(pagoraBin, ['call', cmd, JSON.stringify(args)], { env: server.env, encoding: 'utf8' });
  return JSON.parse(out);
}

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'none' }));
  projectId = pagoraCall('create_project', { name: 'Ravenhold' }).project_id;
  for (const [key, name, role] of [
    ['ann', 'Ann Marlow', 'protagonist'],
    ['tom', 'Tom Reyes', 'supporting'],
    ['cy', 'Cyrus Vane', 'antagonist'],
    ['dee', 'Dee Hollis', 'minor'],
    ['eli', 'Eli Hollis', 'supporting'],
    ['fay', 'Fay Hollis', 'minor'],
  ]) {
    people[key] = pagoraCall('add_character', { projectId, name, role });
  }
  const relate = (key, a, type, b, bidirectional) =>
    (rels[key] = pagoraCall('add_relationship', { projectId, characterAId: people[a].id, characterBId: people[b].id, relType: type, label: '', bidirectional }));
  relate('friend', 'ann', 'friend', 'tom', true);
  relate('rival', 'tom', 'rival', 'ann', true);
  relate('mentor', 'ann', 'mentor', 'cy', false);
  relate('employer', 'cy', 'employer', 'ann', false);
  relate('phased', 'tom', 'ally', 'dee', true);
  relate('eliParent', 'eli', 'parent', 'fay', false);
  relate('deeParent', 'dee', 'parent', 'fay', false);
  relate('siblings', 'eli', 'sibling', 'cy', true);
  const data = pagoraCall('get_timeline_data', { projectId });
  timeline = data.timelines[0];
  events = data.events.filter((e) => e.timeline_id === timeline.id).sort((a, b) => a.sort_order - b.sort_order);
  pagoraCall('add_relationship_phase', { projectId, relationshipId: rels.phased.id, relType: 'rival', label: 'the falling out', startEventId: events[0].id, endEventId: events[1].id });
  pagoraCall('add_relationship_phase', { projectId, relationshipId: rels.phased.id, relType: 'enemy', label: '' });
  pagoraCall('update_event', { projectId, id: events[0].id, name: events[0].name, description: 'The ravens return.', eventDate: 'Mar 1923' });
  pagoraCall('update_event', { projectId, id: events[1].id, name: events[1].name, description: 'The tower burns.', eventDate: '1925' });
});

after(() => stopSuite({ server, browser }));

/** Opens a page that logs the commands it calls. */
async function newPage(width = 1280, height = 800) {
  const page = await browser.newPage({ viewport: { width, height } });
  page.calls = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/ipc/invoke')) page.calls.push(request.postDataJSON());
  });
  await page.goto(server.address);
  return page;
}

async function openPage(page, name, ready) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name }).waitFor({ timeout: 30000 });
  await rail.getByRole('button', { name }).click();
  await page.locator(ready).first().waitFor({ timeout: 30000 });
}

const openMap = (page) => openPage(page, 'Relationships', '.map-node');
const node = (page, key) => page.locator(`.map-node[data-character-id="${people[key].id}"]`);
const edge = (page, key) => page.locator(`.map-edge-pair[data-relationship-id="${rels[key].id}"] line.map-edge`);

async function centre(page, key) {
  const transform = await node(page, key).getAttribute('transform');
  const [, x, y] = transform.match(/translate\(([-\d.e]+),([-\d.e]+)\)/);
  return { x: Number(x), y: Number(y) };
}

async function lineOf(page, key) {
  const line = edge(page, key);
  const [x1, y1, x2, y2] = await Promise.all(['x1', 'y1', 'x2', 'y2'].map(async (name) => Number(await line.getAttribute(name))));
  return { x1, y1, x2, y2 };
}

const distance = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

async function until(what, check) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('the map draws one circle per related character and one line per relationship, and saves the first layout once', async () => {
  const page = await newPage();
  const batch = answered(page, 'save_node_positions_batch');
  await openMap(page);
  await batch;
  assert.equal(await page.locator('.map-node-circle').count(), 6);
  assert.equal(await page.locator('line.map-edge').count(), Object.keys(rels).length);
  const batches = page.calls.filter((c) => c.cmd === 'save_node_positions_batch');
  assert.equal(batches.length, 1);
  assert.equal(batches[0].args.positions.length, 6);
  assert.ok(batches[0].args.positions.every((p) => p.pinned === false));
  const stored = await ok('get_node_positions');
  assert.equal(stored.length, 6);

  // The two relationships of Ann and Tom run side by side, 5 apart.
  const a = await lineOf(page, 'friend');
  const b = await lineOf(page, 'rival');
  const length = Math.hypot(a.x2 - a.x1, a.y2 - a.y1);
  const cross = ((a.x2 - a.x1) * (b.y1 - a.y1) - (a.y2 - a.y1) * (b.x1 - a.x1)) / length;
  assert.ok(Math.abs(Math.abs(cross) - 5) < 0.01, `lines are ${cross} apart`);

  // A pair joined one way in both directions: each arrowhead sits at its own B.
  const [ann, cy] = [await centre(page, 'ann'), await centre(page, 'cy')];
  const mentor = await lineOf(page, 'mentor');
  const employer = await lineOf(page, 'employer');
  assert.ok(distance({ x: mentor.x2, y: mentor.y2 }, cy) < distance({ x: mentor.x2, y: mentor.y2 }, ann));
  assert.ok(distance({ x: employer.x2, y: employer.y2 }, ann) < distance({ x: employer.x2, y: employer.y2 }, cy));
  assert.equal(await edge(page, 'mentor').getAttribute('marker-end'), 'url(#map-arrow-mentor)');
  assert.equal(await edge(page, 'employer').getAttribute('marker-end'), 'url(#map-arrow-employer)');
  assert.equal(await edge(page, 'friend').getAttribute('marker-end'), null);

  // The slider recolours the three-phase relationship: ally at the start, enemy at the end.
  assert.equal(await edge(page, 'phased').getAttribute('stroke'), '#4ade80');
  const track = await page.locator('.rel-timeline-slider__track').boundingBox();
  await page.mouse.click(track.x + track.width * 0.98, track.y + track.height / 2);
  await until('the enemy colour', async () => (await edge(page, 'phased').getAttribute('stroke')) === '#dc2626');
  await page.mouse.click(track.x + track.width * 0.5, track.y + track.height / 2);
  await until('the rival colour', async () => (await edge(page, 'phased').getAttribute('stroke')) === '#f87171');
  await page.close();
});

test('a drag saves that node pinned, and a press without movement focuses and saves nothing', async () => {
  const page = await newPage();
  await openMap(page);
  await settled(page);
  const box = await node(page, 'fay').locator('circle.map-node-circle').boundingBox();
  const saved = answered(page, 'save_node_position');
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 40, box.y + box.height / 2 + 30, { steps: 6 });
  await page.mouse.up();
  await saved;
  const fay = (await ok('get_node_positions')).find((p) => p.character_id === people.fay.id);
  assert.equal(fay.pinned, true);
  const before = page.calls.filter((c) => c.cmd.startsWith('save_node_position')).length;

  const eli = await node(page, 'eli').locator('circle.map-node-circle').boundingBox();
  await page.mouse.move(eli.x + eli.width / 2, eli.y + eli.height / 2);
  await page.mouse.down();
  await page.mouse.up();
  await page.locator('.rel-sidebar__title', { hasText: 'Eli Hollis' }).waitFor();
  await page.locator('.rel-section-title', { hasText: 'Connections' }).waitFor();
  assert.equal(page.calls.filter((c) => c.cmd.startsWith('save_node_position')).length, before);
  assert.equal(await node(page, 'tom').evaluate((el) => el.style.opacity), '0.12');
  assert.equal(await node(page, 'fay').evaluate((el) => el.style.opacity), '1');
  await page.close();
});

test('a click on the middle of a drawn line selects its relationship', async () => {
  const page = await newPage();
  await openMap(page);
  await settled(page);
  const box = await edge(page, 'phased').boundingBox();
  const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  assert.equal(
    await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.getAttribute('class'), middle),
    'map-edge-hit-area',
  );
  await page.mouse.click(middle.x, middle.y);
  await page.locator('.rel-detail__sentence').waitFor();
  await page.close();
});

/** Types into one character picker of the add dialog and picks the match from that picker's own list. */
async function choose(dialog, label, name) {
  const picker = dialog.locator('.rel-add__picker', { has: dialog.page().getByLabel(label) });
  await picker.getByLabel(label).fill(name.split(' ')[0]);
  await picker.getByRole('button', { name }).click();
}

test('the add dialog reads as a sentence and reports a duplicate', async () => {
  const page = await newPage();
  await openMap(page);
  await page.getByRole('button', { name: '+ New Relationship' }).click();
  const dialog = page.locator('.rel-add');
  await dialog.getByRole('button', { name: 'Friend' }).click();
  await choose(dialog, 'Character A', 'Ann Marlow');
  await choose(dialog, 'Character B', 'Tom Reyes');
  await dialog.locator('.rel-add__preview', { hasText: 'Ann Marlow & Tom Reyes are friends' }).waitFor();
  await dialog.getByRole('button', { name: 'Add Relationship' }).click();
  await dialog.getByText('Failed to create relationship. It may already exist between these characters.').waitFor();
  await dialog.getByRole('button', { name: 'Parent', exact: true }).click();
  await dialog.locator('.rel-add__preview', { hasText: 'Ann Marlow is parent of Tom Reyes' }).waitFor();
  await dialog.getByRole('button', { name: 'Custom' }).click();
  await dialog.getByRole('button', { name: '→ One way' }).waitFor();
  assert.equal(await dialog.getByRole('button', { name: '→ One way' }).getAttribute('aria-pressed'), 'true');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.equal((await ok('get_all_relationships')).length, Object.keys(rels).length);
  await page.close();
});

test('the organisation chart draws an employer and mentor cycle, and the family tree its couple and siblings', async () => {
  const page = await newPage();
  await openMap(page);
  await page.getByRole('tab', { name: 'Organisation' }).click();
  await page.locator('.org-badge').first().waitFor();
  assert.equal(await page.locator('.org-badge').count(), 2);
  assert.equal(await page.locator('.org-link').count(), 2);
  await page.getByRole('tab', { name: 'Family' }).click();
  await page.locator('.family-node').first().waitFor();
  assert.equal(await page.locator('.family-node').count(), 4);
  assert.equal(await page.locator('.family-link--spouse').count(), 1);
  assert.deepEqual(await page.locator('.family-link--sibling').evaluateAll((paths) => paths.map((path) => path.dataset.siblings)), [
    [people.eli.id, people.cy.id].join(' '),
  ]);
  await page.close();
});

test('a phase saved from the strip keeps its end event', async () => {
  const page = await newPage();
  await openMap(page);
  await page.locator('.rel-chip', { hasText: 'Dee Hollis' }).click();
  await page.locator('.rel-card', { hasText: 'Tom Reyes' }).click();
  await page.locator('.rel-detail__sentence').waitFor();
  await page.getByRole('button', { name: 'Edit', exact: true }).click();
  await page.getByRole('button', { name: 'Phase 2' }).click();
  const label = page.getByPlaceholder('Optional description...');
  await label.fill('the long feud');
  const saved = answered(page, 'update_relationship_phase');
  await page.getByRole('button', { name: 'Save' }).click();
  await saved;
  const phases = await ok('get_relationship_phases', { relationshipId: rels.phased.id });
  assert.equal(phases[1].label, 'the long feud');
  assert.equal(phases[1].start_event_id, events[0].id);
  assert.equal(phases[1].end_event_id, events[1].id);
  await page.close();
});

const openMatrix = (page) => openPage(page, 'Timeline', '.km-grid__table');
const row = (page, key) => page.locator(`tr.km-grid__row[data-character-id="${people[key].id}"]`);

async function addRow(page, name) {
  await page.getByRole('button', { name: '+ Add character' }).click();
  await page.locator('.km-picker').getByRole('button', { name }).click();
  await page.locator('tr.km-grid__row', { hasText: name }).waitFor();
}

test('the knowledge matrix adds a character, writes a cell and empties it again', async () => {
  const page = await newPage();
  await openMatrix(page);
  await addRow(page, 'Ann Marlow');
  const cell = row(page, 'ann').locator('td.km-grid__cell').first();
  await cell.click();
  await cell.locator('textarea').fill('Knows the ravens are watching');
  const added = answered(page, 'add_knowledge_entry');
  await page.locator('.km-grid__corner').click();
  await added;
  await cell.locator('.km-grid__card', { hasText: 'Knows the ravens are watching' }).waitFor();
  assert.equal((await ok('get_knowledge_for_timeline', { timelineId: timeline.id })).length, 1);
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    await page.reload();
    await openMatrix(page);
    const { card, text, page: ground } = await cell.locator('.km-grid__card').evaluate(cardColours);
    assert.ok(contrast(card, text) >= 4.5, `${theme}: the card's text contrasts ${contrast(card, text)}`);
    assert.ok(contrast(card, ground) < contrast(card, text), `${theme}: the card stands out from the page more than its text from it`);
  }
  await setTheme(page, 'dark');
  await page.reload();
  await openMatrix(page);
  // Enter commits a knowledge cell as it does the date cell; Shift+Enter makes a new line.
  await cell.click();
  await cell.locator('textarea').fill('Knows the ravens');
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('are watching');
  const changed = answered(page, 'update_knowledge_entry');
  await page.keyboard.press('Enter');
  await changed;
  await cell.locator('.km-grid__card', { hasText: 'are watching' }).waitFor();
  assert.equal((await ok('get_knowledge_for_timeline', { timelineId: timeline.id }))[0].content, 'Knows the ravens\nare watching');
  await cell.click();
  await cell.locator('textarea').fill('  ');
  const removed = answered(page, 'delete_knowledge_entry');
  await page.locator('.km-grid__corner').click();
  await removed;
  await cell.locator('.km-grid__card').waitFor({ state: 'detached' });
  assert.equal((await ok('get_knowledge_for_timeline', { timelineId: timeline.id })).length, 0);
  await page.close();
});

test('a refused row reorder shows the stored order again and says so', async () => {
  const page = await newPage();
  await openMatrix(page);
  if ((await row(page, 'tom').count()) === 0) await addRow(page, 'Tom Reyes');
  if ((await row(page, 'ann').count()) === 0) await addRow(page, 'Ann Marlow');
  const names = () => page.locator('tr.km-grid__row .km-grid__name').allTextContents();
  const before = await names();
  await page.route('**/ipc/invoke', async (route) => {
    if (route.request().postDataJSON()?.cmd !== 'reorder_timeline_entities') return route.continue();
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, value: { type: 'invalid', message: 'Invalid project: Database error: database is locked' } }) });
  });
  const first = await page.locator('tr.km-grid__row .km-grid__handle').nth(1).boundingBox();
  const target = await page.locator('tr.km-grid__row').first().boundingBox();
  await page.mouse.move(first.x + first.width / 2, first.y + first.height / 2);
  await page.mouse.down();
  await page.mouse.move(first.x + first.width / 2, first.y + first.height / 2 - 8, { steps: 4 });
  await page.mouse.move(target.x + 40, target.y + target.height / 2, { steps: 8 });
  await page.mouse.up();
  await page.getByText('The new row order could not be saved: Invalid project: Database error: database is locked').waitFor();
  assert.deepEqual(await names(), before);
  await page.unroute('**/ipc/invoke');
  await page.close();
});

test('screenshots of the map, the detail panel, the add dialog, the charts, the matrix and the chronological view', async () => {
  for (const key of ['ann', 'tom']) await ok('add_timeline_entity', { timelineId: timeline.id, entityType: 'character', entityId: people[key].id });
  await ok('add_knowledge_entry', { entityType: 'character', entityId: people.tom.id, eventId: events[1].id, content: 'Saw the fire from the ridge' });
  const page = await newPage();
  await openMap(page);
  await shootAll(page, 'relationships-map-focus', async () => {
    await openMap(page);
    await page.locator('.rel-chip', { hasText: 'Ann Marlow' }).click();
    await page.locator('.rel-section-title', { hasText: 'Connections' }).waitFor();
  });
  await shootAll(page, 'relationships-detail-editing', async () => {
    await openMap(page);
    await page.locator('.rel-chip', { hasText: 'Dee Hollis' }).click();
    await page.locator('.rel-card', { hasText: 'Tom Reyes' }).click();
    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    await page.getByPlaceholder('Optional description...').waitFor();
  });
  await shootAll(page, 'relationships-add-dialog', async () => {
    await openMap(page);
    await page.getByRole('button', { name: '+ New Relationship' }).click();
    await page.getByRole('button', { name: 'Parent', exact: true }).click();
    await choose(page.locator('.rel-add'), 'Character A', 'Eli Hollis');
    await choose(page.locator('.rel-add'), 'Character B', 'Ann Marlow');
    await page.locator('.rel-add__preview').waitFor();
  });
  await shootAll(page, 'relationships-family-tree', async () => {
    await openMap(page);
    await page.getByRole('tab', { name: 'Family' }).click();
    await page.locator('.family-node').first().waitFor();
  });
  await shootAll(page, 'relationships-org-chart', async () => {
    await openMap(page);
    await page.getByRole('tab', { name: 'Organisation' }).click();
    await page.locator('.org-badge').first().waitFor();
  });
  await shootAll(page, 'timeline-matrix', async () => {
    await openMatrix(page);
    await page.locator('tr.km-grid__row').first().waitFor();
  });
  await shootAll(page, 'timeline-chronological', async () => {
    // The view tab is remembered across reloads, so the page opens on either view.
    await openPage(page, 'Timeline', '.timeline-page__header');
    await page.getByRole('tab', { name: 'Chronological' }).click();
    await page.locator('.chrono-view__card').first().waitFor();
  });
  await page.evaluate(() => localStorage.setItem('timeline-page-view', 'matrix'));
  await page.close();
});
