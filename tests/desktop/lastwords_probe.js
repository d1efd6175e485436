// Runs inside the window "main" for the last-words runs: reports what the Editor shows after the restart,
// then (TYPED set) types a sentence at the end of the scene, or (FIELD_TEXT set) fills a character's
// Backstory, and tells the driver, which closes the window or ends the process DELAY seconds later. With
// neither, it quits after the report.
(async function () {
  const { until, emit } = await openProbeBridge();
  const press = (element) => {
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      element.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
    }
    element.click();
  };
  const result = {};
  try {
    press(await until(() => document.querySelector('nav button[aria-label="Editor"]')));
    const prose = await until(() => document.querySelector('.editor__prose p'));
    result.shown = document.querySelector('.editor__prose').innerText;
    if (TYPED) {
      const paragraph = [...document.querySelectorAll('.editor__prose p')].pop();
      const range = document.createRange();
      range.selectNodeContents(paragraph);
      range.collapse(false);
      document.querySelector('.editor__prose').focus();
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      document.execCommand('insertText', false, TYPED);
      result.dirty = !!(await until(() => document.querySelector('.editor__status-dirty')));
    } else if (FIELD_TEXT) {
      press(await until(() => document.querySelector('nav button[aria-label="Characters"]')));
      const field = await until(() => {
        const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith('Backstory'));
        const entry = [...document.querySelectorAll('.entity-page__entry-main')].find((e) => e.textContent.includes('Mara Quill'));
        if (!label && entry) press(entry);
        return label && document.getElementById(label.htmlFor);
      });
      const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      setValue.call(field, FIELD_TEXT);
      field.dispatchEvent(new Event('input', { bubbles: true }));
      result.dirty = !!(await until(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Save')));
    }
    void prose;
  } catch (error) {
    result.error = String(error);
  }
  emit('pagora-test://result', result);
  if (TYPED || FIELD_TEXT) emit('pagora-test://typed', { delay: DELAY });
  else emit('pagora-test://quit');
})();
