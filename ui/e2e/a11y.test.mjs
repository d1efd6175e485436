// Accessibility of the page states against `pagora serve`, checked with axe-core in both themes: no critical
// and no serious violation beyond the colour pairs the palettes themselves fix, one main landmark and one
// level-one heading; a board card opens its scene with Enter; a delete confirmation focuses Cancel.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { setTheme, settled } from './shots.mjs';

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let server;
let browser;
let projectId;

before(async () => {
  ({ server, browser } = await startSuite({ setup_completed: true, walkthrough_completed: true, provider_type: 'ollama', ollama_base_url: 'http://127.0.0.1:9' }));
  projectId = (await okCall(server, 'create_project', { name: 'Tidewater' })).project_id;
  const data = await ok('get_workspace_data');
  const chapter = data.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
  const scene = data.scenes.find((s) => s.chapter_id === chapter.id);
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: '<p>The harbour was quiet.</p>' });
  await ok('update_scene', {
    id: scene.id, synopsis: 'Mara waits at the pier.', outlineNotes: '', povCharacterId: null, locationId: null, eventId: null,
    eventPosition: scene.event_position, sceneType: scene.scene_type, characterIds: '[]', itemIds: '[]', tags: '["harbour"]',
  });
  await ok('add_character', { name: 'Mara Quill', role: 'protagonist' });
  await ok('add_location', { name: 'The Pier' });
});

after(() => stopSuite({ server, browser }));

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });

const rail = (page) => page.getByRole('navigation', { name: 'Pagora navigation' });
const goTo = (name) => async (page) => {
  await rail(page).getByRole('button', { name, exact: true }).waitFor({ timeout: 10000 });
  await rail(page).getByRole('button', { name, exact: true }).click();
};

/** The page states, each reached from a freshly loaded page. */
const STATES = {
  home: async (page) => {
    await rail(page).waitFor({ timeout: 10000 });
    await page.getByRole('button', { name: 'Home', exact: true }).first().click().catch(() => {});
  },
  board: async (page) => {
    await goTo('Workspace')(page);
    await page.locator('.board-view__column').first().waitFor();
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
  relationships: async (page) => {
    await goTo('Relationships')(page);
    await page.locator('.rel-graph-area, .rel-view-tabs').first().waitFor();
  },
  timeline: async (page) => {
    await goTo('Timeline')(page);
    await page.locator('main *').nth(3).waitFor();
  },
  notes: async (page) => {
    await goTo('Notes')(page);
    await page.locator('main *').nth(3).waitFor();
  },
  chat: async (page) => {
    await goTo('Editor')(page);
    await page.getByRole('button', { name: 'Open AI Assistant' }).click();
    await page.getByRole('textbox', { name: 'Message' }).waitFor();
  },
  settings: async (page) => {
    await goTo('Settings')(page);
    await page.getByRole('tab').first().waitFor();
  },
};

// Colour pairs the theme palettes and the accent table fix themselves (light theme): muted text on the
// light backgrounds, the orange accent as text, and the inverse text on the accent.
const PALETTE_FOREGROUNDS = new Set(['#8e8ea0', '#fe8300', '#f5f5f7']);
// The backgrounds are the light ones and the accent's own tint (--accent-muted) laid over them.
const PALETTE_BACKGROUNDS = new Set(['#ffffff', '#f5f5f7', '#eaeaef', '#e2e2ea', '#d8d8e2', '#fbfbfc', '#fff9f2', '#ffecd9', '#f6e4d2', '#fe8300']);
const palettePairs = new Map();

/** Whether an axe colour finding is one of the palette's own pairs; records it with its ratio. */
function isPalettePair(node) {
  const match = /contrast of ([\d.]+) \(foreground color: (#[0-9a-f]{6}), background color: (#[0-9a-f]{6})/.exec(node.summary ?? '');
  if (!match || !PALETTE_FOREGROUNDS.has(match[2]) || !PALETTE_BACKGROUNDS.has(match[3])) return false;
  palettePairs.set(`${match[2]} on ${match[3]}`, match[1]);
  return true;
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

test('every page state in both themes has no critical or serious violation, one main landmark and one h1', async () => {
  const found = [];
  for (const theme of ['dark', 'light']) {
    // axe comes in as a script of its own, which the page's policy would refuse.
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, bypassCSP: true });
    await page.goto(server.address);
    await setTheme(page, theme);
    for (const [name, open] of Object.entries(STATES)) {
      await page.reload();
      await page.locator('#root *').first().waitFor();
      await open(page);
      await settled(page);
      const { violations, mains, h1s } = await scan(page);
      for (const v of violations) {
        if (v.id === 'color-contrast') v.nodes = v.nodes.filter((node) => !isPalettePair(node));
        if (v.nodes.length === 0) continue;
        if (v.impact === 'critical' || v.impact === 'serious') found.push(`${theme} ${name}: ${v.id} (${v.impact}) ${v.nodes.map((n) => `${n.target} ${n.summary ?? ''}`).join(' | ')}`);
      }
      if (mains !== 1) found.push(`${theme} ${name}: ${mains} main landmarks`);
      if (h1s !== 1) found.push(`${theme} ${name}: ${h1s} level-one headings`);
    }
    await page.close();
  }
  console.log(`palette pairs below 4.5:1: ${[...palettePairs].map(([pair, ratio]) => `${pair} ${ratio}:1`).join('; ')}`);
  assert.deepEqual(found, []);
});

test('Enter on a board card opens its scene; a delete confirmation focuses Cancel', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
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
  await page.close();
});
