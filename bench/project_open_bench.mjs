// Opening a project under `pagora serve` (PAGORA_BIN, default build/pagora): a 300-scene project with a project
// file, timed from the click on its row of the projects home to its first scene card on the board, and from a
// reload of a page showing it to the first card again. Beside each, in the same run and interleaved, the same
// steps with the page's question "which page holds this project?" answered only after the fixed 1.5 s that
// the page used to wait for the other tabs.
//   node bench/project_open_bench.mjs [--runs N]   (or the number of runs alone; 5 by default)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, ok, startServe } from '../ui/e2e/harness.mjs';

const runsAt = process.argv.indexOf('--runs');
const RUNS = Number(runsAt > 0 ? process.argv[runsAt + 1] : process.argv[2] ?? 5);
if (!(RUNS >= 1)) {
  console.error('usage: --runs N, N at least 1');
  process.exit(2);
}
const SCENES = 300;
const SCENES_PER_CHAPTER = 20;
const OLD_WAIT_MS = 1500;

// Rows and files written straight into the project's database and folder.
const FILL = `
import os, sqlite3, sys, uuid
import { median } from './bench_support.mjs';
db_path, wd, scenes, per_chapter = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
db = sqlite3.connect(db_path)
book = db.execute("SELECT id FROM books").fetchone()[0]
first = db.execute("SELECT id FROM chapters WHERE chapter_type = 'regular'").fetchone()[0]
db.execute("DELETE FROM scenes WHERE chapter_id = ?", (first,))
db.execute("DELETE FROM chapters WHERE id = ?", (first,))
words = "the tide came in over the pier while gulls waited and lanterns swung".split()
for c in range(scenes // per_chapter):
    chapter = str(uuid.uuid4())
    db.execute("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?, ?, ?, ?, 'regular')",
               (chapter, book, f"Chapter {c + 1}", c + 1))
    for s in range(per_chapter):
        scene = str(uuid.uuid4())
        path = f"manuscripts/{scene}.md"
        db.execute("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) VALUES (?, ?, ?, ?, ?)",
                   (scene, chapter, s, path, " ".join(words)))
        with open(os.path.join(wd, path), "w") as out:
            out.write("<p>" + " ".join(words * 20) + "</p>")
db.commit()
`;

/** The moment the first scene card is in the page after `window.__open.arm()` (at the navigation's start without it). */
function probe() {
  const state = { from: 0, card: null };
  window.__open = state;
  state.arm = () => {
    state.from = performance.now();
    state.card = null;
    new MutationObserver((_records, observer) => {
      if (state.card === null && document.querySelector('.scene-card')) {
        state.card = performance.now();
        observer.disconnect();
      }
    }).observe(document.documentElement ?? document, { childList: true, subtree: true });
  };
  state.arm();
  state.from = 0;
}

const cardTime = async (page) => {
  await page.waitForFunction(() => window.__open.card !== null, null, { timeout: 60000, polling: 20 });
  return page.evaluate(() => window.__open.card - window.__open.from);
};

/** One click on the recent project and one reload that restores it; `oldWait` answers the holder question late. */
async function measure(browser, server, oldWait) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    if (oldWait) {
      await page.route('**/ipc/project-holder', async (route) => {
        await new Promise((resolve) => setTimeout(resolve, OLD_WAIT_MS));
        await route.fulfill({ status: 200, contentType: 'application/json', body: '{"holder":null}' });
      });
    }
    await page.addInitScript(probe);
    await page.goto(server.address);
    const row = page.locator('.welcome__row', { hasText: 'Harbour Lights' });
    await row.waitFor({ timeout: 30000 });
    await page.evaluate(() => window.__open.arm());
    await row.click();
    const click = await cardTime(page);
    await page.reload();
    const reload = await cardTime(page);
    // Back to the home, so that the next page finds the project closed and listed.
    await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Projects' }).click();
    await page.locator('.welcome__row', { hasText: 'Harbour Lights' }).waitFor({ timeout: 30000 });
    return { click, reload };
  } finally {
    await page.close({ runBeforeUnload: false });
  }
}

const figures = (values) => ({ median_ms: +median(values).toFixed(1), min_ms: +Math.min(...values).toFixed(1), max_ms: +Math.max(...values).toFixed(1) });

async function main() {
  const server = await startServe();
  const folder = mkdtempSync(join(tmpdir(), 'pagora-open-bench-'));
  const browser = await launchBrowser();
  try {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, setup_completed: true, walkthrough_completed: true, provider_type: 'none' } });
    const project = await ok(server, 'create_project', { name: 'Harbour Lights' });
    const wd = project.working_directory;
    execFileSync('python3', ['-c', FILL, join(wd, 'database.sqlite'), wd, String(SCENES), String(SCENES_PER_CHAPTER)]);
    await ok(server, 'save_project_as', { projectId: project.project_id, filePath: join(folder, 'Harbour Lights.pagora') });
    await ok(server, 'close_project', { projectId: project.project_id });
    // Not counted: the browser starts its own processes.
    await measure(browser, server, false);
    const now = { click: [], reload: [] };
    const old = { click: [], reload: [] };
    for (let run = 0; run < RUNS; run += 1) {
      for (const [into, oldWait] of [[now, false], [old, true]]) {
        const result = await measure(browser, server, oldWait);
        into.click.push(result.click);
        into.reload.push(result.reload);
      }
      console.error(`run ${run + 1}: click ${now.click.at(-1).toFixed(0)} ms (old wait ${old.click.at(-1).toFixed(0)} ms), `
        + `reload ${now.reload.at(-1).toFixed(0)} ms (old wait ${old.reload.at(-1).toFixed(0)} ms)`);
    }
    const report = { runs: RUNS, scenes: SCENES };
    for (const step of ['click', 'reload']) {
      report[step] = { now: figures(now[step]), old_wait: figures(old[step]), ratio: +(median(now[step]) / median(old[step])).toFixed(2) };
    }
    console.log(JSON.stringify(report, null, 2));
  } finally {
    await browser.close().catch(() => {});
    await server.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
