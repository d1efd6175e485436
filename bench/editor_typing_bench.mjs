// Key-to-paint in the Editor: 200 keystrokes in the middle scene of a 10,000-word chapter of three scenes,
// measured from the keydown's time stamp to the frame after it, beside a plain contenteditable holding the
// same text, keys typed in an uneven rhythm. Runs against `pagora serve` (PAGORA_BIN, default build/pagora) in headless Chromium.
//   node bench/editor_typing_bench.mjs
import { launchBrowser, ok, startServe } from '../ui/e2e/harness.mjs';

const KEYS = 200;
const WORDS = 10_000;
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

async function main() {
  const server = await startServe();
  const browser = await launchBrowser();
  try {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, setup_completed: true, walkthrough_completed: true, provider_type: 'none' } });
    const project = await ok(server, 'create_project', { name: 'Benchmark' });
    const projectId = project.project_id;
    const data = await ok(server, 'get_workspace_data', { projectId });
    const chapter = data.chapters.find((c) => c.chapter_type === 'regular');
    for (let position = 1; position < 3; position += 1) await ok(server, 'insert_scene_at', { projectId, chapterId: chapter.id, position });
    const scenes = (await ok(server, 'get_workspace_data', { projectId })).scenes
      .filter((s) => s.chapter_id === chapter.id)
      .sort((a, b) => a.sort_order - b.sort_order);
    const perScene = Math.ceil(WORDS / 3);
    const contents = scenes.map((_, index) => sceneHtml(perScene, index));
    for (let index = 0; index < 3; index += 1) {
      await ok(server, 'write_manuscript', { projectId, manuscriptPath: scenes[index].manuscript_path, content: contents[index] });
    }

    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(server.address);
    const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
    await rail.getByRole('button', { name: 'Editor' }).click({ timeout: 15000 });
    await page.locator('.editor-break__label', { hasText: 'Scene 3' }).waitFor({ timeout: 15000 });
    await installProbe(page);
    // The middle paragraph of the middle scene.
    const middle = Math.floor(perScene / WORDS_PER_PARAGRAPH / 2);
    const paragraphs = page.locator('.editor__prose > p');
    const firstOfScene2 = await page.evaluate(() => {
      const children = Array.from(document.querySelector('.editor__prose').children);
      const breaks = children.filter((el) => el.hasAttribute('data-scene-break'));
      return children.filter((el) => el.tagName === 'P').indexOf(children[children.indexOf(breaks[1]) + 1]);
    });
    await paragraphs.nth(firstOfScene2 + middle).click();
    await page.keyboard.press('End');
    const editor = await typeKeys(page);

    // The same text in a plain contenteditable laid over the page.
    await page.evaluate((html) => {
      const plain = document.createElement('div');
      plain.id = 'plain-editable';
      plain.contentEditable = 'true';
      plain.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:9999;background:#fff;color:#000;padding:24px;font:17px/1.75 serif';
      plain.innerHTML = html;
      document.body.appendChild(plain);
    }, contents.join(''));
    await page.locator('#plain-editable > p').nth(perScene / WORDS_PER_PARAGRAPH + middle).click();
    await page.keyboard.press('End');
    const plain = await typeKeys(page);

    const figures = (values) => ({ median_ms: +percentile(values, 0.5).toFixed(2), p95_ms: +percentile(values, 0.95).toFixed(2) });
    console.log(JSON.stringify({ keys: KEYS, words: perScene * 3, editor: figures(editor), plain_contenteditable: figures(plain) }, null, 2));
  } finally {
    await browser.close();
    await server.stop();
  }
}

await main();
