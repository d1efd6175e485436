// The open project's folder on disk, asked once per project and kept for the pictures of the sidebar.
import { useEffect, useState } from 'react';
import { useProjectStore } from '../model/projectStore';
import { getProjectBaseDir } from '../ipc/calls';

let baseDirCache: { projectId: string; dir: string } | null = null;

export function useProjectBaseDir(): string | null {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? null);
  const [dir, setDir] = useState<string | null>(baseDirCache && baseDirCache.projectId === projectId ? baseDirCache.dir : null);
  useEffect(() => {
    if (!projectId || (baseDirCache && baseDirCache.projectId === projectId)) return;
    getProjectBaseDir({ projectId })
      .then((answer) => {
        baseDirCache = { projectId, dir: answer };
        setDir(answer);
      })
      .catch(() => setDir(null));
  }, [projectId]);
  return dir;
}
