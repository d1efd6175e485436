// Positions used by the knowledge matrix: where a new event goes and how a dragged row moves.

/** The sort order that "Insert event before" or "Insert event after" gives a new event next to `sortOrder`. */
export function insertPosition(sortOrder: number, where: 'before' | 'after'): number {
  return where === 'before' ? sortOrder : sortOrder + 1;
}

/** The list with `dragged` moved to the index of `target`; unchanged when either is missing or they are equal. */
export function moveTo(ids: string[], dragged: string, target: string): string[] {
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(target);
  if (from < 0 || to < 0 || from === to) return ids;
  const next = [...ids];
  next.splice(from, 1);
  next.splice(to, 0, dragged);
  return next;
}
