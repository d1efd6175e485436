// Runs inside the window "main" for the frame run (setup done, no project): the window's size limit,
// menu clicks as the frame answers them, and the theme carried to a second window.
(async function () {
  const { seen, until, heard, capture, call, shell, emit } = await openProbeBridge();
  const press = (element) => {
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      element.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
    }
    element.click();
  };

  const result = {};
  try {
    // The frame is up once the projects home shows.
    result.home = !!(await until(() => document.querySelector('.welcome__settings'), 20000));

    const size = [innerWidth, innerHeight];
    emit('pagora-test://resize', { width: 800, height: 500 });
    result.resized = !!(await until(() => innerWidth !== size[0] || innerHeight !== size[1]));
    await capture('small');

    // New Window: the frame opens a window through the shell.
    emit('pagora-test://menu', 'file-new-window');
    const labels = await until(async () => {
      const answer = await shell('window_labels');
      return answer.ok && answer.value.length === 2 ? answer.value : null;
    });
    result.labelsAfterNewWindow = labels;
    const other = labels ? labels.find((label) => label !== 'main') : null;
    const themeOf = (theme) => (payload) => payload && payload.label === other && payload.theme === theme;
    result.otherDark = !!(await heard('pagora-test://theme', themeOf('dark')));
    // The new window announces its theme when it starts; that must not cross the choice below.
    await heard('pagora://theme-sync', (payload) => payload && payload.source === other);

    // The author picks the light theme in Settings > Appearance of this window.
    press(await until(() => document.querySelector('.welcome__settings')));
    const tab = await until(() => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes('Appearance')));
    if (tab) press(tab);
    const light = await until(() => document.querySelector('.theme-card--light'));
    if (light) press(light);
    result.mainTheme = await until(() => document.documentElement.getAttribute('data-theme') === 'light' && 'light');
    result.otherLight = !!(await heard('pagora-test://theme', themeOf('light')));

    // With a project open: Replay Walkthrough starts the tour, Save asks where and saves there.
    press(await until(() => document.querySelector('nav button[aria-label="Projects"]')));
    press(await until(() => document.querySelector('.welcome__card')));
    const name = await until(() => document.querySelector('input[aria-label="Project name"]'));
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(name, 'Menu Novel');
    name.dispatchEvent(new Event('input', { bubbles: true }));
    press(await until(() => document.querySelector('.welcome__name-form .btn--primary:not([disabled])')));
    // The frame switches the project items on when the project opens.
    result.projectOpen = !!(await heard('pagora-test://project-item', (item) => item && item.id === 'file-save' && item.enabled));
    emit('pagora-test://menu', 'help-replay-walkthrough');
    result.tour = !!(await until(() => document.querySelector('.pagora-tour')));
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    emit('pagora-test://menu', 'file-save');
    const target = `${WORK_DIR}/Menu Novel.pagora`;
    result.savedAs = !!(await until(async () => {
      const recent = await call('get_recent_projects');
      return recent.ok && recent.value.some((entry) => entry.pagora_file_path === target);
    }));

    // Start Setup Wizard: the frame shows the wizard over the page.
    emit('pagora-test://menu', 'help-setup-wizard');
    result.wizard = !!(await until(() => document.querySelector('.setup-wizard')));
  } catch (error) {
    result.error = String(error);
  }
  emit('pagora-test://result', result);
  emit('pagora-test://quit');
})();
