// Runs inside the window "main" for the story-bible run (a project with Mara in its scene): opens Mara's
// reference twice from the editor's context panel, then drops a PNG on her image zone.
(async function () {
  const { until, heard, call, shell, emit } = await openProbeBridge();
  const press = (element) => {
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      element.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
    }
    element.click();
  };
  const byText = (selector, text) => () => [...document.querySelectorAll(selector)].find((element) => element.textContent.includes(text));

  const result = {};
  try {
    press(await until(() => document.querySelector('nav button[aria-label="Editor"]')));
    await until(() => document.querySelector('.editor__prose'));
    const toggle = [...document.querySelectorAll('button')].find((button) => button.getAttribute('aria-label') === 'Open Context Panel');
    if (toggle) press(toggle);
    press(await until(byText('.scene-ctx__card-head', 'Mara Quill')));
    const open = await until(byText('.scene-ctx__link', 'Open Reference'));
    const references = async () => {
      const answer = await shell('window_labels');
      return answer.ok ? answer.value.filter((label) => label.startsWith('ref-')) : [];
    };
    press(open);
    const size = await heard('pagora-test://reference', (payload) => payload && payload.title);
    result.reference = size && size.payload;
    press(open);
    // The shell answers in order: once two of the probe's own calls are answered, a window the second
    // request made would be listed.
    await references();
    result.referenceLabels = await references();

    press(await until(() => document.querySelector('nav button[aria-label="Characters"]')));
    // Her entry is pressed until her form shows, so that a slow first render on a busy machine is waited for.
    const zone = await until(() => {
      const shown = document.querySelector('.featured-image__zone');
      const entry = byText('.entity-page__entry-main', 'Mara Quill')();
      if (!shown && entry) press(entry);
      return shown;
    });
    if (!zone) throw new Error(`no image zone on ${document.querySelector('#root')?.innerText.slice(0, 300)}`);
    const rect = zone.getBoundingClientRect();
    emit('pagora://file-drop', { paths: [OUTSIDE_IMAGE], x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 });
    const image = await until(() => {
      const shown = document.querySelector('.featured-image__img');
      return shown && shown.complete && shown.naturalWidth > 0 ? shown : null;
    });
    result.imageWidth = image ? image.naturalWidth : null;
    const characters = await call('get_all_characters', { projectId: PROJECT_ID });
    result.featuredImage = characters.ok ? characters.value.find((c) => c.name === 'Mara Quill').featured_image : null;
  } catch (error) {
    result.error = String(error);
  }
  emit('pagora-test://result', result);
  emit('pagora-test://quit');
})();
