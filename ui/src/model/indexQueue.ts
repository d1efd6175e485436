// The automatic re-indexing of saved scenes: queued by the Editor's saves, sent ten minutes after the
// last one or when the Editor flushes, one scene at a time.
import { useSettingsStore } from './settingsStore';
import { indexScene } from './indexApi';

/** The quiet time after the last save before the queue is flushed; `auto_index_debounce_secs` is not read. */
export const AUTO_INDEX_DELAY_MS = 600_000;

const queued = new Set<string>();
let queuedProject: string | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let running = false;

function cancelTimer() {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

/** Queues saved scenes for the project and restarts the ten-minute timer. */
export function queueScenesForIndex(projectId: string, sceneIds: string[]): void {
  if (sceneIds.length === 0) return;
  for (const id of sceneIds) queued.add(id);
  queuedProject = projectId;
  cancelTimer();
  timer = setTimeout(() => {
    timer = null;
    void flushIndexQueue();
  }, AUTO_INDEX_DELAY_MS);
}

/**
 * Indexes every queued scene, one call after another. Does nothing while automatic indexing is off, the
 * queue is empty or a flush runs; the scenes then stay queued for a later flush.
 */
export async function flushIndexQueue(): Promise<void> {
  if (!useSettingsStore.getState().settings.auto_index || queued.size === 0 || running || !queuedProject) return;
  cancelTimer();
  const ids = [...queued];
  const projectId = queuedProject;
  queued.clear();
  running = true;
  try {
    for (const id of ids) {
      try {
        await indexScene(projectId, id);
      } catch (error) {
        console.warn(`[AutoIndex] Failed to index scene ${id}`, error);
      }
    }
  } finally {
    running = false;
  }
}

/** The queued scene ids, for tests and diagnostics. */
export function queuedSceneIds(): string[] {
  return [...queued];
}

/** Forgets the queue and its timer (tests). */
export function resetIndexQueue(): void {
  cancelTimer();
  queued.clear();
  queuedProject = null;
  running = false;
}
