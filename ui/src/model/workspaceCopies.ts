// The other views' copies of the books, chapters and scenes (the Editor's, the Reader's), changed together with
// the Workspace's.
import { applyTreeChange } from './editorStore';
import type { WorkspaceData } from './manuscript';

/** A change of the tree, applied to each view's copy. */
export type TreeChange = (data: WorkspaceData) => Partial<WorkspaceData>;
type CopyPatch = (change: TreeChange) => void;
const copyPatches = new Set<CopyPatch>();

/** Registers a view's own copy of the books, chapters and scenes (the Reader's), changed with the Workspace's. */
export function registerBookCopy(patch: CopyPatch): () => void {
  copyPatches.add(patch);
  return () => copyPatches.delete(patch);
}

/** The Editor's copy, and every registered one, take the same change. */
export function patchCopies(change: TreeChange) {
  applyTreeChange(change);
  for (const patch of copyPatches) patch(change);
}
