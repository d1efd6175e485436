// The relationships page's view tabs, and which types each one groups.
import { RELATIONSHIP_TYPES } from '../relationshipTypes';

export type ViewId = 'all' | 'family' | 'professional' | 'emotional' | 'story';

export interface ViewTab {
  id: ViewId;
  label: string;
  types: string[] | null;
  shown: boolean;
}

export const VIEW_TABS: ViewTab[] = [
  { id: 'all', label: 'Network', types: null, shown: true },
  { id: 'family', label: 'Family', types: ['parent', 'child', 'sibling', 'romantic', 'spouse', 'grandparent'], shown: true },
  { id: 'professional', label: 'Organisation', types: ['employer', 'mentor', 'accomplice'], shown: true },
  { id: 'emotional', label: 'Emotional', types: ['friend', 'ally', 'rival', 'romantic', 'enemy'], shown: false },
  { id: 'story', label: 'Story', types: ['suspect', 'victim', 'witness'], shown: false },
];

/** The type menu's groups: one per tab but "all", in the type table's order, then the types of no tab; never "child". */
export function typeMenuGroups(): { heading: string | null; types: string[] }[] {
  const order = RELATIONSHIP_TYPES.map((info) => info.type).filter((type) => type !== 'child');
  const grouped = VIEW_TABS.filter((tab) => tab.types).map((tab) => ({ heading: tab.label, types: order.filter((type) => tab.types!.includes(type)) }));
  const rest = order.filter((type) => !VIEW_TABS.some((tab) => tab.types?.includes(type)));
  return [...grouped, { heading: null, types: rest }];
}
