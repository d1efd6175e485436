// What the back end says a chat turn's writes or the accepted proposals changed in a project, and the
// stores that load those parts again. Every window hears the event; a store reloads only the project it holds.
import { listen } from '../ipc';

/** The event the back end sends when a project's data changed. */
export const PROJECT_CHANGED_EVENT = 'project-data-changed';

/** A part of a project that can change. */
export type ProjectPart =
  | 'books'
  | 'chapters'
  | 'scenes'
  | 'characters'
  | 'locations'
  | 'items'
  | 'relationships'
  | 'timeline'
  | 'world_entries'
  | 'knowledge';

type Reload = (projectId: string) => void;

const reloads: Array<{ parts: ReadonlySet<string>; reload: Reload }> = [];

/** Registers how a store loads the parts it shows again; answers the removal. */
export function onProjectChange(parts: ProjectPart[], reload: Reload): () => void {
  const entry = { parts: new Set<string>(parts), reload };
  reloads.push(entry);
  return () => {
    const index = reloads.indexOf(entry);
    if (index >= 0) reloads.splice(index, 1);
  };
}

/** Runs, once each, the reloads registered for any of the changed parts. */
function projectChanged(projectId: string, changed: readonly string[]): void {
  for (const { parts, reload } of [...reloads]) {
    if (!changed.some((part) => parts.has(part))) continue;
    try {
      reload(projectId);
    } catch (error) {
      console.error('Failed to reload project data:', error);
    }
  }
}

/** Follows the back end's notices of what changed; answers the unsubscribe function. */
export function followProjectChanges(): () => void {
  return listen<{ project_id?: unknown; changed?: unknown }>(PROJECT_CHANGED_EVENT, (payload) => {
    const projectId = payload?.project_id;
    const changed = payload?.changed;
    if (typeof projectId !== 'string' || !Array.isArray(changed)) return;
    projectChanged(projectId, changed.filter((part): part is string => typeof part === 'string'));
  });
}
