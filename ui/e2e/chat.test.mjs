// The chat panel and the Memory tab against `pagora serve` and a scripted model server: conversations,
// stored replies rendered inert, batch proposals written back, ratings, the debug report, streaming with
// Stop, and the memory limits; with screenshots.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { call, ok as okCall, screenshot, startSuite, stopSuite } from './harness.mjs';
import { startModelServer } from './modelServer.mjs';
import { assertNoSidewaysOverflow, setTheme, settled, shootAll, SIZES } from './shots.mjs';

let server;
let browser;
let model;
let projectId;
let turnMissing = '';
const SECRET = 'sk-e2e-0123456789abcdef';

before(async () => {
  model = await startModelServer();
  // Ratings and debug reports go to the scripted server too, never out of the machine.
  process.env.PAGORA_TEST_SERVICE_URL = model.url;
  ({ server, browser } = await startSuite({
    setup_completed: true,
    walkthrough_completed: true,
    provider_type: 'ollama',
    ollama_base_url: model.url,
    generation_model: 'scripted:latest',
    router_model: 'scripted:latest',
    summarise_model: 'scripted:latest',
    openai_api_key: SECRET,
  }));
  projectId = (await okCall(server, 'create_project', { name: 'Tidewater' })).project_id;
  const probe = await call(server, 'chat_cancel_generation');
  if (!probe.ok && /not found/i.test(JSON.stringify(probe.value))) turnMissing = 'this build has no chat turn command yet';
});

after(async () => {
  await stopSuite({ server, browser });
  await model?.stop();
});

const ok = (cmd, args) => okCall(server, cmd, { projectId, ...args });

async function newPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.address);
  return page;
}

/** Opens the Editor page and the chat panel on it. */
async function openPanel(page) {
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Editor' }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Editor' }).click();
  const panel = page.locator('aside.chat-panel');
  await panel.waitFor();
  const opener = panel.getByRole('button', { name: 'Open AI Assistant' });
  if (await opener.count()) await opener.click();
  await panel.getByRole('button', { name: 'Conversations' }).waitFor();
  return panel;
}

/** Opens the named conversation from the list. */
async function openConversation(panel, name) {
  await panel.getByRole('button', { name: 'Conversations' }).click();
  await panel.locator('.chat-list__open', { hasText: name }).first().click();
}

async function conversation(name, messages) {
  const group = await ok('create_chat_group', { name, category: 'brainstorm' });
  const stored = [];
  for (const [role, content] of messages) stored.push(await ok('add_chat_message', { groupId: group.id, role, content, tokenCount: null }));
  return { group, stored };
}

const proposals = (list) =>
  `<!--tool_proposals:${JSON.stringify(list.map(([tool_name, args]) => ({ tool_name, arguments: args, status: 'proposed' })))}-->\nHere is what I would add.`;

test('the panel opens on a project page with an empty list, and "+" puts "New conversation" at the top', async () => {
  const page = await newPage();
  const panel = await openPanel(page);
  await panel.getByRole('button', { name: 'Conversations' }).click();
  const list = panel.getByRole('region', { name: 'Conversations' });
  await list.getByText('No conversations yet').waitFor();
  await shootAll(page, 'chat-list-empty', async () => {
    const again = await openPanel(page);
    await again.getByRole('button', { name: 'Conversations' }).click();
    await again.getByText('No conversations yet').waitFor();
  });
  // The last reopening left the list open.
  const reopened = page.locator('aside.chat-panel');
  await reopened.getByRole('region', { name: 'Conversations' }).getByRole('button', { name: 'New conversation' }).click();
  await reopened.getByRole('heading', { name: 'New conversation' }).waitFor();
  const groups = await ok('list_chat_groups');
  assert.equal(groups[0].name, 'New conversation');
  await reopened.getByRole('button', { name: 'Conversations' }).click();
  const first = reopened.locator('.chat-list__row').first();
  assert.equal(await first.locator('.chat-list__open').textContent(), 'New conversation');
  assert.match(await first.getAttribute('class'), /chat-list__row--active/);
  await page.close();
});

test('a stored reply renders its Markdown with no markup of its own; ratings open the six reasons', async () => {
  await conversation('Inert reply', [
    ['user', 'Describe the cat'],
    ['assistant', 'The cat was **brave** <img src=x onerror="window.__ran=1"> and <script>window.__ran=2</script> quiet.'],
  ]);
  const page = await newPage();
  const panel = await openPanel(page);
  await openConversation(panel, 'Inert reply');
  const reply = panel.locator('.chat-message--ai').first();
  await reply.locator('strong', { hasText: 'brave' }).waitFor();
  assert.equal(await panel.locator('.chat-messages img').count(), 0);
  assert.equal(await panel.locator('.chat-messages script').count(), 0);
  assert.equal(await page.evaluate(() => window.__ran ?? null), null);
  await reply.getByTitle('Good response').waitFor();
  await reply.getByTitle('Poor response').click();
  const picker = reply.getByRole('menu', { name: 'What went wrong?' });
  assert.deepEqual(await picker.getByRole('menuitem').allTextContents(), [
    'Ignored my instructions',
    'Poor writing quality',
    'Hallucinated / made things up',
    'Wrong tone or style',
    'Continuity error',
    'Other',
  ]);
  // Whether or not the feedback command exists yet, the rating shows at once and stays.
  await picker.getByRole('menuitem', { name: 'Other' }).click();
  await reply.locator('.chat-rating__btn--down').waitFor();
  assert.equal(await reply.getByRole('menu').count(), 0);
  await page.close();
});

test('after a reload of the page the conversation that was open opens again', async () => {
  await conversation('Flood tide', [['user', 'When does the flood come?']]);
  await conversation('Ebb tide', [['user', 'Where does the ebb leave the boats?']]);
  const page = await newPage();
  const panel = await openPanel(page);
  await openConversation(panel, 'Ebb tide');
  await panel.getByText('Where does the ebb leave the boats?').waitFor();
  await page.reload();
  const reopened = await openPanel(page);
  await reopened.getByRole('heading', { name: 'Ebb tide' }).waitFor();
  await reopened.getByText('Where does the ebb leave the boats?').waitFor();
  await reopened.getByRole('button', { name: 'Conversations' }).click();
  const active = reopened.locator('.chat-list__row--active .chat-list__open');
  assert.equal(await active.textContent(), 'Ebb tide');
  // Each shot is taken after a reload of its own.
  await shootAll(page, 'chat-reopened-after-reload', async () => {
    const panel = await openPanel(page);
    await panel.getByText('Where does the ebb leave the boats?').waitFor();
  });
  await page.close();
});

test('an accepted proposal shows on the page beside the panel without a reload', async () => {
  await conversation('Cast', [['user', 'Add the ferryman'], ['assistant', proposals([['create_character', { name: 'Tobias Vell' }]])]]);
  const page = await newPage();
  const rail = page.getByRole('navigation', { name: 'Pagora navigation' });
  await rail.getByRole('button', { name: 'Characters', exact: true }).waitFor({ timeout: 10000 });
  await rail.getByRole('button', { name: 'Characters', exact: true }).click();
  const list = page.locator('.entity-page');
  await list.waitFor();
  assert.equal(await list.getByText('Tobias Vell').count(), 0);
  const panel = page.locator('aside.chat-panel');
  const opener = panel.getByRole('button', { name: 'Open AI Assistant' });
  if (await opener.count()) await opener.click();
  await openConversation(panel, 'Cast');
  await panel.locator('.chat-message--ai').getByRole('button', { name: 'Accept', exact: true }).click();
  // The back end says the characters changed; the page loads them again.
  await list.getByText('Tobias Vell').first().waitFor();
  await page.close();
});

test('a stored message with three proposals is in batch mode and Exclude is written back; two plain proposals each decide alone', async () => {
  const { group } = await conversation('Batch', [
    ['user', 'Fill in the harbour'],
    ['assistant', proposals([['create_item', { name: 'Lantern', description: 'Brass, dented.' }], ['create_location', { name: 'Pier', mood: 'Grey' }], ['create_book', { title: 'Book Two' }]])],
    ['user', 'And two more'],
    ['assistant', proposals([['create_item', { name: 'Rope' }], ['create_chapter', { book_name: 'Book Two', title: 'Arrival' }]])],
  ]);
  const page = await newPage();
  const panel = await openPanel(page);
  await openConversation(panel, 'Batch');
  const batch = panel.locator('.chat-message--ai').first();
  await batch.getByText('3 of 3 included').waitFor();
  await batch.getByRole('button', { name: 'Accept All (3)' }).waitFor();
  await batch.getByRole('button', { name: 'Dismiss All' }).waitFor();
  const plain = panel.locator('.chat-message--ai').nth(1);
  assert.equal(await plain.getByRole('button', { name: 'Accept', exact: true }).count(), 2);
  assert.equal(await plain.getByRole('button', { name: 'Dismiss', exact: true }).count(), 2);
  await shootAll(page, 'chat-cards', async () => {
    await openConversation(await openPanel(page), 'Batch');
    await page.getByText('3 of 3 included').waitFor();
  });
  const again = page.locator('aside.chat-panel');
  await again.getByRole('button', { name: 'Exclude' }).first().click();
  await again.getByText('2 of 3 included').waitFor();
  await again.getByText('Excluded').waitFor();
  const stored = await ok('get_chat_messages', { groupId: group.id });
  const written = stored[1].content;
  assert.match(written, /^<!--tool_proposals:.*-->\nHere is what I would add\.$/);
  const statuses = JSON.parse(/<!--tool_proposals:(.+?)-->/.exec(written)[1]).map((p) => p.status);
  assert.deepEqual(statuses, ['dismissed', 'proposed', 'proposed']);
  await page.close();
});

test('"Send debug report" is absent in an empty conversation and opens the confirmation box in one with messages', async () => {
  await conversation('Quiet', []);
  await conversation('Talkative', [['user', 'Hello there'], ['user', `My key is ${SECRET}`]]);
  const page = await newPage();
  const panel = await openPanel(page);
  await openConversation(panel, 'Quiet');
  await panel.getByRole('heading', { name: 'Quiet' }).waitFor();
  assert.equal(await panel.getByTitle('Send debug report').count(), 0);
  await openConversation(panel, 'Talkative');
  await panel.getByText('Hello there').waitFor();
  await panel.getByTitle('Send debug report').click();
  const box = panel.getByRole('dialog', { name: 'Send debug report' });
  await box.getByText('This will send the full chat conversation (your messages and AI responses) to the Pagora team for debugging.').waitFor();
  await box.locator('strong', { hasText: "Do not use this if your chat contains personal information you don't want to share." }).waitFor();
  await box.getByPlaceholder('What went wrong? (optional)').fill('Testing');
  await box.getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await box.count(), 0);
  // A refusal in the service's compact form shows its own text; a later report goes through.
  model.script.report = { status: 400, body: '{"error":"Report too large"}' };
  await panel.getByTitle('Send debug report').click();
  await box.getByPlaceholder('What went wrong? (optional)').fill('  It looped  ');
  await box.getByRole('button', { name: 'Send Report' }).click();
  await panel.getByText('Report too large').waitFor();
  model.script.report = { status: 204, body: '' };
  await panel.getByTitle('Send debug report').click();
  assert.equal(await box.getByPlaceholder('What went wrong? (optional)').inputValue(), '  It looped  ');
  await box.getByRole('button', { name: 'Send Report' }).click();
  await panel.getByText('Debug report sent — thank you!').waitFor();
  const reports = model.requests.filter((r) => r.path === '/api/ai-debug-report');
  assert.equal(reports.length, 2);
  assert.equal(reports[1].body.group_name, 'Talkative');
  assert.equal(reports[1].body.user_notes, 'It looped');
  assert.equal(reports[1].body.messages[0].content, 'Hello there');
  assert.ok(!JSON.stringify(reports).includes(SECRET), 'the report holds the key');
  await page.close();
});

test('a sent message shows at once, then its reply streams in rendered inert and renames the conversation', async (t) => {
  if (turnMissing) {
    t.skip(turnMissing);
    return;
  }
  model.script.reply = 'A **brave** reply <img src=x onerror="window.__ran=1"> arrives slowly.';
  // Without a title from the router the conversation is named after the message.
  model.script.title = '';
  model.script.hold = false;
  const page = await newPage();
  const panel = await openPanel(page);
  await panel.getByRole('button', { name: 'New', exact: true }).click();
  await panel.getByRole('textbox', { name: 'Message' }).fill('Say something brave');
  // While no event reaches the page, it shows the message and the placeholder status by itself.
  let releasePolls;
  const polls = new Promise((resolve) => (releasePolls = resolve));
  await page.route('**/ipc/poll*', async (route) => {
    await polls;
    // Removing the route may already have let the held polls through.
    await route.continue().catch(() => {});
  });
  await panel.getByRole('button', { name: 'Send', exact: true }).click();
  await panel.locator('.chat-message--user', { hasText: 'Say something brave' }).waitFor();
  await panel.locator('.chat-message__status', { hasText: 'Analysing message...' }).waitFor();
  releasePolls();
  await page.unroute('**/ipc/poll*');
  await panel.locator('.chat-message--ai strong', { hasText: 'brave' }).waitFor({ timeout: 30000 });
  await panel.getByRole('heading', { name: 'Say something brave' }).waitFor({ timeout: 30000 });
  assert.equal(await panel.locator('.chat-messages img').count(), 0);
  assert.equal(await page.evaluate(() => window.__ran ?? null), null);
  await page.close();
});

test('an answer of nothing but unreadable lines shows its error in the panel, not an empty reply', async (t) => {
  if (turnMissing) {
    t.skip(turnMissing);
    return;
  }
  model.script.garbage = true;
  model.script.hold = false;
  try {
    const page = await newPage();
    const panel = await openPanel(page);
    await panel.getByRole('button', { name: 'New', exact: true }).click();
    await panel.getByRole('textbox', { name: 'Message' }).fill('Answer me');
    await panel.getByRole('button', { name: 'Send', exact: true }).click();
    await panel.locator('.chat-panel__error', { hasText: "The model's answer could not be read." }).waitFor({ timeout: 30000 });
    assert.equal(await panel.locator('.chat-message--ai').count(), 0);
    await page.close();
  } finally {
    model.script.garbage = false;
  }
});

test('a reply streams while held, in both themes and sizes; Stop keeps the text with "(generation cancelled)" and one reply', async (t) => {
  if (turnMissing) {
    t.skip(turnMissing);
    return;
  }
  model.script.reply = 'First words, then the rest of a long answer about the harbour at dawn.';
  const page = await newPage();
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    await page.reload();
    const panel = await openPanel(page);
    model.script.hold = true;
    await panel.getByRole('button', { name: 'New', exact: true }).click();
    await panel.getByRole('textbox', { name: 'Message' }).fill('Tell me about the harbour');
    await panel.getByRole('button', { name: 'Send', exact: true }).click();
    await panel.locator('.chat-message--streaming', { hasText: 'First' }).waitFor({ timeout: 30000 });
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await screenshot(page, `chat-streaming-${theme}-${width}x${height}`);
      await assertNoSidewaysOverflow(page, `chat streaming ${theme} ${width}x${height}`);
    }
    model.release();
    await panel.getByRole('button', { name: 'Send', exact: true }).waitFor({ timeout: 30000 });
  }
  await setTheme(page, 'dark');
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.reload();
  const live = await openPanel(page);
  model.script.hold = true;
  await live.getByRole('button', { name: 'New', exact: true }).click();
  await live.getByRole('textbox', { name: 'Message' }).fill('Another long one');
  await live.getByRole('button', { name: 'Send', exact: true }).click();
  await live.locator('.chat-message--streaming', { hasText: 'First' }).waitFor({ timeout: 30000 });
  const doneArrived = page.waitForResponse(
    async (response) => response.url().includes('/ipc/poll') && (await response.text().catch(() => '')).includes('"type":"done"'),
    { timeout: 30000 },
  );
  await live.getByRole('button', { name: 'Stop' }).click();
  const reply = live.locator('.chat-message--ai');
  await reply.locator('em', { hasText: '(generation cancelled)' }).waitFor();
  assert.equal(await reply.count(), 1);
  model.release();
  // The turn's late "done" replaces the kept text when it has content and leaves it otherwise: one reply.
  await doneArrived;
  await settled(page);
  assert.equal(await reply.count(), 1);
  assert.match(await reply.textContent(), /^First/);
  await page.close();
});

test('the Memory tab with 15 memories shows the hint, and "Save Memory" stays disabled for spaces', async () => {
  for (let n = 1; n <= 15; n += 1) {
    await ok('add_project_memory', { category: ['decision', 'definition', 'constraint', 'note'][n % 4], content: `Rule number ${n} of the harbour.`, sourceGroupId: null });
  }
  const page = await newPage();
  const openTab = async () => {
    await page.getByRole('navigation', { name: 'Pagora navigation' }).getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('tab', { name: 'Memory' }).click();
    await page.getByText('15/20 memories used. Consider reviewing for outdated entries.').waitFor();
  };
  await page.getByRole('navigation', { name: 'Pagora navigation' }).waitFor({ timeout: 10000 });
  await openTab();
  await page.getByText('Memories (15)').waitFor();
  await page.getByRole('button', { name: '+ Add Memory' }).click();
  await page.getByPlaceholder('What should the AI remember?').fill('    ');
  assert.equal(await page.getByRole('button', { name: 'Save Memory' }).isDisabled(), true);
  await shootAll(page, 'memory-tab', openTab);
  await page.close();
});
