// Runs inside the window "main" for the typing runs: reports what the Editor shows, then types TYPED at the
// end of the scene one key every KEY_MS ms without a pause, and says how many keys it has typed after
// every eighth. The driver ends the process with SIGKILL DELAY seconds after the first key.
(async function () {
  const { until, emit, pause } = await openProbeBridge();
  const press = (element) => {
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      element.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
    }
    element.click();
  };
  const result = {};
  try {
    press(await until(() => document.querySelector('nav button[aria-label="Editor"]')));
    await until(() => document.querySelector('.editor__prose p'));
    result.shown = document.querySelector('.editor__prose').innerText;
    const paragraph = [...document.querySelectorAll('.editor__prose p')].pop();
    const range = document.createRange();
    range.selectNodeContents(paragraph);
    range.collapse(false);
    document.querySelector('.editor__prose').focus();
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  } catch (error) {
    result.error = String(error);
  }
  emit('pagora-test://result', result);
  if (result.error) return emit('pagora-test://quit');
  emit('pagora-test://typed', { delay: DELAY });
  const start = Date.now();
  for (let index = 0; index < TYPED.length; index += 1) {
    document.execCommand('insertText', false, TYPED[index]);
    if ((index + 1) % 8 === 0) emit('pagora-test://progress', { typed: index + 1 });
    await pause(Math.max(0, start + (index + 1) * KEY_MS - Date.now()));
  }
})();
