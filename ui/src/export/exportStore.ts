// The export dialog's state: the preset and settings being edited, the preview requests, the
// project's saved choices and the export run.
import { create } from 'zustand';
import { storeOrShow } from '../base/failureNotices';
import { bestEffort } from '../base/bestEffort';
import { showConfirmation } from '../base/Toast';
import { errorMessage } from '../ipc';
import {
  exportErrorText,
  exportToEpub,
  exportToMarkdown,
  exportToPdf,
  exportToWord,
  exportedText,
  loadExportContent,
  resolveExportBookId,
  uncoveredText,
} from './exportFlow';
import { EXPORT_PRESETS, findPreset, presetOrFirst } from './presets';
import type { ExportBookContent, ExportFormat, ExportSettings, PreviewPages } from './types';
import { heldProjectId } from '../model/projectActions';
import {
  GET_EXPORT_LAST_SELECTION_INITIAL,
  clearPreviewContent,
  deleteExportOverride,
  generatePreview,
  getBookCoverPath,
  getExportLastSelection,
  getExportOverrides,
  getProjectAuthor,
  saveExportLastSelection,
  saveExportOverride,
  setPreviewContent,
  setProjectAuthor,
} from '../ipc/calls';

export const FAST_PREVIEW_MS = 100;
export const SLOW_PREVIEW_MS = 600;
const AUTHOR_SAVE_MS = 600;
const NO_ACTIVE_PROJECT_TEXT = 'No active project';

/** Keys whose change is a choice rather than typing: their previews wait only briefly. */
const CHOICE_KEYS = new Set<string>([
  'paragraphStyle',
  'chapterAlignment',
  'chapterStartOn',
  'sceneBreakSpacing',
  'pageNumbers',
  'titlePageAlignment',
  'chapterNumberFormat',
  'fontFamily',
  'headingFontFamily',
]);

/** The pause before a change's preview: short for switches and lists, long for numbers and text. */
export function previewDelay(changes: Partial<ExportSettings>): number {
  const quick = Object.entries(changes).every(([key, value]) => typeof value === 'boolean' || CHOICE_KEYS.has(key));
  return quick ? FAST_PREVIEW_MS : SLOW_PREVIEW_MS;
}

/** Equal as JSON texts, so key order counts. */
function sameSettings(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export interface ExportState {
  open: boolean;
  activePresetId: string;
  format: ExportFormat;
  settings: ExportSettings;
  modified: boolean;
  previewSvgs: string[];
  previewPage: number;
  previewLoading: boolean;
  previewError: string | null;
  /** Characters of the last preview or PDF that no font has. */
  uncoveredWarning: string | null;
  exporting: boolean;
  bookContent: ExportBookContent | null;
  contentLoading: boolean;
  error: string | null;
  coverImagePath: string;

  openDialog(): Promise<void>;
  closeDialog(): void;
  setFormat(format: ExportFormat): void;
  selectPreset(presetId: string): Promise<void>;
  updateSettings(changes: Partial<ExportSettings>): void;
  resetToDefaults(): void;
  refreshPreview(): Promise<void>;
  setPreviewPage(page: number): void;
  doExport(): Promise<void>;
}

let requestCounter = 0;
/** What the author chose while the dialog was still loading; the load keeps those choices. */
let chosenWhileLoading = { format: false, preset: false };
let latestRequest = 0;
let previewTimer: ReturnType<typeof setTimeout> | null = null;
let authorTimer: ReturnType<typeof setTimeout> | null = null;

function cancelTimers(): void {
  if (previewTimer) clearTimeout(previewTimer);
  if (authorTimer) clearTimeout(authorTimer);
  previewTimer = null;
  authorTimer = null;
}

const projectId = () => heldProjectId() ?? null;

/** The settings a stored override gives, or nothing when its text is not JSON. */
function parseOverride(text: string): ExportSettings | null {
  try {
    return JSON.parse(text) as ExportSettings;
  } catch {
    return null;
  }
}

async function overrideFor(project: string, presetId: string): Promise<ExportSettings | null> {
  const rows = await getExportOverrides<[string, string, string][]>({ projectId: project }).catch(() => [] as [string, string, string][]);
  const row = rows.find(([id]) => id === presetId);
  return row ? parseOverride(row[2]) : null;
}

const initial = {
  open: false,
  activePresetId: EXPORT_PRESETS[0].id,
  format: 'pdf' as ExportFormat,
  settings: { ...EXPORT_PRESETS[0].settings },
  modified: false,
  previewSvgs: [] as string[],
  previewPage: 0,
  previewLoading: false,
  previewError: null,
  uncoveredWarning: null,
  exporting: false,
  bookContent: null,
  contentLoading: false,
  error: null,
  coverImagePath: '',
};

export const useExportStore = create<ExportState>()((set, get) => {
  const schedulePreview = (delay: number) => {
    if (previewTimer) clearTimeout(previewTimer);
    previewTimer = setTimeout(() => {
      previewTimer = null;
      void get().refreshPreview();
    }, delay);
  };

  return {
    ...initial,

    async openDialog() {
      chosenWhileLoading = { format: false, preset: false };
      set({
        open: true,
        contentLoading: true,
        error: null,
        previewError: null,
        uncoveredWarning: null,
        previewSvgs: [],
        previewPage: 0,
      });
      const project = projectId();
      if (!project) {
        set({ contentLoading: false, error: NO_ACTIVE_PROJECT_TEXT });
        return;
      }
      try {
        const [content, selection, author] = await Promise.all([
          loadExportContent(),
          getExportLastSelection({ projectId: project }).catch(() => GET_EXPORT_LAST_SELECTION_INITIAL),
          getProjectAuthor({ projectId: project }).catch(() => ''),
        ]);
        await setPreviewContent({ content });
        const [presetId, format] = selection;
        const preset = findPreset(presetId);
        const stored = await overrideFor(project, presetId);
        let settings = { ...(stored ?? presetOrFirst(presetId).settings) };
        const modified = stored !== null && preset !== undefined && !sameSettings(stored, preset.settings);
        // After the comparison, so a stored author alone never shows as a change.
        if (author) settings = { ...settings, authorName: author };
        const bookId = resolveExportBookId();
        const coverImagePath = bookId ? await getBookCoverPath({ projectId: project, bookId }).catch(() => '') : '';
        if (!get().open) return;
        const chosen = chosenWhileLoading;
        const keptPreset = chosen.preset
          ? { settings: author ? { ...get().settings, authorName: author } : get().settings }
          : { activePresetId: presetId, settings, modified };
        set({
          ...keptPreset,
          bookContent: content,
          format: chosen.format ? get().format : (format as ExportFormat),
          coverImagePath,
          contentLoading: false,
        });
        void get().refreshPreview();
      } catch (error) {
        if (get().open) set({ contentLoading: false, error: exportErrorText(error) });
      }
    },

    closeDialog() {
      cancelTimers();
      latestRequest = ++requestCounter;
      void bestEffort('freeing the preview on the back end', clearPreviewContent());
      set({
        open: false,
        previewSvgs: [],
        previewPage: 0,
        bookContent: null,
        error: null,
        previewError: null,
        uncoveredWarning: null,
        exporting: false,
        previewLoading: false,
        contentLoading: false,
        coverImagePath: '',
      });
    },

    setFormat(format) {
      if (get().contentLoading) chosenWhileLoading.format = true;
      set({ format });
    },

    async selectPreset(presetId) {
      if (get().contentLoading) chosenWhileLoading.preset = true;
      const base = { ...presetOrFirst(presetId).settings };
      const author = get().settings.authorName;
      const settings = { ...base, authorName: author };
      set({ activePresetId: presetId, settings, modified: !sameSettings(settings, base), previewPage: 0 });
      const project = projectId();
      if (project) {
        const stored = await overrideFor(project, presetId);
        if (get().activePresetId !== presetId) return;
        if (stored) {
          const next = { ...stored, authorName: get().settings.authorName };
          set({ settings: next, modified: !sameSettings(next, base) });
        }
      }
      schedulePreview(FAST_PREVIEW_MS);
    },

    updateSettings(changes) {
      const { settings, activePresetId } = get();
      const next = { ...settings, ...changes };
      const preset = findPreset(activePresetId);
      set({ settings: next, modified: !preset || !sameSettings(next, preset.settings) });
      if ('authorName' in changes) {
        const project = projectId();
        if (authorTimer) clearTimeout(authorTimer);
        authorTimer = setTimeout(() => {
          authorTimer = null;
          if (project) void storeOrShow("the author's name", () => setProjectAuthor({ projectId: project, authorName: changes.authorName ?? '' }));
        }, AUTHOR_SAVE_MS);
      }
      schedulePreview(previewDelay(changes));
    },

    resetToDefaults() {
      const { activePresetId, settings } = get();
      const preset = findPreset(activePresetId);
      if (!preset) return;
      set({ settings: { ...preset.settings, authorName: settings.authorName }, modified: false, previewPage: 0 });
      const project = projectId();
      if (project) void storeOrShow('the reset of the export choices to the preset', () => deleteExportOverride({ projectId: project, presetId: activePresetId }));
      schedulePreview(FAST_PREVIEW_MS);
    },

    async refreshPreview() {
      const requestId = ++requestCounter;
      latestRequest = requestId;
      set({ previewLoading: true, previewError: null });
      try {
        const reply = await generatePreview<PreviewPages>({ settings: get().settings, requestId });
        if (reply.requestId !== latestRequest) return;
        set({ previewSvgs: reply.svgs, previewLoading: false, uncoveredWarning: uncoveredText(reply.uncoveredCharacters) });
      } catch (error) {
        if (requestId !== latestRequest) return;
        set({ previewLoading: false, previewError: errorMessage(error) });
      }
    },

    setPreviewPage(page) {
      set({ previewPage: page });
    },

    async doExport() {
      const { bookContent, settings, format, coverImagePath, activePresetId } = get();
      if (!bookContent) return;
      set({ exporting: true, error: null });
      try {
        let written: string | null;
        if (format === 'pdf') {
          written = await exportToPdf(bookContent, settings, (uncovered) => set({ uncoveredWarning: uncoveredText(uncovered) }));
        }
        else if (format === 'epub') written = await exportToEpub(bookContent, settings, coverImagePath || null);
        else if (format === 'word') written = await exportToWord(bookContent, settings);
        else written = await exportToMarkdown();
        if (written) showConfirmation(exportedText(written));
        const project = projectId();
        if (project) {
          const chosen = JSON.stringify(settings);
          await storeOrShow('the export choices', () =>
            Promise.all([saveExportOverride({ projectId: project, presetId: activePresetId, format, settings: chosen }), saveExportLastSelection({ projectId: project, presetId: activePresetId, format })]),
          );
        }
        set({ exporting: false });
      } catch (error) {
        set({ exporting: false, error: `Export failed: ${exportErrorText(error)}` });
      }
    },
  };
});
