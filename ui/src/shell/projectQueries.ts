// This window's answer to the other windows' question: which of you has this project open?
import { currentWindowLabel, emit, listen } from '../ipc';
import { PROJECT_FOUND, PROJECT_QUERY, type ProjectQuery } from '../base/crossWindow';
import { useProjectStore } from '../model/projectStore';

/** Answers other windows' project queries for this window's active project. */
export function answerProjectQueries(): () => void {
  const me = currentWindowLabel();
  return listen<ProjectQuery>(PROJECT_QUERY, (query) => {
    if (!query || query.requester === me) return;
    const project = useProjectStore.getState().activeProject;
    if (!project) return;
    const byId = query.projectId !== undefined && query.projectId === project.project_id;
    const byFile = query.filePath !== undefined && query.filePath === project.pagora_file_path;
    if (byId || byFile) emit(PROJECT_FOUND, { windowLabel: me }).catch(() => {});
  });
}
