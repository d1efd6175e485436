// Opening the Editor on a long book: from the click on the rail's Editor button to the opening chapter's prose
// on screen, and on to the last scene file read (the progress in the status bar gone), in headless Chromium
// against `pagora serve` (PAGORA_BIN, default build/pagora). Beside it, measured in the same page and run: one
// `read_manuscript` round trip, the opening chapter's scene files and then every scene file of the book read six at a
// time, as the Editor reads them (the reference for the prose and for the whole book).
//   node bench/editor_open_bench.mjs [--scenes 300] [--runs 5]
import { launchBrowser, ok, startServe } from '../ui/e2e/harness.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at < 0 ? fallback : Number(process.argv[at + 1]);
};
const SCENES = option('--scenes', 300);
const RUNS = option('--runs', 5);
const SCENES_PER_CHAPTER = 10;
const WORDS_PER_SCENE = 700;
const VOCABULARY = 'the tide came in over the pier while gulls waited and lanterns swung in a slow salt wind'.split(' ');

function sceneHtml(index) {
  const paragraphs = [`<p>Scene ${index} begins here.</p>`];
  for (let start = 0; start < WORDS_PER_SCENE; start += 100) {
    const words = Array.from({ length: 100 }, (_, offset) => VOCABULARY[(start + offset + index * 3) % VOCABULARY.length]);
    paragraphs.push(`<p>${words.join(' ')}.</p>`);
  }
  return paragraphs.join('');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = (values) => ({ median_ms: +median(values).toFixed(1), min_ms: +Math.min(...values).toFixed(1), max_ms: +Math.max(...values).toFixed(1) });

/** A book of SCENES scenes in chapters of ten, the first regular chapter (the one that opens) included. */
async function makeBook(server) {
  const project = await ok(server, 'create_project', { name: 'Long Book' });
  const projectId = project.project_id;
  const call = (cmd, args) => ok(server, cmd, { projectId, ...args });
  const data = await call('get_workspace_data');
  const book = data.books[0];
  const first = data.chapters.filter((c) => c.book_id === book.id && c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
  const chapters = [first.id];
  for (let made = SCENES_PER_CHAPTER; made < SCENES; made += SCENES_PER_CHAPTER) {
    chapters.push((await call('add_chapter', { bookId: book.id, name: '' })).chapter.id);
  }
  const inFirst = data.scenes.filter((s) => s.chapter_id === first.id).length;
  // A few connections at a time, as the page itself uses.
  for (let start = 0; start < chapters.length; start += 8) {
    await Promise.all(
      chapters.slice(start, start + 8).map(async (chapterId, offset) => {
        const index = start + offset;
        const want = Math.min(SCENES_PER_CHAPTER, SCENES - index * SCENES_PER_CHAPTER);
        for (let position = index === 0 ? inFirst : 1; position < want; position += 1) await call('insert_scene_at', { chapterId, position });
      }),
    );
  }
  const after = await call('get_workspace_data');
  const order = new Map(chapters.map((id, index) => [id, index]));
  const scenes = after.scenes
    .filter((s) => order.has(s.chapter_id))
    .sort((a, b) => order.get(a.chapter_id) - order.get(b.chapter_id) || a.sort_order - b.sort_order);
  for (let start = 0; start < scenes.length; start += 8) {
    await Promise.all(scenes.slice(start, start + 8).map((s, offset) => call('write_manuscript', { manuscriptPath: s.manuscript_path, content: sceneHtml(start + offset) })));
  }
  return { projectId, scenes: after.scenes, opening: scenes.filter((s) => s.chapter_id === first.id) };
}

/** One open: the click to the first scene's prose, then to the last file read; whether progress was shown. */
async function openOnce(page, address) {
  await page.goto(address);
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Editor' }).waitFor({ timeout: 30000 });
  const started = performance.now();
  await rail.getByRole('button', { name: 'Editor' }).click();
  await page.locator('.editor__prose p', { hasText: 'Scene 0 begins here.' }).waitFor({ timeout: 600000 });
  const prose = performance.now() - started;
  const progress = await page.locator('.editor-status-bar__loading').count();
  await page.locator('.editor-status-bar__loading').waitFor({ state: 'detached', timeout: 600000 });
  return { prose, whole: performance.now() - started, progress: progress > 0 };
}

/** The references, in the page: one read round trip (median of 50), and the opening chapter's and the whole
 * book's scene files read with six reads in flight, as the Editor reads them. */
async function references(page, projectId, paths, chapterPaths) {
  return page.evaluate(
    async ({ projectId: id, paths: all, chapter }) => {
      const token = new URLSearchParams(location.search).get('token');
      const read = (manuscriptPath) =>
        fetch('/ipc/invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Pagora-Token': token },
          body: JSON.stringify({ cmd: 'read_manuscript', args: { projectId: id, manuscriptPath } }),
        }).then((response) => response.json());
      const one = [];
      for (let index = 0; index < 50; index += 1) {
        const started = performance.now();
        await read(all[index % all.length]);
        one.push(performance.now() - started);
      }
      const inFlight = async (list) => {
        let next = 0;
        const lane = async () => {
          while (next < list.length) await read(list[next++]);
        };
        const started = performance.now();
        await Promise.all(Array.from({ length: Math.min(6, list.length) }, lane));
        return performance.now() - started;
      };
      const chapterRead = await inFlight(chapter);
      const bookRead = await inFlight(all);
      return { one: one.sort((a, b) => a - b)[25], chapter: chapterRead, book: bookRead };
    },
    { projectId, paths, chapter: chapterPaths },
  );
}

async function main() {
  const server = await startServe();
  const browser = await launchBrowser();
  try {
    const settings = await ok(server, 'get_settings');
    await ok(server, 'update_settings', { settings: { ...settings, setup_completed: true, walkthrough_completed: true, provider_type: 'none' } });
    const { projectId, scenes, opening } = await makeBook(server);
    const paths = scenes.map((s) => s.manuscript_path).filter(Boolean);
    const chapterPaths = opening.map((s) => s.manuscript_path).filter(Boolean);
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const prose = [];
    const whole = [];
    const oneRead = [];
    const chapterReads = [];
    const bookReads = [];
    let progressShown = 0;
    // Open and references interleaved, so both meet the same load on the machine.
    for (let run = 0; run < RUNS; run += 1) {
      const open = await openOnce(page, server.address);
      prose.push(open.prose);
      whole.push(open.whole);
      if (open.progress) progressShown += 1;
      const reference = await references(page, projectId, paths, chapterPaths);
      oneRead.push(reference.one);
      chapterReads.push(reference.chapter);
      bookReads.push(reference.book);
    }
    console.log(
      JSON.stringify(
        {
          scenes: paths.length,
          runs: RUNS,
          click_to_chapter_prose: figures(prose),
          click_to_whole_book_read: figures(whole),
          progress_shown_in_runs: progressShown,
          reference_one_read_round_trip: figures(oneRead),
          reference_opening_chapter_read_six_in_flight: figures(chapterReads),
          reference_book_read_six_in_flight: figures(bookReads),
          ratio_prose_to_chapter_read: +(median(prose) / median(chapterReads)).toFixed(3),
          ratio_whole_to_book_read: +(median(whole) / median(bookReads)).toFixed(3),
        },
        null,
        2,
      ),
    );
  } finally {
    await browser.close();
    await server.stop();
  }
}

await main();
