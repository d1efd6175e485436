// The relationship types with their labels and colours, shared by every view that draws relationships.

export interface RelationshipTypeInfo {
  type: string;
  label: string;
  color: string;
}

export const RELATIONSHIP_TYPES: readonly RelationshipTypeInfo[] = [
  { type: 'ally', label: 'Ally', color: '#4ade80' },
  { type: 'friend', label: 'Friend', color: '#4ade80' },
  { type: 'rival', label: 'Rival', color: '#f87171' },
  { type: 'romantic', label: 'Romantic', color: '#f472b6' },
  { type: 'spouse', label: 'Spouse', color: '#f472b6' },
  { type: 'sibling', label: 'Sibling', color: '#60a5fa' },
  { type: 'parent', label: 'Parent', color: '#a78bfa' },
  { type: 'child', label: 'Child', color: '#a78bfa' },
  { type: 'grandparent', label: 'Grandparent', color: '#a78bfa' },
  { type: 'mentor', label: 'Mentor', color: '#34d399' },
  { type: 'suspect', label: 'Suspect', color: '#fb923c' },
  { type: 'victim', label: 'Victim', color: '#ef4444' },
  { type: 'witness', label: 'Witness', color: '#a3e635' },
  { type: 'accomplice', label: 'Accomplice', color: '#f97316' },
  { type: 'employer', label: 'Employer', color: '#38bdf8' },
  { type: 'enemy', label: 'Enemy', color: '#dc2626' },
  { type: 'custom', label: 'Custom', color: '#636780' },
];

/** The types in which character A stands in that role towards character B; the rest read the same both ways. */
const DIRECTIONAL_RELATIONSHIP_TYPES: readonly string[] = [
  'parent', 'child', 'grandparent', 'mentor', 'suspect', 'victim', 'witness', 'employer',
];

const byType = new Map(RELATIONSHIP_TYPES.map((info) => [info.type, info]));
const customInfo = byType.get('custom')!;

/** The entry of a type; a type outside the list takes the "custom" entry. */
export function relationshipTypeInfo(type: string): RelationshipTypeInfo {
  return byType.get(type) ?? customInfo;
}

export function relationshipTypeColor(type: string): string {
  return relationshipTypeInfo(type).color;
}

/** The label of a known type; an unknown type is shown as it is written. */
export function relationshipTypeLabel(type: string): string {
  return byType.get(type)?.label ?? type;
}

export function isDirectionalRelationshipType(type: string): boolean {
  return DIRECTIONAL_RELATIONSHIP_TYPES.includes(type);
}
