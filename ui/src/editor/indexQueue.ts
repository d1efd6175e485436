// The automatic re-indexing queue of saved scenes; nothing is sent until the semantic index exists.
const queued = new Set<string>();

export function queueSceneForIndex(sceneId: string): void {
  queued.add(sceneId);
}

export function flushIndexQueue(): void {
  queued.clear();
}
