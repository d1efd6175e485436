// Accessibility of the page states against `pagora serve`, checked with axe-core in both themes: no critical
// and no serious violation beyond the colour pairs the palettes themselves fix, one main landmark, one
// level-one heading and a focus ring on every stop along the Tab order; the import wizard's steps the same, with a scripted model server for its analysis; a
// board card opens its scene with Enter; a delete confirmation focuses Cancel.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { emitEvent, startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { startModelServer } from './modelServer.mjs';
import { setTheme, settled } from './shots.mjs';

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let server;
let browser;
let model;
let projectId;
let books;

const MANUSCRIPT = `Harbour Lights
By Test Writer

[chapter: The Arrival]
Anna Marsh stepped off the ferry into Harbour Town.
[chapter: The Mill]
The mill burned on the night of the Harvest Ball.
`;

const EXTRACTION = {
  characters: [{ name: 'Anna Marsh', aliases: ['Anna'], role: 'protagonist', description: 'A newcomer.', personality: '', appearance: '', mentions: 2 }],
  world: { locations: [{ name: 'Harbour Town', location_type: 'town', description: 'A fishing town.' }], items: [], events: [] },
  relationships: [],
};

before(async () => {
  model = await startModelServer();
  Object.assign(model.script.extraction, { replies: EXTRACTION, holdText: 'The mill burned' });
  // Outside addresses go to the scripted server too, never out of the machine.
  process.env.PAGORA_TEST_SERVICE_URL = model.url;
  ({ server, browser } = await startSuite({
    setup_completed: true, walkthrough_completed: true, provider_type: 'ollama', ollama_base_url: model.url, summarise_model: 'scripted:latest',
  }));
  books = join(server.dataDir, 'books');
  mkdirSync(books, { recursive: true });
  writeFileSync(join(books, 'Harbour.txt'), MANUSCRIPT);
  projectId = (await okCall(server, 'create_project', { name: 'Tidewater' })).project_id;
  const data = await ok('get_workspace_data');
  const chapter = data.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
  const scene = data.scenes.find((s) => s.chapter_id === chapter.id);
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: '<p>The harbour was quiet.</p>' });
  await ok('update_scene', {
    id: scene.id, synopsis: 'Mara waits at the pier.', outlineNotes: '', povCharacterId: null, locationId: null, eventId: null,
    eventPosition: scene.event_position, sceneType: scene.scene_type, characterIds: '[]', itemIds: '[]', tags: '["harbour"]',
  });
  const mara = await ok('add_character', { name: 'Mara Quill', role: 'protagonist' });
  const tom = await ok('add_character', { name: 'Tom Quill', role: 'supporting' });
  const edda = await ok('add_character', { name: 'Edda Brine', role: 'supporting' });
  await ok('add_relationship', { characterAId: mara.id, characterBId: tom.id, relType: 'sibling', label: '', bidirectional: true });
  await ok('add_relationship', { characterAId: edda.id, characterBId: mara.id, relType: 'mentor', label: '', bidirectional: false });
  await ok('add_location', { name: 'The Pier' });
  const timeline = await ok('add_timeline', { name: 'Main' });
  await ok('add_event', { timelineId: timeline.id, name: 'The storm breaks' });
  // A snapshot and a later change, so the history has an entry with a difference.
  await ok('commit_all_changes', { message: 'Before the storm' });
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: '<p>The harbour was quiet. The gulls were not.</p>' });
});

after(async () => {
  await stopSuite({ server, browser });
  await model?.stop();
});

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });

const rail = (page) => page.getByRole('navigation', { name: 'Pagora navigation' });
const goTo = (name) => async (page) => {
  await rail(page).getByRole('button', { name, exact: true }).waitFor({ timeout: 10000 });
  await rail(page).getByRole('button', { name, exact: true }).click();
};

/** The page states, each reached from a freshly loaded page. */
const STATES = {
  board: async (page) => {
    await goTo('Workspace')(page);
    await page.getByRole('button', { name: 'Board', exact: true }).click();
    await page.locator('.board-view__column').first().waitFor();
  },
  outline: async (page) => {
    await goTo('Workspace')(page);
    await page.getByRole('button', { name: 'Outline', exact: true }).click();
    await page.locator('.overview-view__tile').first().waitFor();
  },
  editor: async (page) => {
    await goTo('Editor')(page);
    await page.locator('.editor__prose p').first().waitFor();
  },
  reader: async (page) => {
    await goTo('Reader')(page);
    await page.locator('.reader-scene').first().waitFor();
  },
  characters: async (page) => {
    await goTo('Characters')(page);
    await page.getByText('Mara Quill').first().waitFor();
  },
  locations: async (page) => {
    await goTo('Locations')(page);
    await page.getByText('The Pier').first().waitFor();
  },
  character: async (page) => {
    await goTo('Characters')(page);
    await page.getByText('Mara Quill').first().click();
    await page.getByRole('textbox').first().waitFor();
  },
  items: async (page) => {
    await goTo('Items')(page);
    await page.locator('.entity-page').first().waitFor();
  },
  worldbuilding: async (page) => {
    await goTo('Worldbuilding')(page);
    await page.locator('.entity-page').first().waitFor();
  },
  relationships: relationshipView('Network'),
  'relationships family': relationshipView('Family'),
  'relationships organisation': relationshipView('Organisation'),
  timeline: timelineView('Knowledge Matrix'),
  'timeline chronological': timelineView('Chronological'),
  notes: async (page) => {
    await goTo('Notes')(page);
    await page.locator('main *').nth(3).waitFor();
  },
  chat: async (page) => {
    await goTo('Editor')(page);
    await page.getByRole('button', { name: 'Open AI Assistant' }).click();
    await page.getByRole('textbox', { name: 'Message' }).waitFor();
  },
  'settings AI': settingsTab('AI'),
  'settings Memory': settingsTab('Memory'),
  'settings Appearance': settingsTab('Appearance'),
  'settings General': settingsTab('General'),
  export: async (page) => {
    await goTo('Workspace')(page);
    await emitEvent(server, 'export-dialog');
    await page.getByRole('dialog', { name: 'Export' }).getByRole('img', { name: 'Page 1' }).waitFor({ timeout: 60000 });
  },
  history: async (page) => {
    await goTo('Workspace')(page);
    await emitEvent(server, 'file-version-history');
    const chapter = page.getByRole('combobox', { name: 'Chapter' });
    await chapter.waitFor({ timeout: 10000 });
    await chapter.selectOption({ label: 'Chapter 1' });
    await page.getByRole('button', { name: /Before the storm/ }).first().click();
    await page.locator('.history__prose', { hasText: 'The harbour was quiet.' }).waitFor();
  },
};

/** A state reached by choosing a tab of a page; the page keeps the last choice, so each state chooses its own. */
function chosenTab(pageName, tabName) {
  return async (page) => {
    await goTo(pageName)(page);
    const tab = page.getByRole('tab', { name: tabName, exact: true });
    await tab.click();
    await page.locator('[role="tab"][aria-selected="true"]', { hasText: tabName }).waitFor();
  };
}

function relationshipView(tabName) {
  const choose = chosenTab('Relationships', tabName);
  return async (page) => {
    await choose(page);
    await page.getByText('Tom Quill').first().waitFor();
  };
}

function timelineView(tabName) {
  const choose = chosenTab('Timeline', tabName);
  return async (page) => {
    await choose(page);
    await page.locator('.timeline-page__body *').first().waitFor();
  };
}

function settingsTab(tabName) {
  return chosenTab('Settings', tabName);
}

// Colour pairs the theme palettes and the accent table fix themselves (light theme): muted text on the
// light backgrounds, the orange accent as text, and the inverse text on the accent.
const PALETTE_FOREGROUNDS = new Set(['#8e8ea0', '#fe8300', '#f5f5f7']);
// The backgrounds are the light ones, the accent's own tint (--accent-muted) laid over them, and the accent
// with its hover shade.
const PALETTE_BACKGROUNDS = new Set(['#ffffff', '#f5f5f7', '#eaeaef', '#e2e2ea', '#d8d8e2', '#fbfbfc', '#fff9f2', '#ffecd9', '#f6e4d2', '#eddbcb', '#fe8300', '#fe6600']);
const palettePairs = new Map();

/** Whether an axe colour finding is one of the palette's own pairs; records it with its ratio. */
function isPalettePair(node) {
  const match = /contrast of ([\d.]+) \(foreground color: (#[0-9a-f]{6}), background color: (#[0-9a-f]{6})/.exec(node.summary ?? '');
  if (!match || !PALETTE_FOREGROUNDS.has(match[2]) || !PALETTE_BACKGROUNDS.has(match[3])) return false;
  palettePairs.set(`${match[2]} on ${match[3]}`, match[1]);
  return true;
}

/** Scans the page as it stands; adds each finding beyond the palette pairs to `found`. */
async function check(page, label, found) {
  await settled(page);
  const { violations, mains, h1s } = await scan(page);
  for (const v of violations) {
    if (v.id === 'color-contrast') v.nodes = v.nodes.filter((node) => !isPalettePair(node));
    if (v.nodes.length === 0) continue;
    if (v.impact === 'critical' || v.impact === 'serious') found.push(`${label}: ${v.id} (${v.impact}) ${v.nodes.map((n) => `${n.target} ${n.summary ?? ''}`).join(' | ')}`);
  }
  if (mains !== 1) found.push(`${label}: ${mains} main landmarks`);
  if (h1s !== 1) found.push(`${label}: ${h1s} level-one headings`);
  for (const name of await unringed(page)) found.push(`${label}: no focus ring on ${name}`);
}

const FOCUS_STOPS = 30;

/** The stops among the first FOCUS_STOPS of the Tab order that show no focus indicator, by name. */
async function unringed(page) {
  const missing = new Set();
  const seen = new Set();
  await page.evaluate(() => {
    if (document.activeElement?.isContentEditable) document.activeElement.blur();
  });
  for (let stop = 0; stop < FOCUS_STOPS; stop += 1) {
    await page.keyboard.press('Tab');
    const shown = await page.evaluate(() => {
      const element = document.activeElement;
      if (!element || element === document.body) return null;
      // A text area takes Tab as typing, and its caret shows where the focus is.
      if (element.isContentEditable) return { editable: true };
      const drawn = (target) => {
        const style = getComputedStyle(target);
        return (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== 'none';
      };
      // A ring may be drawn by the element, by the one child that is its face, or by the box around a field.
      const boxLook = (target) => {
        const style = target ? getComputedStyle(target) : null;
        return style ? `${style.boxShadow} ${style.outlineStyle} ${style.borderColor}` : '';
      };
      let ring = drawn(element) || (element.children.length === 1 && drawn(element.children[0]));
      if (!ring && element.parentElement) {
        const focused = boxLook(element.parentElement);
        element.blur();
        ring = boxLook(element.parentElement) !== focused;
        element.focus();
      }
      const text = (element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 30);
      return { ring, name: `${element.tagName.toLowerCase()}.${[...element.classList].join('.')} "${text}"` };
    });
    if (shown?.editable) break;
    if (!shown || seen.has(shown.name)) continue;
    seen.add(shown.name);
    if (!shown.ring) missing.add(shown.name);
  }
  return [...missing];
}

async function scan(page) {
  await page.addScriptTag({ path: axeSource });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return {
      violations: result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary?.split('\n').slice(0, 2).join(' ') })),
      })),
      mains: document.querySelectorAll('main, [role="main"]').length,
      h1s: [...document.querySelectorAll('h1')].filter((h) => h.offsetParent !== null).length,
    };
  });
}

/** Runs `use` on a new page and closes it even on a failure: an open page holds the project, refusing the next. */
async function withPage(use) {
  // axe comes in as a script of its own, which the page's policy would refuse.
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, bypassCSP: true });
  try {
    await use(page);
  } finally {
    await page.close();
  }
}

test('every page state in both themes has no critical or serious violation, one main landmark and one h1', async () => {
  const found = [];
  for (const theme of ['dark', 'light']) {
    await withPage(async (page) => {
      await page.goto(server.address);
      await setTheme(page, theme);
      for (const [name, open] of Object.entries(STATES)) {
        await page.reload();
        await page.locator('#root *').first().waitFor();
        await open(page);
        await check(page, `${theme} ${name}`, found);
      }
    });
  }
  console.log(`palette pairs below 4.5:1: ${[...palettePairs].map(([pair, ratio]) => `${pair} ${ratio}:1`).join('; ')}`);
  assert.deepEqual(found, []);
});

test('Enter on a board card opens its scene; a delete confirmation focuses Cancel', async () => {
  await withPage(async (page) => {
    await page.goto(server.address);
    await STATES.board(page);
    const card = page.locator('.board-view__card-slot', { hasText: 'Mara waits at the pier.' });
    await card.focus();
    // A key pressed with the focus on the card makes it keyboard focus, which draws the ring.
    await page.keyboard.press('Shift');
    const ring = await card.locator('.scene-card').evaluate((element) => getComputedStyle(element).outlineStyle);
    assert.equal(ring, 'solid');
    await page.keyboard.press('Enter');
    await page.locator('.editor__prose p', { hasText: 'The harbour was quiet.' }).waitFor();
    await STATES.characters(page);
    await page.getByRole('button', { name: 'Delete' }).first().click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Cancel');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('Mara Quill').first().waitFor();
  });
});

/** Answers the next prompt (the browser's open and save dialogs) with `answer`. */
function answerPrompt(page, answer) {
  page.once('dialog', (dialog) => dialog.accept(answer));
}

test("the projects home and the import wizard's steps in both themes have no critical or serious violation", async () => {
  const found = [];
  for (const theme of ['dark', 'light']) {
    await withPage(async (page) => {
      await page.goto(server.address);
      await setTheme(page, theme);
      await page.reload();
      // The projects home closes the open project, so it comes after every other page state.
      // A project left open is opened again by the page; the projects home is one step on from it.
      if ((await okCall(server, 'get_recent_projects')).some((entry) => entry.was_open_on_quit)) await goTo('Projects')(page);
      const importButton = page.getByRole('button', { name: /Import a manuscript/ });
      await importButton.waitFor();
      await check(page, `${theme} home`, found);
      await importButton.click();
      const wizard = page.getByRole('dialog', { name: 'Import Manuscript' });
      const step = (name) => check(page, `${theme} import ${name}`, found);
      await wizard.getByText('Click or drag a manuscript file here').waitFor({ timeout: 15000 });
      await step('upload');
      answerPrompt(page, join(books, 'Harbour.txt'));
      await wizard.getByRole('button', { name: /Click or drag a manuscript file here/ }).click();
      await wizard.getByPlaceholder('My Novel').fill(`Harbour ${theme}`);
      await step('structure');
      await wizard.getByRole('button', { name: 'Create Project' }).click();
      await wizard.getByText('Save Your Project').waitFor({ timeout: 15000 });
      await step('save');
      answerPrompt(page, join(books, `Harbour ${theme}.pagora`));
      await wizard.getByRole('button', { name: 'Choose Save Location' }).click();
      await wizard.getByText(`Harbour ${theme}.pagora`).waitFor();
      await wizard.getByRole('button', { name: 'Analyse Manuscript' }).click();
      // The second chapter's passes wait, so the analysis is seen under way.
      await wizard.getByText('Analysing Your Manuscript').waitFor();
      await step('analyse');
      model.releaseExtraction();
      await wizard.getByRole('tab').first().waitFor({ timeout: 30000 });
      await step('review');
      await wizard.getByRole('button', { name: 'Accept & Finish' }).click();
      await wizard.getByText('Import Complete').waitFor();
      await step('done');
    });
  }
  assert.deepEqual(found, []);
});
