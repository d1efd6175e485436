// Runs inside the desktop window "main" for bench/editor_typing_desktop_bench.py: opens the Editor on the restored
// project's chapter, lays a plain contenteditable holding PLAIN_HTML over the page in the editor's font and column
// width, and types KEYS keys at the end of the middle paragraph of the middle scene, into the Editor and into the
// plain copy in alternating blocks, ROUNDS of each. Each key is pressed in the window as the display delivers one
// and timed from its keydown to the next animation frame after it, and to the task that frame queues (its paint has
// been issued by then), the same way for both; the next key waits for that, then for a typist's uneven pause.
(async function () {
  const { until, emit, pause } = await openProbeBridge();
  const result = { editor: [], plain: [] };
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  let recorded = null;
  // Where each key's time went, seen from the page: waiting for its keydown, the keydown up to the input event
  // (handlers before the text goes in), the input event up to the first task after it (observers and handlers of
  // the change), from there to the animation frame, and the frame's own work up to the task it queues.
  let current = null;
  window.addEventListener(
    'keydown',
    (event) => {
      const now = performance.now();
      // The event's own time stamp, taken as the web process received the key (so its wait in the queue
      // counts), when it is on the page's clock; else the handler's. Both clocks tick in whole milliseconds here.
      const start = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
      const key = (current = { start, dispatched: now, input: null, settled: null });
      requestAnimationFrame(() => {
        const atFrame = performance.now();
        setTimeout(() => {
          const since = (time) => (time === null ? null : time - start);
          recorded?.({ frame: atFrame - start, paint: performance.now() - start, dispatched: since(key.dispatched),
            input: since(key.input), settled: since(key.settled) });
        }, 0);
      });
    },
    true,
  );
  window.addEventListener(
    'input',
    () => {
      const key = current;
      if (!key || key.input !== null) return;
      key.input = performance.now();
      setTimeout(() => (key.settled = performance.now()), 0);
    },
    true,
  );
  let state = 17;
  const rhythm = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return 20 + (state % 41);
  };
  const placeAtEnd = async (root, paragraph) => {
    paragraph.scrollIntoView({ block: 'center' });
    root.focus();
    const range = document.createRange();
    range.selectNodeContents(paragraph);
    range.collapse(false);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    await frame();
    await frame();
  };
  try {
    const press = await until(() => document.querySelector('nav button[aria-label="Editor"]'), 120000);
    if (!press) throw new Error('no Editor button');
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      press.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
    }
    press.click();
    const loaded = await until(
      () => [...document.querySelectorAll('.editor-break__label')].some((label) => label.textContent.includes('Scene 3')),
      300000,
    );
    if (!loaded) throw new Error('the chapter did not open');
    if (!(await until(() => !document.querySelector('.editor-status-bar__loading'), 300000))) throw new Error('still loading');
    const proseElement = document.querySelector('.editor__prose');
    const prose = getComputedStyle(proseElement);
    const plain = document.createElement('div');
    plain.id = 'plain-editable';
    plain.contentEditable = 'true';
    plain.spellcheck = proseElement.spellcheck;
    plain.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:9999;background:#fff;color:#000;display:none';
    plain.style.padding = `24px calc((100% - ${prose.width}) / 2)`;
    plain.style.font = `${prose.fontSize}/${prose.lineHeight} ${prose.fontFamily}`;
    plain.innerHTML = PLAIN_HTML;
    document.body.appendChild(plain);
    const shown = proseElement.querySelectorAll('p').length;
    if (shown < plain.children.length) throw new Error(`the Editor shows ${shown} of ${plain.children.length} paragraphs`);
    const editorParagraph = () => {
      const children = Array.from(proseElement.children);
      const breaks = children.filter((el) => el.hasAttribute('data-scene-break'));
      const paragraphs = children.filter((el) => el.tagName === 'P');
      return paragraphs[paragraphs.indexOf(children[children.indexOf(breaks[1]) + 1]) + MIDDLE];
    };
    const sides = {
      editor: {
        root: proseElement,
        enter: async () => {
          plain.style.display = 'none';
          await placeAtEnd(proseElement, editorParagraph());
        },
      },
      plain: {
        root: plain,
        enter: async () => {
          plain.style.display = 'block';
          await placeAtEnd(plain, plain.children[PER_SCENE_PARAGRAPHS + MIDDLE]);
        },
      },
    };
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const side of ['editor', 'plain']) {
        await sides[side].enter();
        const before = sides[side].root.textContent.length;
        const block = [];
        for (let index = 0; index < KEYS; index += 1) {
          const timed = new Promise((resolve) => (recorded = resolve));
          emit('pagora-test://key', index % 10 === 9 ? 'space' : 'a');
          const time = await Promise.race([timed, pause(20000).then(() => null)]);
          if (!time) throw new Error(`${side}: key ${index} of round ${round} brought no keydown`);
          block.push(time);
          await pause(rhythm());
        }
        recorded = null;
        // Both must have taken the text, or the figures time keys that did nothing.
        await until(() => sides[side].root.textContent.length >= before + KEYS, 20000);
        const grown = sides[side].root.textContent.length - before;
        if (grown !== KEYS) throw new Error(`${side}: ${KEYS} keys grew the text by ${grown}`);
        result[side].push(block);
      }
    }
    result.agent = navigator.userAgent;
  } catch (error) {
    result.error = String(error);
  }
  emit('pagora-test://result', result);
  emit('pagora-test://quit');
})();
