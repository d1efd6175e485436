// The state of each relationship at a point of the timeline slider.
import type { Relationship, RelationshipPhase } from './records';

export interface PhaseState {
  type: string;
  label: string;
}

export type PhaseMap = Map<string, PhaseState>;

/** One relationship's phases, first phase first. */
export function phasesOf(relationshipId: string, phases: RelationshipPhase[]): RelationshipPhase[] {
  return phases.filter((phase) => phase.relationship_id === relationshipId).sort((a, b) => a.sort_order - b.sort_order);
}

/** The index of the phase in force at slider value `slider` (0 to 1) among `count` phases. */
function phaseIndexAt(slider: number, count: number): number {
  return Math.max(0, Math.min(Math.floor(slider * count), count - 1));
}

/** The slider value that shows phase `index` of `count`. */
export function sliderForPhase(index: number, count: number): number {
  return count > 1 ? index / (count - 1) : 0;
}

/** The type and label of every relationship at the slider's point; null when the project has no phase. */
export function buildPhaseMap(relationships: Relationship[], phases: RelationshipPhase[], slider: number): PhaseMap | null {
  if (phases.length === 0) return null;
  const map: PhaseMap = new Map();
  for (const relationship of relationships) {
    const own = phasesOf(relationship.id, phases);
    const chosen = own.length === 0 ? relationship : own[phaseIndexAt(slider, own.length)];
    map.set(relationship.id, { type: chosen.type, label: chosen.label });
  }
  return map;
}

/** The type and label a relationship shows: its phase map entry when there is one, else its own. */
export function shownState(relationship: Relationship, phaseMap: PhaseMap | null): PhaseState {
  return phaseMap?.get(relationship.id) ?? { type: relationship.type, label: relationship.label };
}
