import { afterEach, describe, expect, it, vi } from 'vitest';
import { emit, listen, setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { focusWindowWithProject, PROJECT_FOUND, referenceWindowLabel, referenceWindowTitle, safeFileName } from '../base/crossWindow';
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
});
