// How proposals and results are labelled, grouped and counted on a message's cards.
import { TOOL_CARDS } from '../ipc/calls';
import type { ToolProposal } from '../model/chatTypes';

/** A card's title: the tool's own, or its name for a tool the back end does not describe. */
export const toolLabel = (tool: string) => TOOL_CARDS[tool]?.title ?? tool;

/** Whether the tool writes a scene's prose. */
export const isProseTool = (tool: string) => TOOL_CARDS[tool]?.kind === 'prose';

/** Whether the tool adds a scene of its own (rather than writing into one that exists). */
export const addsScene = (tool: string) => TOOL_CARDS[tool]?.place === 'adds_scene';

const HIDDEN_FIELDS = new Set(['book_id', 'chapter_id', 'scene_id', 'project_id']);

/** The shown fields of a plain card: non-empty text arguments, ordered and labelled. */
export function proposalFields(proposal: ToolProposal): Array<{ key: string; label: string; value: string }> {
  const args = proposal.arguments ?? {};
  const card = TOOL_CARDS[proposal.tool_name];
  const order = card?.order ?? [];
  const keys = [...order.filter((key) => key in args), ...Object.keys(args).filter((key) => !order.includes(key))];
  return keys
    .filter((key) => !HIDDEN_FIELDS.has(key) && typeof args[key] === 'string' && args[key] !== '')
    .map((key) => ({ key, label: card?.labels[key] ?? key, value: args[key] as string }));
}

export type CardLayout =
  | { kind: 'group'; primary: number; relationships: number[] }
  | { kind: 'prose' | 'plain'; index: number };

/** Groups first (a new character, location or item with its relationships), then single cards in list order. */
export function layoutProposals(proposals: ToolProposal[]): CardLayout[] {
  const taken = new Set<number>();
  const groups: CardLayout[] = [];
  proposals.forEach((proposal, index) => {
    const name = proposal.arguments?.name;
    if (TOOL_CARDS[proposal.tool_name]?.place !== 'opens_group' || typeof name !== 'string' || name === '') return;
    taken.add(index);
    const lower = name.toLowerCase();
    const relationships: number[] = [];
    proposals.forEach((other, otherIndex) => {
      if (TOOL_CARDS[other.tool_name]?.place !== 'joins_group' || taken.has(otherIndex)) return;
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
    if (!taken.has(index)) singles.push({ kind: isProseTool(proposal.tool_name) ? 'prose' : 'plain', index });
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
