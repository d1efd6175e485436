// The windows' question "which of you has this project open?": asking it (and bringing that window forward)
// and answering it for this window's open project.
import { bestEffort } from '../base/bestEffort';
import { answerWaitMs, currentWindowLabel, emit, listen, projectClaims, type ProjectHolder } from '../ipc';
import { windows } from '../ipc/window';
import { PROJECT_FOUND, PROJECT_QUERY, type ProjectQuery } from '../base/crossWindow';
import { heldProject, setProjectError } from '../model/projectActions';
import { useProjectStore } from '../model/projectStore';
import type { ProjectInfo } from '../model/projectTypes';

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

/** Brings forward the window that holds the project when this page can reach it, else says where it is. */
async function showHolder(holder: ProjectHolder): Promise<void> {
  const label = holder.window_label;
  const reachable = label !== currentWindowLabel() && (await bestEffort('listing the windows', windows().listWindows(), [] as string[])).includes(label);
  try {
    if (reachable) {
      await windows().focusWindow(label);
      return;
    }
  } catch (error) {
    console.error('Bringing the window forward failed:', error);
  }
  setProjectError(openElsewhereText(holder.name || undefined));
}

/** True when another window has the project open; that window has then been focused. */
export async function focusWindowWithProject(projectId?: string | null, filePath?: string | null): Promise<boolean> {
  if (!projectId && !filePath) return false;
  const claims = projectClaims();
  if (claims) {
    // The back end knows which page holds what: its answer needs no wait for the other pages.
    try {
      const holder = await claims.holder(projectId ?? null, filePath ?? null);
      if (holder) await showHolder(holder);
      return holder !== null;
    } catch (error) {
      console.error('Asking which page holds the project failed:', error);
      return false;
    }
  }
  return askOtherWindows(projectId, filePath);
}

function askOtherWindows(projectId?: string | null, filePath?: string | null): Promise<boolean> {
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

/** Keeps the back end's record of this page's project in step with the project it shows. */
function holdShownProject(): () => void {
  const claims = projectClaims();
  if (!claims) return () => {};
  let held: string | null = null;
  const hold = (project: ProjectInfo | null, force = false) => {
    const key = project ? `${project.project_id}\n${project.pagora_file_path ?? ''}\n${project.name}` : null;
    if (key === held && !force) return;
    held = key;
    claims
      .hold(project ? { projectId: project.project_id, filePath: project.pagora_file_path ?? null, name: project.name } : null)
      .then((other) => {
        if (other) console.warn(`The project is open in another page as well ("${other.window_label}").`);
      })
      .catch((error) => {
        held = null;
        console.error('Recording the open project failed:', error);
      });
  };
  hold(useProjectStore.getState().activeProject);
  const stop = useProjectStore.subscribe((state) => hold(state.activeProject));
  // A page brought back from the browser's cache let go when it was hidden away.
  const shown = (event: PageTransitionEvent) => {
    if (event.persisted) hold(useProjectStore.getState().activeProject, true);
  };
  window.addEventListener('pageshow', shown);
  return () => {
    stop();
    window.removeEventListener('pageshow', shown);
  };
}

/** Answers other windows' project queries for this window's active project, and keeps its claim on it. */
export function answerProjectQueries(): () => void {
  const me = currentWindowLabel();
  const stopHolding = holdShownProject();
  const stopAnswering = listen<ProjectQuery>(PROJECT_QUERY, (query) => {
    if (!query || query.page === pageId || (query.page === undefined && query.requester === me)) return;
    const project = heldProject();
    if (!project) return;
    const byId = query.projectId !== undefined && query.projectId === project.project_id;
    const byFile = query.filePath !== undefined && query.filePath === project.pagora_file_path;
    if (!byId && !byFile) return;
    const found: ProjectFound = query.page ? { windowLabel: me, page: pageId, to: query.page, name: project.name } : { windowLabel: me };
    void bestEffort('telling another window where the project is open', emit(PROJECT_FOUND, found));
  });
  return () => {
    stopHolding();
    stopAnswering();
  };
}
