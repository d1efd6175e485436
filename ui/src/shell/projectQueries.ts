// The windows' question "which of you has this project open?": asking it (and bringing that window forward)
// and answering it for this window's open project.
import { bestEffort } from '../base/bestEffort';
import { answerWaitMs, currentWindowLabel, emit, listen } from '../ipc';
import { windows } from '../ipc/window';
import { PROJECT_FOUND, PROJECT_QUERY, type ProjectQuery } from '../base/crossWindow';
import { heldProject, setProjectError } from '../model/projectActions';

interface ProjectFound {
  windowLabel: string;
  /** The answering page and the page it answers, when the query named one. */
  page?: string;
  to?: string;
  name?: string;
}

// This page among every window and tab; its label alone is not unique in a browser.
const pageId = `${currentWindowLabel()}#${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;

/** The notice of a page whose project is open in another window or tab, which it cannot bring forward. */
export function openElsewhereText(name?: string): string {
  return `${name ? `"${name}"` : 'This project'} is open in another window or tab. Work on it there, or close it there first.`;
}

/** True when another window has the project open; that window has then been focused. */
export function focusWindowWithProject(projectId?: string | null, filePath?: string | null): Promise<boolean> {
  if (!projectId && !filePath) return Promise.resolve(false);
  const me = currentWindowLabel();
  return new Promise((resolve) => {
    let settled = false;
    const stop = listen<ProjectFound>(PROJECT_FOUND, (found) => {
      if (settled || !found || found.page === pageId || (found.to !== undefined && found.to !== pageId)) return;
      if (found.page === undefined && found.windowLabel === me) return;
      settled = true;
      stop();
      clearTimeout(timer);
      // Another tab under this page's own label cannot be brought forward from here: say where the project is.
      if (found.windowLabel === me) setProjectError(openElsewhereText(found.name));
      else void bestEffort('bringing the window that holds the project forward', windows().focusWindow(found.windowLabel));
      resolve(true);
    });
    const timer = setTimeout(() => {
      if (settled) return;
      settled = true;
      stop();
      resolve(false);
    }, answerWaitMs());
    const query: ProjectQuery = { requester: me, page: pageId };
    if (projectId) query.projectId = projectId;
    if (filePath) query.filePath = filePath;
    void bestEffort('asking the other windows for the project', emit(PROJECT_QUERY, query));
  });
}

/** Answers other windows' project queries for this window's active project. */
export function answerProjectQueries(): () => void {
  const me = currentWindowLabel();
  return listen<ProjectQuery>(PROJECT_QUERY, (query) => {
    if (!query || query.page === pageId || (query.page === undefined && query.requester === me)) return;
    const project = heldProject();
    if (!project) return;
    const byId = query.projectId !== undefined && query.projectId === project.project_id;
    const byFile = query.filePath !== undefined && query.filePath === project.pagora_file_path;
    if (!byId && !byFile) return;
    const found: ProjectFound = query.page ? { windowLabel: me, page: pageId, to: query.page, name: project.name } : { windowLabel: me };
    void bestEffort('telling another window where the project is open', emit(PROJECT_FOUND, found));
  });
}
