// How proposals and results are labelled, grouped and counted on a message's cards.
import type { ToolProposal } from '../model/chatTypes';

const TOOL_LABELS: Record<string, string> = {
  create_character: 'New Character',
  update_character: 'Update Character',
  create_relationship: 'New Relationship',
  update_relationship: 'Update Relationship',
  add_relationship_phase: 'Add Relationship Phase',
  delete_relationship: 'Delete Relationship',
  create_location: 'New Location',
  update_location: 'Update Location',
  create_item: 'New Item',
  update_item: 'Update Item',
  create_book: 'New Book',
  create_chapter: 'New Chapter',
  create_scene: 'New Scene',
  update_scene_synopsis: 'Update Synopsis',
  write_scene: 'Write Scene',
  replace_scene_content: 'Replace Scene',
  insert_into_scene: 'Insert into Scene',
  create_timeline_event: 'New Timeline Event',
  update_timeline_event: 'Update Timeline Event',
  add_knowledge_entry: 'Add Knowledge',
  delete_scene: 'Delete Scene',
  reorder_scene: 'Move Scene',
  link_entities_to_scene: 'Link to Scene',
};

export const toolLabel = (tool: string) => TOOL_LABELS[tool] ?? tool;

const FIELD_LABELS: Record<string, string> = {
  name: 'Name',
  title: 'Title',
  role: 'Role',
  description: 'Description',
  appearance: 'Appearance',
  personality: 'Personality',
  speaking_style: 'Speaking Style',
  backstory: 'Backstory',
  goals: 'Motivations & Beliefs',
  strengths: 'Strengths',
  weaknesses: 'Weaknesses',
  arc_notes: 'Character Arc',
  location_type: 'Type',
  item_type: 'Type',
  mood: 'Mood',
  sensory: 'Sensory Details',
  history: 'History',
  provenance: 'Provenance',
  significance: 'Significance',
  book_name: 'Book',
  chapter_name: 'Chapter',
  character_a: 'Character A',
  character_b: 'Character B',
  type: 'Type',
  current_type: 'Current Type',
  label: 'Label',
  bidirectional: 'Bidirectional',
  synopsis: 'Synopsis',
};

const CHARACTER = ['name', 'role', 'description', 'appearance', 'personality', 'speaking_style', 'strengths', 'weaknesses', 'backstory', 'goals', 'arc_notes'];
const LOCATION = ['name', 'location_type', 'description', 'mood', 'sensory', 'history'];
const ITEM = ['name', 'item_type', 'description', 'provenance', 'significance'];
const FIELD_ORDER: Record<string, string[]> = {
  create_character: CHARACTER,
  update_character: CHARACTER,
  create_location: LOCATION,
  update_location: LOCATION,
  create_item: ITEM,
  update_item: ITEM,
  create_relationship: ['character_a', 'character_b', 'type', 'label', 'bidirectional'],
  update_relationship: ['character_a', 'character_b', 'current_type', 'type', 'label', 'bidirectional'],
  delete_relationship: ['character_a', 'character_b', 'type'],
  create_book: ['title'],
  create_chapter: ['book_name', 'title'],
  create_scene: ['chapter_name', 'title'],
  update_scene_synopsis: ['scene_id', 'synopsis'],
};

const HIDDEN_FIELDS = new Set(['book_id', 'chapter_id', 'scene_id', 'project_id']);

/** The shown fields of a plain card: non-empty text arguments, ordered and labelled. */
export function proposalFields(proposal: ToolProposal): Array<{ key: string; label: string; value: string }> {
  const args = proposal.arguments ?? {};
  const order = FIELD_ORDER[proposal.tool_name] ?? [];
  const keys = [...order.filter((key) => key in args), ...Object.keys(args).filter((key) => !order.includes(key))];
  return keys
    .filter((key) => !HIDDEN_FIELDS.has(key) && typeof args[key] === 'string' && args[key] !== '')
    .map((key) => ({ key, label: FIELD_LABELS[key] ?? key, value: args[key] as string }));
}

export const PROSE_TOOLS = new Set(['write_scene', 'replace_scene_content', 'insert_into_scene']);

const GROUP_OPENERS = new Set(['create_character', 'create_location', 'create_item']);

export type CardLayout =
  | { kind: 'group'; primary: number; relationships: number[] }
  | { kind: 'prose' | 'plain'; index: number };

/** Groups first (a new character, location or item with its relationships), then single cards in list order. */
export function layoutProposals(proposals: ToolProposal[]): CardLayout[] {
  const taken = new Set<number>();
  const groups: CardLayout[] = [];
  proposals.forEach((proposal, index) => {
    const name = proposal.arguments?.name;
    if (!GROUP_OPENERS.has(proposal.tool_name) || typeof name !== 'string' || name === '') return;
    taken.add(index);
    const lower = name.toLowerCase();
    const relationships: number[] = [];
    proposals.forEach((other, otherIndex) => {
      if (other.tool_name !== 'create_relationship' || taken.has(otherIndex)) return;
      const a = other.arguments?.character_a;
      const b = other.arguments?.character_b;
      if ((typeof a === 'string' && a.toLowerCase() === lower) || (typeof b === 'string' && b.toLowerCase() === lower)) {
        taken.add(otherIndex);
        relationships.push(otherIndex);
      }
    });
    groups.push({ kind: 'group', primary: index, relationships });
  });
  const singles: CardLayout[] = [];
  proposals.forEach((proposal, index) => {
    if (!taken.has(index)) singles.push({ kind: PROSE_TOOLS.has(proposal.tool_name) ? 'prose' : 'plain', index });
  });
  return [...groups, ...singles];
}

/** Three or more proposals that are proposed or dismissed put a message in batch mode. */
export function isBatchMode(proposals: ToolProposal[]): boolean {
  return proposals.filter((proposal) => proposal.status === 'proposed' || proposal.status === 'dismissed').length >= 3;
}

export function batchCounts(proposals: ToolProposal[]): { included: number; total: number } {
  const included = proposals.filter((proposal) => proposal.status === 'proposed').length;
  return { included, total: included + proposals.filter((proposal) => proposal.status === 'dismissed').length };
}

/** A proposal in conflict is sent as the matching update tool. */
export function acceptToolName(proposal: ToolProposal): string {
  return proposal.conflict && proposal.tool_name.startsWith('create_') ? `update_${proposal.tool_name.slice(7)}` : proposal.tool_name;
}

/** Ids under which no message is stored: no ratings and no decisions on them. */
export const isLocalId = (id: string) => id.startsWith('temp-') || id.startsWith('resp-') || id.startsWith('partial-');
