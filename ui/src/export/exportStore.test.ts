import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { useEditorStore } from '../model/editorStore';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { useWorkspaceStore } from '../model/workspaceStore';
import { showConfirmation, useConfirmationStore } from '../base/Toast';
import { FAST_PREVIEW_MS, previewDelay, SLOW_PREVIEW_MS, useExportStore } from './exportStore';
import { EXPORT_PRESETS } from './presets';
import type { ExportBookContent } from './types';

// Long enough for a loaded two-core machine.
const WAIT = { timeout: 10_000 };

const project = testProject();
const CONTENT: ExportBookContent = {
  book_name: 'Tides',
  chapters: [{ name: 'One', chapter_type: 'regular', scenes: [{ name: 'Scene 1', html: '<p>Hi</p>', scene_type: 'none' }] }],
};

function backEnd(overrides: Record<string, Handler> = {}) {
  return fakeBackEnd({
    export_book_content: () => CONTENT,
    get_export_last_selection: () => ['print-book-trade', 'pdf'],
    get_project_author: () => '',
    get_export_overrides: () => [],
    set_preview_content: () => null,
    clear_preview_content: () => null,
    get_book_cover_path: () => '',
    generate_preview: (args) => ({ svgs: ['<svg/>'], totalPages: 1, requestId: args.requestId }),
    save_export_override: () => null,
    save_export_last_selection: () => null,
    delete_export_override: () => null,
    set_project_author: () => null,
    ...overrides,
  });
}

const names = (calls: Array<{ command: string }>) => calls.map((call) => call.command);

beforeEach(() => {
  vi.useFakeTimers();
  useProjectStore.setState({ activeProject: project });
  useWorkspaceStore.setState({ books: [{ id: 'b1', sort_order: 0 }] as never, selection: null });
});

afterEach(() => {
  useExportStore.getState().closeDialog();
  useExportStore.setState({
    activePresetId: EXPORT_PRESETS[0].id,
    format: 'pdf',
    settings: { ...EXPORT_PRESETS[0].settings },
    modified: false,
  });
  useProjectStore.setState({ activeProject: null });
  useWorkspaceStore.setState({ books: [], selection: null });
  useEditorStore.setState({ bookId: null });
  setTransport(null);
  setPlatform(null);
  vi.useRealTimers();
});

describe('opening the export dialog', () => {
  it('starts a fresh project on the first preset and PDF, unmodified, and asks for a preview', async () => {
    const { calls } = backEnd();
    await useExportStore.getState().openDialog();
    const state = useExportStore.getState();
    expect(state).toMatchObject({ activePresetId: 'print-book-trade', format: 'pdf', modified: false, bookContent: CONTENT });
    expect(state.settings).toEqual(EXPORT_PRESETS[0].settings);
    await vi.waitFor(() => expect(useExportStore.getState().previewSvgs).toEqual(['<svg/>']), WAIT);
    expect(names(calls)).toContain('set_preview_content');
  });

  it('shows no badge for a stored author alone, but choosing another preset does', async () => {
    backEnd({ get_project_author: () => 'Ada Quill' });
    await useExportStore.getState().openDialog();
    expect(useExportStore.getState()).toMatchObject({ modified: false });
    expect(useExportStore.getState().settings.authorName).toBe('Ada Quill');
    await useExportStore.getState().selectPreset('large-print');
    expect(useExportStore.getState()).toMatchObject({ activePresetId: 'large-print', modified: true });
    expect(useExportStore.getState().settings).toMatchObject({ fontSize: 16, authorName: 'Ada Quill' });
  });

  it('takes the last selection and its override; Reset restores the preset and deletes the row', async () => {
    const stored = JSON.stringify({ ...EXPORT_PRESETS[7].settings, fontSize: 18 });
    const { calls } = backEnd({
      get_export_last_selection: () => ['large-print', 'epub'],
      get_export_overrides: () => [['large-print', 'epub', stored]],
    });
    await useExportStore.getState().openDialog();
    expect(useExportStore.getState()).toMatchObject({ activePresetId: 'large-print', format: 'epub', modified: true });
    expect(useExportStore.getState().settings.fontSize).toBe(18);
    useExportStore.getState().resetToDefaults();
    expect(useExportStore.getState()).toMatchObject({ modified: false });
    expect(useExportStore.getState().settings.fontSize).toBe(16);
    expect(calls.find((call) => call.command === 'delete_export_override')?.args).toMatchObject({ presetId: 'large-print' });
  });

  it('passes over an override that is not JSON and falls back on failing reads', async () => {
    backEnd({
      get_export_last_selection: () => Promise.reject({ type: 'invalid', message: 'x' }),
      get_project_author: () => Promise.reject('no'),
      get_export_overrides: () => [['print-book-trade', 'pdf', '{not json']],
    });
    await useExportStore.getState().openDialog();
    expect(useExportStore.getState()).toMatchObject({ activePresetId: 'print-book-trade', format: 'pdf', modified: false });
  });

  it.each([
    ['a format', (store: ReturnType<typeof useExportStore.getState>) => store.setFormat('word'), { format: 'word', activePresetId: 'large-print' }],
    ['a preset', (store: ReturnType<typeof useExportStore.getState>) => void store.selectPreset('amazon-kdp'), { format: 'epub', activePresetId: 'amazon-kdp' }],
  ])('keeps %s chosen while a long book still loads', async (_what, choose, kept) => {
    let answer: ((content: ExportBookContent) => void) | null = null;
    backEnd({
      export_book_content: () => new Promise((resolve) => (answer = resolve)),
      get_export_last_selection: () => ['large-print', 'epub'],
      get_project_author: () => 'Ada Quill',
    });
    const opening = useExportStore.getState().openDialog();
    await vi.waitFor(() => expect(answer).not.toBeNull(), WAIT);
    choose(useExportStore.getState());
    await vi.advanceTimersByTimeAsync(0);
    answer!(CONTENT);
    await opening;
    expect(useExportStore.getState()).toMatchObject({ ...kept, contentLoading: false, bookContent: CONTENT });
    expect(useExportStore.getState().settings.authorName).toBe('Ada Quill');
    // The next opening takes the stored selection again.
    useExportStore.getState().closeDialog();
    backEnd({ get_export_last_selection: () => ['large-print', 'epub'] });
    await useExportStore.getState().openDialog();
    expect(useExportStore.getState()).toMatchObject({ format: 'epub', activePresetId: 'large-print' });
  });

  it('reports a missing project and a failing load in the error line', async () => {
    backEnd({ export_book_content: () => Promise.reject({ type: 'invalid', message: 'Invalid project: Database error: locked' }) });
    await useExportStore.getState().openDialog();
    expect(useExportStore.getState()).toMatchObject({ error: 'Invalid project: Database error: locked', contentLoading: false });
    useProjectStore.setState({ activeProject: null });
    await useExportStore.getState().openDialog();
    expect(useExportStore.getState().error).toBe('No active project');
    useProjectStore.setState({ activeProject: project });
    useWorkspaceStore.setState({ books: [] });
    backEnd({ get_workspace_data: () => ({ books: [], chapters: [], scenes: [] }) });
    await useExportStore.getState().openDialog();
    expect(useExportStore.getState().error).toBe('No book found to export. Create a book first.');
  });
});

describe('preview requests', () => {
  it.each([
    [{ mirrorMargins: false }, FAST_PREVIEW_MS],
    [{ fontFamily: 'Lora', headingFontFamily: 'Cinzel' }, FAST_PREVIEW_MS],
    [{ pageNumbers: 'none', includeToc: false }, FAST_PREVIEW_MS],
    [{ pageWidth: 6, pageHeight: 9 }, SLOW_PREVIEW_MS],
    [{ fontSize: 12, dropCaps: true }, SLOW_PREVIEW_MS],
    [{ sceneBreakText: '#' }, SLOW_PREVIEW_MS],
    [{ authorName: 'A' }, SLOW_PREVIEW_MS],
  ])('%j waits %d ms', (changes, delay) => {
    expect(previewDelay(changes)).toBe(delay);
  });

  it('asks once after a burst of changes, and saves the author 600 ms after the last keystroke', async () => {
    const { calls } = backEnd();
    await useExportStore.getState().openDialog();
    await vi.waitFor(() => expect(useExportStore.getState().previewLoading).toBe(false), WAIT);
    calls.length = 0;
    const store = useExportStore.getState();
    store.updateSettings({ fontSize: 12 });
    store.updateSettings({ authorName: 'A' });
    store.updateSettings({ authorName: 'Ad' });
    await vi.advanceTimersByTimeAsync(SLOW_PREVIEW_MS - 1);
    expect(names(calls)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(names(calls).sort()).toEqual(['generate_preview', 'set_project_author']);
    expect(calls.find((call) => call.command === 'set_project_author')?.args).toMatchObject({ authorName: 'Ad' });
  });

  it('drops a reply for request 6 that arrives after request 7 was sent', async () => {
    const pending: Array<{ id: number; answer: (pages: unknown) => void }> = [];
    backEnd({
      generate_preview: (args) => new Promise((answer) => pending.push({ id: args.requestId as number, answer })),
    });
    const first = useExportStore.getState().refreshPreview();
    const second = useExportStore.getState().refreshPreview();
    await vi.waitFor(() => expect(pending).toHaveLength(2), WAIT);
    const [older, newer] = pending;
    expect(newer.id).toBe(older.id + 1);
    newer.answer({ svgs: ['<svg>new</svg>'], totalPages: 1, requestId: newer.id });
    await second;
    older.answer({ svgs: ['<svg>old</svg>'], totalPages: 1, requestId: older.id });
    await first;
    expect(useExportStore.getState()).toMatchObject({ previewSvgs: ['<svg>new</svg>'], previewLoading: false });
  });

  it('closing cancels the pending author save and drops replies under way', async () => {
    const { calls } = backEnd();
    await useExportStore.getState().openDialog();
    useExportStore.getState().updateSettings({ authorName: 'Late' });
    useExportStore.getState().closeDialog();
    await vi.advanceTimersByTimeAsync(SLOW_PREVIEW_MS * 2);
    expect(names(calls)).not.toContain('set_project_author');
    expect(names(calls)).toContain('clear_preview_content');
    expect(useExportStore.getState()).toMatchObject({ open: false, previewSvgs: [], bookContent: null });
  });
});

describe('exporting', () => {
  afterEach(() => showConfirmation(null));

  it.each([
    ['pdf', '/tmp/out/Tides.pdf', 'write_export_file'],
    ['word', '/tmp/out/Tides.docx', 'write_export_file'],
    ['markdown', '/tmp/out/Tides.md', 'write_export_text_file'],
  ] as const)('confirms a written %s export naming the file, and a cancelled one not at all', async (format, path, writer) => {
    const { calls } = backEnd({
      generate_pdf: () => ({ pdf: [37, 80], uncoveredCharacters: [] }),
      write_export_file: () => null,
      write_export_text_file: () => null,
    });
    let answer: string | null = null;
    setPlatform({ saveDialog: async () => answer });
    await useExportStore.getState().openDialog();
    useExportStore.getState().setFormat(format);
    await useExportStore.getState().doExport();
    expect(useConfirmationStore.getState().text).toBeNull();
    expect(names(calls)).not.toContain(writer);
    answer = path;
    await useExportStore.getState().doExport();
    expect(calls.find((call) => call.command === writer)?.args).toMatchObject({ path });
    expect(useExportStore.getState()).toMatchObject({ open: true, error: null });
    expect(useConfirmationStore.getState().text).toBe(`Exported to ${path}`);
  });

  it('names the characters no font has after a preview and after a PDF, and clears the warning when they are gone', async () => {
    const uncovered = [{ chapter: 'The Harbour', characters: "U+1F9FF '\u{1F9FF}'" }];
    let previewUncovered = uncovered;
    const { calls } = backEnd({
      generate_preview: (args) => ({ svgs: ['<svg/>'], totalPages: 1, requestId: args.requestId, uncoveredCharacters: previewUncovered }),
      generate_pdf: () => ({ pdf: [37, 80], uncoveredCharacters: [{ chapter: 'Two', characters: "U+E000 '\u{E000}'" }] }),
      write_export_file: () => null,
    });
    setPlatform({ saveDialog: async () => '/tmp/out/Tides.pdf' });
    await useExportStore.getState().openDialog();
    await useExportStore.getState().refreshPreview();
    expect(useExportStore.getState().uncoveredWarning).toBe(
      "No font has these characters, which print as empty boxes: U+1F9FF '\u{1F9FF}' in “The Harbour”",
    );
    previewUncovered = [];
    await useExportStore.getState().refreshPreview();
    expect(useExportStore.getState().uncoveredWarning).toBeNull();
    await useExportStore.getState().doExport();
    expect(names(calls)).toContain('write_export_file');
    expect(calls.find((call) => call.command === 'write_export_file')?.args).toMatchObject({ contents: [37, 80] });
    expect(useExportStore.getState().uncoveredWarning).toContain("U+E000 '\u{E000}' in “Two”");
  });

  it('stores the override and the last selection after an export, also when the save dialog was cancelled', async () => {
    const { calls } = backEnd();
    setPlatform({ saveDialog: async () => null });
    await useExportStore.getState().openDialog();
    await useExportStore.getState().selectPreset('amazon-kdp');
    useExportStore.getState().setFormat('word');
    await useExportStore.getState().doExport();
    expect(calls.find((call) => call.command === 'save_export_override')?.args).toMatchObject({
      presetId: 'amazon-kdp',
      format: 'word',
      settings: JSON.stringify(EXPORT_PRESETS[1].settings),
    });
    expect(calls.find((call) => call.command === 'save_export_last_selection')?.args).toMatchObject({
      presetId: 'amazon-kdp',
      format: 'word',
    });
    expect(names(calls)).not.toContain('write_export_file');
  });

  it('shows a failing export after "Export failed: ", keeps the dialog and saves nothing', async () => {
    const { calls } = backEnd({
      generate_epub: () => Promise.reject({ type: 'invalid', message: 'Invalid project: EPUB content failed: bad page' }),
    });
    setPlatform({ saveDialog: async () => '/tmp/out/Tides.epub' });
    await useExportStore.getState().openDialog();
    useExportStore.getState().setFormat('epub');
    await useExportStore.getState().doExport();
    expect(useExportStore.getState()).toMatchObject({
      open: true,
      exporting: false,
      error: 'Export failed: Invalid project: EPUB content failed: bad page',
    });
    expect(names(calls)).not.toContain('save_export_override');
  });
});

