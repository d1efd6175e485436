// An AI rewrite from the Editor against `pagora serve` and a scripted model server: the selection bubble hands
// the passage to the chat panel, the request carries it, the reply is reviewed as a diff, and Accept or Reject
// decide what the scene file holds.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startSuite, stopSuite, ok as okCall } from './harness.mjs';
import { startModelServer } from './modelServer.mjs';

const OLD = '<p>The harbour was quiet. Gulls cried over the water.</p>';
const SENTENCE = 'Gulls cried over the water.';

let server;
let browser;
let model;
let projectId;
let scene;

before(async () => {
  model = await startModelServer();
  ({ server, browser } = await startSuite({
    setup_completed: true,
    walkthrough_completed: true,
    provider_type: 'ollama',
    ollama_base_url: model.url,
    generation_model: 'scripted:latest',
    router_model: 'scripted:latest',
    summarise_model: 'scripted:latest',
  }));
  projectId = (await okCall(server, 'create_project', { name: 'Tidewater' })).project_id;
  const data = await ok('get_workspace_data');
  const chapter = data.chapters.filter((c) => c.chapter_type === 'regular').sort((a, b) => a.sort_order - b.sort_order)[0];
  scene = data.scenes.find((s) => s.chapter_id === chapter.id);
});

after(async () => {
  await stopSuite({ server, browser });
  await model?.stop();
});

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });
const read = () => ok('read_manuscript', { manuscriptPath: scene.manuscript_path });

async function until(what, check) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** A fresh page on the Editor with `sentence` selected and the bubble shown. */
async function selectSentence(sentence) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Editor' }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Editor' }).click();
  await page.locator('.editor__prose p', { hasText: sentence }).waitFor({ timeout: 10000 });
  await page.locator('.editor__prose').click();
  await page.evaluate((wanted) => {
    const walker = document.createTreeWalker(document.querySelector('.editor__prose'), NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const start = text.textContent.indexOf(wanted);
      if (start < 0) continue;
      const range = document.createRange();
      range.setStart(text, start);
      range.setEnd(text, start + wanted.length);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
      return;
    }
  }, sentence);
  await page.locator('.sel-bubble').getByRole('button', { name: 'Rewrite' }).waitFor();
  return page;
}

/** The model requests of the answer (not the router's) since `from`. */
const answerRequests = (from) =>
  model.requests.slice(from).filter((r) => r.path === '/api/chat' && !(r.body.tools ?? []).some((tool) => tool.function?.name === 'classify_intent'));

test('Rewrite and Simplify carry the passage, the reply is reviewed, Accept replaces exactly it and Reject keeps the file', async () => {
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: OLD });
  let expected = OLD;
  for (const [button, prompt, reply, accept] of [
    ['Rewrite', 'Rewrite this passage', 'Seabirds wheeled above the swell.', true],
    ['Simplify', 'Simplify this passage', 'Birds called.', false],
  ]) {
    const sentence = accept ? SENTENCE : 'Seabirds wheeled above the swell.';
    const page = await selectSentence(sentence);
    await page.locator('.sel-bubble').getByRole('button', { name: button }).click();
    // The panel opens for the first time in this page, and keeps the prompt and the passage.
    const panel = page.locator('aside.chat-panel');
    const box = panel.getByRole('textbox', { name: 'Message' });
    await box.waitFor();
    await until('the prompt in the box', async () => (await box.inputValue()) === prompt);
    assert.match(await panel.getByRole('group', { name: 'Selected text' }).textContent(), new RegExp(sentence.replace('.', '\\.')));
    model.script.reply = reply;
    const from = model.requests.length;
    await panel.getByRole('button', { name: 'Send', exact: true }).click();
    await page.locator('.diff-toolbar').waitFor({ timeout: 30000 });
    const asked = answerRequests(from).map((r) => JSON.stringify(r.body.messages));
    assert.ok(asked.some((text) => text.includes('[SELECTED TEXT') && text.includes(sentence)), asked.join('\n'));
    assert.equal(await page.locator('.diff-deletion').textContent(), sentence);
    assert.equal(await page.locator('.diff-addition').textContent(), reply);
    if (accept) {
      await page.locator('.diff-toolbar').getByRole('button', { name: 'Accept' }).click();
      expected = `<p>The harbour was quiet. <span data-ai-authored="true">${reply}</span></p>`;
      await until('the accepted rewrite in the file', async () => (await read()) === expected);
      const history = await until('the snapshot', async () => {
        const entries = await ok('get_scene_history', { scenePath: scene.manuscript_path, maxCount: 100 });
        return entries.some((entry) => entry.message === 'Accepted AI suggestion') && entries;
      });
      assert.ok(history.length > 0);
    } else {
      await page.locator('.diff-toolbar').getByRole('button', { name: 'Reject' }).click();
      await page.locator('.diff-toolbar').waitFor({ state: 'detached' });
      await page.locator('.editor__prose span', { hasText: sentence }).waitFor();
      await page.locator('.editor__status-clean').waitFor();
      assert.equal(await read(), expected);
    }
    await page.close();
  }
});

test('Chat puts the selection into the box, and the message carries it', async () => {
  await ok('write_manuscript', { manuscriptPath: scene.manuscript_path, content: OLD });
  const page = await selectSentence(SENTENCE);
  await page.locator('.sel-bubble').getByRole('button', { name: 'Chat' }).click();
  const panel = page.locator('aside.chat-panel');
  const chip = panel.getByRole('group', { name: 'Selected text' });
  await chip.waitFor();
  assert.match(await chip.textContent(), /Gulls cried over the water\./);
  const box = panel.getByRole('textbox', { name: 'Message' });
  assert.equal(await box.inputValue(), '');
  await box.fill('Is this too plain?');
  model.script.reply = 'It reads well.';
  const from = model.requests.length;
  await panel.getByRole('button', { name: 'Send', exact: true }).click();
  await panel.locator('.chat-message--ai', { hasText: 'It reads well.' }).waitFor({ timeout: 30000 });
  const asked = answerRequests(from).map((r) => JSON.stringify(r.body.messages));
  assert.ok(asked.some((text) => text.includes('[SELECTED TEXT') && text.includes(SENTENCE)), asked.join('\n'));
  assert.equal(await panel.locator('.chat-message--user blockquote').textContent(), SENTENCE);
  // Not a rewrite: no review, the file as it was.
  assert.equal(await page.locator('.diff-toolbar').count(), 0);
  assert.equal(await read(), OLD);
  await page.close();
});
