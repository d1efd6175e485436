import { afterEach, describe, expect, it, vi } from 'vitest';
import { emit, listen, setTransport, type ProjectClaim, type ProjectHolder } from '../ipc';
import { setPlatform } from '../ipc/window';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { PROJECT_FOUND, PROJECT_QUERY, referenceWindowLabel, referenceWindowTitle, safeFileName } from '../base/crossWindow';
import { focusWindowWithProject } from './projectQueries';
import { backupFileName } from './menuEvents';

afterEach(() => {
  setTransport(null);
  setPlatform(null);
  vi.useRealTimers();
});

describe('file names from a project name', () => {
  it.each([
    ['A/B: story', 'A_B_ story'],
    ['a/b:c?', 'a_b_c_'],
    ['???', '___'],
    ['   ', 'Untitled'],
    ['  Harbour Lights  ', 'Harbour Lights'],
    ['x\\y*z"<>|', 'x_y_z____'],
  ])('%j gives %j', (name, safe) => {
    expect(safeFileName(name)).toBe(safe);
  });

  it('names a backup with the UTC date', () => {
    expect(backupFileName('A/B: story', new Date('2026-03-03T23:30:00Z'))).toBe('A_B_ story-backup-2026-03-03.pagora');
  });
});

describe('reference windows', () => {
  it('labels and titles them', () => {
    expect(referenceWindowLabel('character', 'ab12-cd.34 /x')).toBe('ref-character-ab12-cd34x');
    expect(referenceWindowTitle('Mira', 'world_entry')).toBe('Mira — World Building Reference');
    expect(referenceWindowTitle('Mira', 'character')).toBe('Mira — Character Reference');
    expect(referenceWindowTitle('The Flood', 'event')).toBe('The Flood — Event Reference');
    expect(referenceWindowLabel('world_entry', 'w-1')).toBe('ref-world_entry-w-1');
  });
});

describe('the project query', () => {
  it('answers false at once without an id or a file', async () => {
    fakeBackEnd({});
    expect(await focusWindowWithProject(null, null)).toBe(false);
  });

  it('focuses the window that answers and ignores an answer from itself', async () => {
    fakeBackEnd({});
    const focused: string[] = [];
    setPlatform({ focusWindow: async (label) => void focused.push(label) });
    const stop = listen('pagora://project-query', () => {
      void emit(PROJECT_FOUND, { windowLabel: 'main' });
      void emit(PROJECT_FOUND, { windowLabel: 'window-2' });
    });
    expect(await focusWindowWithProject('p1', null)).toBe(true);
    expect(focused).toEqual(['window-2']);
    stop();
  });

  it('answers false when nobody answers within 150 ms', async () => {
    vi.useFakeTimers();
    fakeBackEnd({});
    const answer = focusWindowWithProject(null, '/tmp/a.pagora');
    await vi.advanceTimersByTimeAsync(149);
    let settled = false;
    void answer.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await answer).toBe(false);
  });

  it('a window with the project answers queries from others by id or by file', async () => {
    fakeBackEnd({});
    const { answerProjectQueries } = await import('./projectQueries');
    useProjectStore.setState({ activeProject: testProject({ name: 'N', pagora_file_path: '/f.pagora' }) });
    const answers: unknown[] = [];
    const stopAnswers = answerProjectQueries();
    const stopFound = listen(PROJECT_FOUND, (p) => answers.push(p));
    await emit('pagora://project-query', { projectId: 'p1', requester: 'window-9' });
    await emit('pagora://project-query', { filePath: '/f.pagora', requester: 'window-9' });
    await emit('pagora://project-query', { projectId: 'p2', requester: 'window-9' });
    await emit('pagora://project-query', { projectId: 'p1', requester: 'main' });
    expect(answers).toEqual([{ windowLabel: 'main' }, { windowLabel: 'main' }]);
    stopAnswers();
    stopFound();
    useProjectStore.setState({ activeProject: null });
  });

  it('tabs of a browser that share the label "main" tell each other apart: the holder answers, the asking tab says where the project is', async () => {
    fakeBackEnd({});
    const { answerProjectQueries, openElsewhereText } = await import('./projectQueries');
    const focused: string[] = [];
    setPlatform({ focusWindow: async (label) => void focused.push(label) });
    useProjectStore.setState({ activeProject: testProject({ name: 'Tidewater' }), error: null });
    const answers: Array<{ to?: string; name?: string }> = [];
    const stopAnswers = answerProjectQueries();
    const stopFound = listen<{ to?: string; name?: string }>(PROJECT_FOUND, (found) => answers.push(found));
    await emit(PROJECT_QUERY, { projectId: 'p1', requester: 'main', page: 'main#other-tab' });
    expect(answers).toEqual([expect.objectContaining({ windowLabel: 'main', to: 'main#other-tab', name: 'Tidewater' })]);
    stopAnswers();
    stopFound();

    // Asking: the other tab under the same label answers; it cannot be brought forward, so this page says so.
    const stopOther = listen<{ page: string }>(PROJECT_QUERY, (query) => {
      void emit(PROJECT_FOUND, { windowLabel: 'main', page: 'main#other-tab', to: 'someone-else' });
      void emit(PROJECT_FOUND, { windowLabel: 'main', page: 'main#other-tab', to: query.page, name: 'Tidewater' });
    });
    expect(await focusWindowWithProject('p1', null)).toBe(true);
    expect(focused).toEqual([]);
    expect(useProjectStore.getState().error).toBe(openElsewhereText('Tidewater'));
    expect(openElsewhereText('Tidewater')).toBe('"Tidewater" is open in another window or tab. Work on it there, or close it there first.');
    stopOther();
    useProjectStore.setState({ activeProject: null, error: null });
  });
});

describe('the back end that knows which page holds which project', () => {
  /** A served page's transport whose claims answer `holder`; records what the page holds. */
  function servedPage(holder: ProjectHolder | null) {
    const held: Array<ProjectClaim | null> = [];
    const asked: Array<[string | null, string | null]> = [];
    setTransport({
      invoke: async () => null,
      emit: async () => {},
      openChannel: () => 'c',
      closeChannel: () => {},
      listen: () => () => {},
      claims: {
        holder: async (projectId, filePath) => {
          asked.push([projectId, filePath]);
          return holder;
        },
        hold: async (claim) => {
          held.push(claim);
          return null;
        },
        closed: async () => {},
      },
    });
    return { held, asked };
  }

  it('answers at once, with no wait for other pages: a held project is refused with where it is, a free one opens', async () => {
    vi.useFakeTimers();
    const { openElsewhereText } = await import('./projectQueries');
    for (const [holder, refused] of [[{ window_label: 'main', name: 'Tidewater' }, true], [null, false]] as const) {
      useProjectStore.setState({ error: null });
      const { asked } = servedPage(holder);
      // Settles without any timer running.
      expect(await focusWindowWithProject('p1', '/f.pagora')).toBe(refused);
      expect(asked).toEqual([['p1', '/f.pagora']]);
      expect(useProjectStore.getState().error).toBe(refused ? openElsewhereText('Tidewater') : null);
    }
    useProjectStore.setState({ error: null });
  });

  it('a holder among the windows this page opened is brought forward; one it cannot reach is named', async () => {
    const { openElsewhereText } = await import('./projectQueries');
    const focused: string[] = [];
    setPlatform({ listWindows: async () => ['main', 'window-7'], focusWindow: async (label) => void focused.push(label) });
    for (const [label, error] of [['window-7', null], ['window-9', openElsewhereText('Tidewater')]] as const) {
      useProjectStore.setState({ error: null });
      servedPage({ window_label: label, name: 'Tidewater' });
      expect(await focusWindowWithProject('p1', null)).toBe(true);
      expect(useProjectStore.getState().error).toBe(error);
    }
    expect(focused).toEqual(['window-7']);
    useProjectStore.setState({ error: null });
  });

  it("the page's claim follows the project it shows, and lets go when it closes", async () => {
    const { answerProjectQueries } = await import('./projectQueries');
    const { held } = servedPage(null);
    useProjectStore.setState({ activeProject: testProject({ name: 'Tidewater', pagora_file_path: '/f.pagora' }) });
    const stop = answerProjectQueries();
    useProjectStore.setState({ error: 'unrelated change' });
    useProjectStore.setState({ activeProject: null, error: null });
    stop();
    expect(held).toEqual([{ projectId: testProject().project_id, filePath: '/f.pagora', name: 'Tidewater' }, null]);
  });
});
