import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { emit, setTransport, type Channel } from '../ipc';
import { useProjectStore } from '../model/projectStore';
import { useSettingsStore } from '../model/settingsStore';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { ImportWizard } from './ImportWizard';
import { useImportStore } from './importStore';
import { mergeChoices } from './MergePopover';
import { relationshipGroups } from './RelationshipGroups';
import { character } from './testRecords';
import type { ExtractedCharacter, ExtractionEvent, ParsedManuscript } from './types';
import { structureSummary } from './wizardSteps';

const parsed: ParsedManuscript = {
  title: 'Harbour',
  front_matter: 'By A. Writer',
  word_count: 1203,
  estimated_tokens: 0,
  markers_detected: false,
  chapters: [
    { title: 'One', content: 'a b c', word_count: 3, scenes: [] },
    { title: 'Two', content: '', word_count: 1200, scenes: [{ title: '', content: 'x', word_count: 600 }, { title: 'B', content: 'y', word_count: 600 }] },
  ],
};

function backEnd(handlers: Record<string, Handler> = {}) {
  return fakeBackEnd({ parse_manuscript: () => parsed, cancel_extraction: () => null, ...handlers });
}

beforeEach(() => {
  useSettingsStore.setState({ loaded: true, providerConnected: true });
  useImportStore.getState().open();
});
afterEach(() => {
  useImportStore.getState().close();
  useProjectStore.setState({ activeProject: null });
  setTransport(null);
});

describe('the wizard frame and upload', () => {
  it('shows six steps, follows the "drag-drop" event and parses only a dropped manuscript type', async () => {
    const back = backEnd();
    render(<ImportWizard />);
    const steps = within(screen.getByRole('list', { name: 'Import steps' })).getAllByRole('listitem');
    expect(steps.map((step) => step.textContent)).toEqual(['1Upload', '2Structure', '3Save', '4Analyse', '5Review', '6Done']);
    expect(steps[0].getAttribute('aria-current')).toBe('step');
    await act(() => emit('drag-drop', { type: 'over', paths: [] }));
    expect(screen.getByText('Drop your manuscript here')).toBeTruthy();
    await act(() => emit('drag-drop', { type: 'leave', paths: [] }));
    expect(screen.getByText('Click or drag a manuscript file here')).toBeTruthy();
    await act(() => emit('drag-drop', { type: 'drop', paths: ['/books/a.doc'] }));
    expect(back.calls).toEqual([]);
    await act(() => emit('drag-drop', { type: 'drop', paths: ['/books/A.DOCX', '/books/b.txt'] }));
    expect(back.calls).toEqual([
      { command: 'parse_manuscript', args: { filePath: '/books/A.DOCX', onEvent: expect.anything() } },
    ]);
    expect(screen.getByText("Front matter (kept on the book's Front Matter page) · 3 words")).toBeTruthy();
    expect(screen.getByText('2 chapters · 3 scenes · 1,203 words')).toBeTruthy();
  });

  it('tells the pages read of a long manuscript, and closing during the read cancels it', async () => {
    let channel = '';
    const back = backEnd({
      parse_manuscript: (args) => {
        channel = (args.onEvent as Channel).id;
        return new Promise(() => {});
      },
    });
    render(<ImportWizard />);
    await act(() => emit('drag-drop', { type: 'drop', paths: ['/books/Long.pdf'] }));
    expect(screen.getByText('Analysing manuscript...')).toBeTruthy();
    await act(async () => back.channels.deliver(channel, { type: 'progress', data: { page: 1900, pages: 19000 } }));
    expect(screen.getByText('Reading page 1,900 of 19,000...')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel import' }));
    expect(back.calls.map((call) => call.command)).toEqual(['parse_manuscript', 'cancel_extraction']);
    expect(useImportStore.getState().isOpen).toBe(false);
  });

  it('asks before closing after the upload step (×, Escape, a press outside); "Continue importing" keeps the state, "Discard" cancels and closes', async () => {
    const back = backEnd();
    await useImportStore.getState().parseFile('/books/Harbour.txt');
    render(<ImportWizard />);
    useImportStore.getState().setProjectName('Kept Name');
    // The ×, Escape and a press outside the wizard all ask first.
    for (const close of [
      () => fireEvent.click(screen.getByRole('button', { name: 'Cancel import' })),
      () => fireEvent.keyDown(screen.getByRole('dialog', { name: 'Import Manuscript' }), { key: 'Escape' }),
      () => fireEvent.mouseDown(document.querySelector('.import-wizard__backdrop')!),
    ]) {
      close();
      expect(screen.getByText('Cancel import?')).toBeTruthy();
      fireEvent.click(screen.getByRole('button', { name: 'Continue importing' }));
      expect(screen.queryByText('Cancel import?')).toBeNull();
    }
    expect((screen.getByPlaceholderText('My Novel') as HTMLInputElement).value).toBe('Kept Name');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel import' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Discard' })));
    expect(useImportStore.getState().isOpen).toBe(false);
    expect(back.calls.map((call) => call.command)).toContain('cancel_extraction');
  });

  it('disables "Create Project" for a blank name or when every chapter is excluded', async () => {
    backEnd();
    await useImportStore.getState().parseFile('/books/Harbour.txt');
    render(<ImportWizard />);
    const create = () => (screen.getByRole('button', { name: 'Create Project' }) as HTMLButtonElement).disabled;
    expect(create()).toBe(false);
    for (const button of screen.getAllByRole('button', { name: 'Exclude' })) fireEvent.click(button);
    expect(create()).toBe(true);
    fireEvent.click(screen.getAllByRole('button', { name: 'Include' })[0]);
    expect(create()).toBe(false);
    fireEvent.change(screen.getByPlaceholderText('My Novel'), { target: { value: '   ' } });
    expect(create()).toBe(true);
  });
});

describe('the analysis', () => {
  function startAnalysis(handlers: Record<string, Handler> = {}) {
    let channel = '';
    const back = backEnd({
      extract_entities: (args) => {
        channel = (args.onEvent as Channel).id;
        return new Promise(() => {});
      },
      ...handlers,
    });
    useImportStore.setState({ chapters: [{ title: 'One', scenes: [{ title: '', content: 'x', word_count: 1 }], word_count: 1, excluded: false, preview: 'x' }] });
    useImportStore.getState().setStep('extracting');
    render(<ImportWizard />);
    const send = (event: ExtractionEvent) => act(async () => back.channels.deliver(channel, event));
    return { back, send };
  }

  it('shows the sections, a rate-limit pause until the next progress, then the review with the failed passes', async () => {
    const { send } = startAnalysis();
    expect(screen.getByText('Preparing...')).toBeTruthy();
    await send({ type: 'progress', data: { chunk: 1, total_chunks: 4 } });
    expect(screen.getByText('Section 1 of 4')).toBeTruthy();
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('25');
    await send({ type: 'rate_limited', data: { retry_after_secs: 60 } });
    expect(screen.getByText('Paused — rate limit reached. Retrying in 60s...')).toBeTruthy();
    expect(screen.queryByText('Section 1 of 4')).toBeNull();
    await send({ type: 'progress', data: { chunk: 2, total_chunks: 4 } });
    expect(screen.queryByText(/Paused/)).toBeNull();
    await send({
      type: 'done',
      data: { characters: [character('Anna')], locations: [], items: [], events: [], failed_passes: 2 },
    });
    expect(useImportStore.getState().step).toBe('review');
    expect(screen.getByText('Some analysis requests failed (2). A few entities may be missing.')).toBeTruthy();
  });

  it('an "error" event returns to the save step, which shows it', async () => {
    const { send } = startAnalysis();
    useProjectStore.setState({ activeProject: { project_id: 'p', name: 'P', pagora_file_path: '/b/P.pagora' } as never });
    await send({ type: 'error', data: 'Connection failed: refused' });
    expect(useImportStore.getState().step).toBe('save');
    expect(screen.getByRole('alert').textContent).toContain('Connection failed: refused');
    expect(screen.getByRole('button', { name: 'Analyse Manuscript' })).toBeTruthy();
  });

  it('"Back" cancels the run and ignores what it still sends', async () => {
    const { back, send } = startAnalysis();
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(back.calls.map((call) => call.command)).toContain('cancel_extraction');
    await send({ type: 'done', data: { characters: [character('Anna')], locations: [], items: [], events: [] } });
    expect(useImportStore.getState().step).toBe('save');
    expect(useImportStore.getState().characters).toEqual([]);
  });
});

describe('the review', () => {
  // The list's scroller needs a height for the virtualised cards to be drawn.
  beforeEach(() => {
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains('import-review__list') ? 500 : 0;
      },
    });
  });
  afterEach(() => {
    delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  });

  function review(characters: ExtractedCharacter[], handlers: Record<string, Handler> = {}) {
    const back = backEnd(handlers);
    useImportStore.getState().setEntries({
      characters,
      locations: [],
      items: [],
      events: [],
      relationships: [{ character_a: 'Anna', character_b: 'Boris', relationship_type: 'rival', label: '', description: '' }],
    });
    useImportStore.getState().setStep('review');
    render(<ImportWizard />);
    return back;
  }

  it('sorts merge choices at base strength and narrows them by a lower-case search', () => {
    expect(mergeChoices(['Émile', 'adam', 'Eve', 'self', 'Zoë'], 3, '').map((choice) => choice.name)).toEqual(['adam', 'Émile', 'Eve', 'Zoë']);
    expect(mergeChoices(['Émile', 'adam', 'Eve', 'Dave'], 0, 'E').map((choice) => choice.index)).toEqual([3, 2]);
    expect(mergeChoices(['Anna', 'Boris'], 0, 'zz')).toEqual([]);
  });

  it('groups relationships by their first character, largest group first', () => {
    const entry = (a: string, b: string) => ({ character_a: a, character_b: b, relationship_type: 'ally', label: '', description: '', accepted: true });
    const groups = relationshipGroups([entry('Cora', 'Anna'), entry('Anna', 'Boris'), entry('Anna', 'Cora'), entry('Dan', 'Anna')]);
    expect(groups.map((group) => [group.name, group.entries.length])).toEqual([['Anna', 2], ['Cora', 1], ['Dan', 1]]);
  });

  it('a rename made in the name field is one change: one alias, relationship ends renamed', async () => {
    review([character('Anna'), character('Boris')]);
    const field = (await screen.findAllByLabelText('Name'))[0] as HTMLInputElement;
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'Ann' } });
    fireEvent.change(field, { target: { value: 'Anna Grey' } });
    expect(useImportStore.getState().characters[0].name).toBe('Anna');
    fireEvent.blur(field);
    const state = useImportStore.getState();
    expect(state.characters[0]).toMatchObject({ name: 'Anna Grey', aliases: ['Anna'] });
    expect(state.relationships[0].character_a).toBe('Anna Grey');
  });

  it('the toolbar switch selects and deselects the tab; names and descriptions are text, never markup', async () => {
    review([character('<b>Cleo</b>', { description: '<img src=x onerror=alert(1)>' }), character('Boris')]);
    expect(await screen.findByDisplayValue('<b>Cleo</b>')).toBeTruthy();
    expect(screen.getByDisplayValue('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(document.querySelector('.import-wizard img, .import-wizard b')).toBeNull();
    fireEvent.click(screen.getByRole('switch', { name: 'Deselect all' }));
    expect(useImportStore.getState().characters.every((entry) => !entry.accepted)).toBe(true);
    expect(screen.getByRole('tab', { name: /Characters/ }).textContent).toBe('Characters0');
    fireEvent.click(screen.getByRole('switch', { name: 'Select all' }));
    expect(useImportStore.getState().characters.every((entry) => entry.accepted)).toBe(true);
  });

  it('"Accept & Finish" without an active project or with a failing command stays with the error shown', async () => {
    review([character('Anna'), character('Boris')], {
      finalise_import: () => Promise.reject({ type: 'io', message: 'IO error: disk full' }),
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Accept & Finish' })));
    expect(screen.getByRole('alert').textContent).toContain('No active project.');
    useProjectStore.setState({ activeProject: { project_id: 'p1', name: 'P' } as never });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Accept & Finish' })));
    expect(screen.getByRole('alert').textContent).toContain('IO error: disk full');
    expect(useImportStore.getState().step).toBe('review');
  });
});

describe('summaries', () => {
  it('counts the included chapters only, in the singular for one', () => {
    const entry = (excluded: boolean) => ({ title: '', scenes: [{ title: '', content: '', word_count: 1 }], word_count: 1, excluded, preview: '' });
    expect(structureSummary([entry(false), entry(true)])).toBe('1 chapter · 1 scene · 1 words');
  });
});
