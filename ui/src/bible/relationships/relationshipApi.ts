// Typed calls of the relationship, phase and map-position commands.
import { invoke } from '../../ipc';
import type { NodePosition, Relationship, RelationshipPhase } from './records';

export const getAllRelationships = (projectId: string) => invoke<Relationship[]>('get_all_relationships', { projectId });
export const addRelationship = (projectId: string, characterAId: string, characterBId: string, relType: string, label: string, bidirectional: boolean) =>
  invoke<Relationship>('add_relationship', { projectId, characterAId, characterBId, relType, label, bidirectional });
export const updateRelationship = (projectId: string, id: string, relType: string, label: string, bidirectional: boolean) =>
  invoke<null>('update_relationship', { projectId, id, relType, label, bidirectional });
export const swapRelationshipDirection = (projectId: string, id: string) => invoke<null>('swap_relationship_direction', { projectId, id });
export const deleteRelationship = (projectId: string, id: string) => invoke<null>('delete_relationship', { projectId, id });
export const getAllRelationshipPhases = (projectId: string) => invoke<RelationshipPhase[]>('get_all_relationship_phases', { projectId });
export const addRelationshipPhase = (projectId: string, relationshipId: string, relType: string, label: string, startEventId: string | null, endEventId: string | null) =>
  invoke<RelationshipPhase>('add_relationship_phase', { projectId, relationshipId, relType, label, startEventId, endEventId });
export const updateRelationshipPhase = (projectId: string, id: string, relType: string, label: string, startEventId: string | null, endEventId: string | null) =>
  invoke<null>('update_relationship_phase', { projectId, id, relType, label, startEventId, endEventId });
export const deleteRelationshipPhase = (projectId: string, id: string) => invoke<null>('delete_relationship_phase', { projectId, id });
export const reorderRelationshipPhases = (projectId: string, phaseIds: string[]) => invoke<null>('reorder_relationship_phases', { projectId, phaseIds });
export const getNodePositions = (projectId: string) => invoke<NodePosition[]>('get_node_positions', { projectId });
export const saveNodePosition = (projectId: string, characterId: string, x: number, y: number, pinned: boolean) =>
  invoke<null>('save_node_position', { projectId, characterId, x, y, pinned });
export const saveNodePositionsBatch = (projectId: string, positions: NodePosition[]) => invoke<null>('save_node_positions_batch', { projectId, positions });
