// The project's relationships, their phases and the map's stored positions, with the actions that change them.
import { create } from 'zustand';
import { registerProjectViewReset } from '../../base/projectViews';
import { onProjectChange } from '../../model/projectChanges';
import { errorMessage } from '../../ipc';
import type { NodePosition, Relationship, RelationshipPhase } from './records';
import {
  addRelationship,
  addRelationshipPhase,
  deleteRelationship,
  deleteRelationshipPhase,
  getAllRelationshipPhases,
  getAllRelationships,
  getNodePositions,
  reorderRelationshipPhases,
  saveNodePosition,
  saveNodePositionsBatch,
  swapRelationshipDirection,
  updateRelationship,
  updateRelationshipPhase,
} from '../../ipc/calls';

interface RelationshipState {
  projectId: string | null;
  relationships: Relationship[];
  phases: RelationshipPhase[];
  positions: NodePosition[];
  isLoading: boolean;
  error: string | null;
  loadRelationships(projectId: string): Promise<void>;
  addRelationship(projectId: string, a: string, b: string, type: string, label: string, bidirectional: boolean): Promise<Relationship | null>;
  updateRelationship(projectId: string, id: string, type: string, label: string, bidirectional: boolean): Promise<boolean>;
  swapDirection(projectId: string, id: string): Promise<boolean>;
  deleteRelationship(projectId: string, id: string): Promise<boolean>;
  loadPhases(projectId: string): Promise<void>;
  addPhase(projectId: string, relationshipId: string, type: string, label: string, start: string | null, end: string | null): Promise<RelationshipPhase | null>;
  updatePhase(projectId: string, id: string, type: string, label: string, start: string | null, end: string | null): Promise<boolean>;
  deletePhase(projectId: string, id: string): Promise<boolean>;
  reorderPhases(projectId: string, ids: string[]): Promise<boolean>;
  /** Answers whether the stored positions arrived. */
  loadPositions(projectId: string): Promise<boolean>;
  savePosition(projectId: string, characterId: string, x: number, y: number, pinned: boolean): Promise<boolean>;
  savePositions(projectId: string, positions: NodePosition[]): Promise<boolean>;
  clearError(): void;
  reset(): void;
}

const EMPTY = { projectId: null, relationships: [], phases: [], positions: [], isLoading: false, error: null };

export const useRelationshipStore = create<RelationshipState>()((set, get) => {
  const forProject = (projectId: string) => {
    if (get().projectId !== projectId) set({ ...EMPTY, projectId });
  };
  /** Runs a command; a failure becomes the store's error and answers null. */
  const attempt = async <T>(projectId: string, run: () => Promise<T>): Promise<{ value: T } | null> => {
    forProject(projectId);
    try {
      const value = await run();
      set({ error: null });
      return { value };
    } catch (error) {
      set({ error: errorMessage(error) });
      return null;
    }
  };
  const reloadPhasesThenRelationships = async (projectId: string) => {
    await get().loadPhases(projectId);
    await get().loadRelationships(projectId);
  };
  return {
    ...EMPTY,
    async loadRelationships(projectId) {
      forProject(projectId);
      set({ isLoading: true });
      const done = await attempt(projectId, () => getAllRelationships({ projectId }));
      if (done && get().projectId === projectId) set({ relationships: done.value });
      set({ isLoading: false });
    },
    async addRelationship(projectId, a, b, type, label, bidirectional) {
      const done = await attempt(projectId, () => addRelationship({ projectId, characterAId: a, characterBId: b, relType: type, label, bidirectional }));
      if (!done) return null;
      await get().loadRelationships(projectId);
      await get().loadPhases(projectId);
      return done.value;
    },
    async updateRelationship(projectId, id, type, label, bidirectional) {
      const done = await attempt(projectId, () => updateRelationship({ projectId, id, relType: type, label, bidirectional }));
      if (done) await get().loadRelationships(projectId);
      return done !== null;
    },
    async swapDirection(projectId, id) {
      const done = await attempt(projectId, () => swapRelationshipDirection({ projectId, id }));
      if (done) await get().loadRelationships(projectId);
      return done !== null;
    },
    async deleteRelationship(projectId, id) {
      const done = await attempt(projectId, () => deleteRelationship({ projectId, id }));
      if (done) await get().loadRelationships(projectId);
      return done !== null;
    },
    async loadPhases(projectId) {
      const done = await attempt(projectId, () => getAllRelationshipPhases({ projectId }));
      if (done && get().projectId === projectId) set({ phases: done.value });
    },
    async addPhase(projectId, relationshipId, type, label, start, end) {
      const done = await attempt(projectId, () => addRelationshipPhase({ projectId, relationshipId, relType: type, label, startEventId: start, endEventId: end }));
      if (!done) return null;
      await reloadPhasesThenRelationships(projectId);
      return done.value;
    },
    async updatePhase(projectId, id, type, label, start, end) {
      const done = await attempt(projectId, () => updateRelationshipPhase({ projectId, id, relType: type, label, startEventId: start, endEventId: end }));
      if (done) await reloadPhasesThenRelationships(projectId);
      return done !== null;
    },
    async deletePhase(projectId, id) {
      const done = await attempt(projectId, () => deleteRelationshipPhase({ projectId, id }));
      if (done) await reloadPhasesThenRelationships(projectId);
      return done !== null;
    },
    async reorderPhases(projectId, ids) {
      const done = await attempt(projectId, () => reorderRelationshipPhases({ projectId, phaseIds: ids }));
      if (done) await reloadPhasesThenRelationships(projectId);
      return done !== null;
    },
    async loadPositions(projectId) {
      const done = await attempt(projectId, () => getNodePositions({ projectId }));
      if (done && get().projectId === projectId) set({ positions: done.value });
      return done !== null;
    },
    async savePosition(projectId, characterId, x, y, pinned) {
      const done = await attempt(projectId, () => saveNodePosition({ projectId, characterId, x, y, pinned }));
      if (!done) return false;
      const entry = { character_id: characterId, x, y, pinned };
      const positions = get().positions;
      const at = positions.findIndex((p) => p.character_id === characterId);
      set({ positions: at < 0 ? [...positions, entry] : positions.map((p, index) => (index === at ? entry : p)) });
      return true;
    },
    async savePositions(projectId, positions) {
      const done = await attempt(projectId, () => saveNodePositionsBatch({ projectId, positions }));
      if (!done) return false;
      // Merged by character, so a remounted map still finds the positions saved before this batch.
      const saved = new Map(positions.map((p) => [p.character_id, p]));
      const kept = get().positions.filter((p) => !saved.has(p.character_id));
      set({ positions: [...kept, ...positions] });
      return true;
    },
    clearError: () => set({ error: null }),
    reset: () => set(EMPTY),
  };
});

registerProjectViewReset(() => useRelationshipStore.getState().reset());

// A renamed character shows under its new name on the relationships too.
onProjectChange(['relationships', 'characters'], (projectId) => {
  const store = useRelationshipStore.getState();
  if (store.projectId === projectId) void store.loadRelationships(projectId);
});
