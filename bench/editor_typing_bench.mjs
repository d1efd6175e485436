// Key-to-paint in the Editor: keystrokes in the middle scene of a chapter of three scenes, measured from the
// keydown's time stamp to the frame after it, beside a plain contenteditable holding the same text laid over
// the same page in the editor's font and column width, keys typed in an uneven rhythm. A second reference is
// the least ProseMirror editor (editor_typing_reference.js: paragraphs, emphasis, history, the base keys, no
// framework) holding the same text laid over the page the same way: what the editor's own toolkit costs. The
// three are typed in alternating blocks of 200 keys (editor, plain, toolkit, editor, ...), so a busy machine
// weighs on all alike; each size prints the medians of all keys, the min and max of the blocks' medians, and the
// ratios of the medians. With --trace, one more block of each is traced and the main thread's time per key is printed by
// kind of work (self time: a forced layout inside a key handler counts as layout, not as the handler). Runs
// against `pagora serve` (PAGORA_BIN, default build/pagora) in headless Chromium.
//   node bench/editor_typing_bench.mjs [--words 10000,50000] [--rounds 5] [--trace]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, ok, startServe } from '../ui/e2e/harness.mjs';

const KEYS = 200;
const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at < 0 ? fallback : process.argv[at + 1];
};
const SIZES = argument('--words', '10000,50000').split(',').map(Number);
const ROUNDS = Number(argument('--rounds', '5'));
const TRACE = process.argv.includes('--trace');
const WORDS_PER_PARAGRAPH = 100;
const VOCABULARY = 'the tide came in over the pier while gulls waited and lanterns swung in a slow salt wind'.split(' ');

function sceneHtml(words, seed) {
  const paragraphs = [];
  for (let start = 0; start < words; start += WORDS_PER_PARAGRAPH) {
    const text = [];
    for (let index = start; index < Math.min(words, start + WORDS_PER_PARAGRAPH); index += 1) {
      text.push(VOCABULARY[(index * 7 + seed) % VOCABULARY.length]);
    }
    paragraphs.push(`<p>${text.join(' ')}.</p>`);
  }
  return paragraphs.join('');
}

const percentile = (values, fraction) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
};

/** Installs the measurement: each keydown records the time to the frame after it. */
async function installProbe(page) {
  await page.evaluate(() => {
    window.__keyToPaint = [];
    window.addEventListener(
      'keydown',
      (event) => {
        const start = event.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.__keyToPaint.push(performance.now() - start), 0));
      },
      true,
    );
  });
}

/** A typist's uneven rhythm (20 to 60 ms between keys, seeded), so keys do not fall in step with the frames. */
function rhythm(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return 20 + (state % 41);
  };
}

async function typeKeys(page) {
  await page.evaluate(() => {
    window.__keyToPaint = [];
  });
  const pause = rhythm(17);
  for (let index = 0; index < KEYS; index += 1) {
    await page.keyboard.press(index % 10 === 9 ? 'Space' : 'KeyA');
    await page.waitForFunction((count) => window.__keyToPaint.length >= count, index + 1);
    await new Promise((resolve) => setTimeout(resolve, pause()));
  }
  return page.evaluate(() => window.__keyToPaint);
}


const here = dirname(fileURLToPath(import.meta.url));

/** The toolkit reference, bundled in memory (nothing is written). */
async function referenceEditorScript() {
  const { rolldown } = await import(join(here, '../ui/node_modules/rolldown/dist/index.mjs'));
  const bundle = await rolldown({ input: join(here, 'editor_typing_reference.js'), logLevel: 'silent' });
  const { output } = await bundle.generate({ format: 'iife', minify: true });
  await bundle.close();
  return output[0].code;
}

/** A chapter of three scenes holding `words` words in a new project; answers the scenes' HTML. */
async function chapterOf(server, words) {
  const project = await ok(server, 'create_project', { name: `Benchmark ${words}` });
  const projectId = project.project_id;
  const data = await ok(server, 'get_workspace_data', { projectId });
  const chapter = data.chapters.find((c) => c.chapter_type === 'regular');
  for (let position = 1; position < 3; position += 1) await ok(server, 'insert_scene_at', { projectId, chapterId: chapter.id, position });
  const scenes = (await ok(server, 'get_workspace_data', { projectId })).scenes
    .filter((s) => s.chapter_id === chapter.id)
    .sort((a, b) => a.sort_order - b.sort_order);
  const perScene = Math.ceil(words / 3);
  const contents = scenes.map((_, index) => sceneHtml(perScene, index));
  for (let index = 0; index < 3; index += 1) {
    await ok(server, 'write_manuscript', { projectId, manuscriptPath: scenes[index].manuscript_path, content: contents[index] });
  }
  return { perScene, contents };
}

/** Main-thread self time by kind of work over a trace, in ms per key. */
function timePerKey(trace, keys) {
  const events = JSON.parse(trace.toString()).traceEvents;
  const threadName = new Map(events.filter((e) => e.name === 'thread_name').map((e) => [`${e.pid}:${e.tid}`, e.args.name]));
  const main = events.filter((e) => e.ph === 'X' && threadName.get(`${e.pid}:${e.tid}`) === 'CrRendererMain' && e.dur > 0);
  const kind = (e) => {
    if (e.name === 'EventDispatch') return `event ${e.args?.data?.type ?? ''}`.trim();
    if (e.name === 'FunctionCall' || e.name === 'v8.callFunction' || e.name === 'EvaluateScript') return 'script';
    if (['UpdateLayoutTree', 'RecalculateStyles'].includes(e.name)) return 'style';
    if (['Layout', 'UpdateLayout'].includes(e.name)) return 'layout';
    if (['Paint', 'PrePaint', 'Layerize', 'PaintImage', 'UpdateLayer', 'Commit'].includes(e.name)) return 'paint';
    if (['MinorGC', 'MajorGC', 'V8.GC_SCAVENGER', 'BlinkGC.AtomicPhase'].includes(e.name) || e.name.startsWith('V8.GC')) return 'gc';
    if (['TimerFire', 'FireAnimationFrame', 'FireIdleCallback', 'RunMicrotasks', 'HitTest', 'ParseHTML'].includes(e.name)) return e.name;
    return null;
  };
  // Self time: each counted event's time less that of the counted events nested in it.
  const counted = main.filter((e) => kind(e)).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const totals = new Map();
  const stack = [];
  const close = (until) => {
    while (stack.length && stack[stack.length - 1].end <= until) {
      const done = stack.pop();
      totals.set(done.kind, (totals.get(done.kind) ?? 0) + done.self);
    }
  };
  for (const e of counted) {
    close(e.ts);
    if (stack.length) stack[stack.length - 1].self -= e.dur;
    stack.push({ kind: kind(e), end: e.ts + e.dur, self: e.dur });
  }
  close(Infinity);
  const perKey = Object.fromEntries([...totals].sort((a, b) => b[1] - a[1]).map(([name, us]) => [name, +(us / 1000 / keys).toFixed(3)]));
  perKey.total = +([...totals.values()].reduce((a, b) => a + b, 0) / 1000 / keys).toFixed(3);
  return perKey;
}

const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'blink.user_timing'];

async function measure(browser, server, words, reference) {
  const { perScene, contents } = await chapterOf(server, words);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.goto(server.address);
    const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
    await rail.getByRole('button', { name: 'Editor' }).click({ timeout: 15000 });
    // A page that restores the last project opens its Editor on the newest one.
    await page.locator('.editor-break__label', { hasText: 'Scene 3' }).waitFor({ timeout: 30000 });
    await page.locator('.editor-status-bar__loading').waitFor({ state: 'detached', timeout: 30000 });
    await installProbe(page);
    // The same text in a plain contenteditable laid over the page, hidden while the editor is typed in: set in
    // the editor's font, size and column width, so both lay out and paint the same lines.
    // The toolkit reference is laid over the page the same way, its editable element inside the overlay (run
    // through the debugging protocol: the page's content policy admits no inline script).
    await page.evaluate(reference);
    await page.evaluate((html) => {
      const prose = getComputedStyle(document.querySelector('.editor__prose'));
      const overlay = (id) => {
        const element = document.createElement('div');
        element.id = id;
        element.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:9999;background:#fff;color:#000;display:none';
        element.style.padding = `24px calc((100% - ${prose.width}) / 2)`;
        element.style.font = `${prose.fontSize}/${prose.lineHeight} ${prose.fontFamily}`;
        element.innerHTML = html;
        document.body.appendChild(element);
        return element;
      };
      overlay('plain-editable').contentEditable = 'true';
      window.mountReferenceEditor(overlay('toolkit-editor'));
    }, contents.join(''));
    // The middle paragraph of the middle scene.
    const middle = Math.floor(perScene / WORDS_PER_PARAGRAPH / 2);
    const firstOfScene2 = await page.evaluate(() => {
      const children = Array.from(document.querySelector('.editor__prose').children);
      const breaks = children.filter((el) => el.hasAttribute('data-scene-break'));
      return children.filter((el) => el.tagName === 'P').indexOf(children[children.indexOf(breaks[1]) + 1]);
    });
    const show = (id) =>
      page.evaluate((shown) => {
        for (const overlay of ['plain-editable', 'toolkit-editor']) document.getElementById(overlay).style.display = overlay === shown ? 'block' : 'none';
      }, id);
    const middleOfScene2 = Math.ceil(perScene / WORDS_PER_PARAGRAPH) + middle;
    const sides = {
      editor: async () => {
        await show(null);
        await page.locator('.editor__prose > p').nth(firstOfScene2 + middle).click();
      },
      plain: async () => {
        await show('plain-editable');
        await page.locator('#plain-editable > p').nth(middleOfScene2).click();
      },
      toolkit: async () => {
        await show('toolkit-editor');
        await page.locator('#toolkit-editor .ProseMirror > p').nth(middleOfScene2).click();
      },
    };
    const keys = { editor: [], plain: [], toolkit: [] };
    const blocks = { editor: [], plain: [], toolkit: [] };
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const side of ['editor', 'plain', 'toolkit']) {
        await sides[side]();
        await page.keyboard.press('End');
        const times = await typeKeys(page);
        keys[side].push(...times);
        blocks[side].push(percentile(times, 0.5));
      }
    }
    const figures = (side) => ({
      median_ms: +percentile(keys[side], 0.5).toFixed(2),
      block_min_ms: +Math.min(...blocks[side]).toFixed(2),
      block_max_ms: +Math.max(...blocks[side]).toFixed(2),
      p95_ms: +percentile(keys[side], 0.95).toFixed(2),
    });
    const result = {
      words: perScene * 3,
      keys_per_side: keys.editor.length,
      editor: figures('editor'),
      plain_contenteditable: figures('plain'),
      toolkit_reference: figures('toolkit'),
      ratio: +(percentile(keys.editor, 0.5) / percentile(keys.plain, 0.5)).toFixed(2),
      ratio_to_toolkit: +(percentile(keys.editor, 0.5) / percentile(keys.toolkit, 0.5)).toFixed(2),
      toolkit_ratio_to_plain: +(percentile(keys.toolkit, 0.5) / percentile(keys.plain, 0.5)).toFixed(2),
    };
    if (TRACE) {
      result.main_thread_ms_per_key = {};
      for (const side of ['editor', 'plain', 'toolkit']) {
        await sides[side]();
        await page.keyboard.press('End');
        await browser.startTracing(page, { categories: TRACE_CATEGORIES });
        await typeKeys(page);
        result.main_thread_ms_per_key[side] = timePerKey(await browser.stopTracing(), KEYS);
      }
    }
    return result;
  } finally {
    await page.close();
  }
}

async function main() {
  const server = await startServe();
  const browser = await launchBrowser();
  try {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, setup_completed: true, walkthrough_completed: true, provider_type: 'none' } });
    const reference = await referenceEditorScript();
    for (const words of SIZES) console.log(JSON.stringify(await measure(browser, server, words, reference), null, 2));
  } finally {
    await browser.close();
    await server.stop();
  }
}

await main();
