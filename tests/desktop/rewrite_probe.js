// Runs inside the window "main" for the rewrite runs: selects SENTENCE in the Editor and presses each of
// STEPS in the selection bubble, in turn ({button, prompt, typed, decision}). The chat panel must show the
// prompt and the passage; with `typed` the author writes that message. After Send, a rewrite's review is
// read and decided (Accept or Reject) and the scene file and its history are read back; a chat message's
// answer is awaited in the panel. Reports what each step saw.
(async function () {
  const { until, call, emit } = await openProbeBridge();
  const press = (element) => {
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      element.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
    }
    element.click();
  };
  const need = async (what, test) => {
    const value = await until(test, 30000);
    if (!value) throw new Error(`no ${what}`);
    return value;
  };
  const button = (scope, label) => [...(scope?.querySelectorAll('button') ?? [])]
    .find((b) => b.textContent.trim() === label || b.getAttribute('aria-label') === label);
  const read = async () => (await call('read_manuscript', { projectId: PROJECT_ID, manuscriptPath: SCENE_PATH })).value;
  const enter = (element, text) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(element, text);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // Selects `wanted` inside the Editor's text, as a drag over it would.
  const select = (wanted) => {
    const prose = document.querySelector('.editor__prose');
    prose.focus();
    const walker = document.createTreeWalker(prose, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const start = text.textContent.indexOf(wanted);
      if (start < 0) continue;
      const range = document.createRange();
      range.setStart(text, start);
      range.setEnd(text, start + wanted.length);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return true;
    }
    return false;
  };

  const result = { steps: [] };
  try {
    press(await need('Editor button', () => document.querySelector('nav button[aria-label="Editor"]')));
    await need('scene text', () => [...document.querySelectorAll('.editor__prose p')].some((p) => p.textContent.includes(SENTENCE)));
    for (const step of STEPS) {
      const seen = {};
      result.steps.push(seen);
      select(step.sentence);
      press(await need('bubble button', () => button(document.querySelector('.sel-bubble'), step.button)));
      const panel = await need('chat panel', () => document.querySelector('aside.chat-panel'));
      const box = await need('message box', () => panel.querySelector('textarea[aria-label="Message"]'));
      seen.selected = (await need('selected text', () => panel.querySelector('[role="group"][aria-label="Selected text"]'))).textContent;
      seen.prompt = step.prompt ? (await until(() => box.value === step.prompt && box.value, 10000)) || box.value : box.value;
      if (step.typed) enter(box, step.typed);
      const answers = () => [...panel.querySelectorAll('.chat-message--ai')].filter((m) => m.textContent.includes(step.answer)).length;
      const answered = step.answer ? answers() : 0;
      press(await need('Send', () => { const send = button(panel, 'Send'); return send && !send.disabled && send; }));
      if (step.decision) {
        await need('review', () => document.querySelector('.diff-toolbar'));
        seen.deleted = (await until(() => document.querySelector('.diff-deletion')))?.textContent ?? null;
        seen.added = (await until(() => document.querySelector('.diff-addition')))?.textContent ?? null;
        press(button(document.querySelector('.diff-toolbar'), step.decision));
        await need('the review closed', () => !document.querySelector('.diff-toolbar'));
        await need('the chapter saved', () => document.querySelector('.editor__status-clean'));
        if (step.decision === 'Accept') {
          await until(async () => (await read()) === step.expected);
          const history = await until(async () => {
            const entries = (await call('get_scene_history', { projectId: PROJECT_ID, scenePath: SCENE_PATH, maxCount: 100 })).value;
            return (entries ?? []).some((entry) => entry.message === 'Accepted AI suggestion') && entries;
          });
          seen.history = (history || []).map((entry) => entry.message);
        }
        seen.file = await read();
      } else {
        seen.answer = !!(await until(() => answers() > answered));
        seen.quoted = [...panel.querySelectorAll('.chat-message--user blockquote')].pop()?.textContent ?? null;
        seen.review = !!document.querySelector('.diff-toolbar');
        seen.file = await read();
      }
    }
  } catch (error) {
    result.error = String(error);
  }
  emit('pagora-test://result', result);
  emit('pagora-test://quit');
})();
