// How a relationship reads as a sentence, on the page and in the add dialog.
import type { Relationship } from './records';

/** Phrases of the one-way types, read from A to B. */
const PHRASES: Record<string, string> = {
  parent: 'is parent of',
  child: 'is child of',
  grandparent: 'is grandparent of',
  mentor: 'is mentor to',
  suspect: 'is suspect in case of',
  victim: 'is victim of',
  witness: 'is witness to',
  employer: 'is employer of',
};

/** Plural nouns of the mutual types. */
export const PLURALS: Record<string, string> = {
  ally: 'allies',
  friend: 'friends',
  rival: 'rivals',
  romantic: 'romantic partners',
  spouse: 'spouses',
  sibling: 'siblings',
  accomplice: 'accomplices',
  enemy: 'enemies',
};

const has = (table: Record<string, string>, type: string) => Object.prototype.hasOwnProperty.call(table, type);

/** The sentence of relationship `relationship` shown as type `type`. */
export function relationshipSentence(relationship: Relationship, type: string): string {
  const a = relationship.character_a_name ?? '?';
  const b = relationship.character_b_name ?? '?';
  if (relationship.bidirectional) {
    if (has(PLURALS, type)) return `${a} & ${b} are ${PLURALS[type]}`;
    if (relationship.label) return `${a} & ${b} — ${relationship.label}`;
    return `${a} & ${b} — ${type}`;
  }
  if (has(PHRASES, type)) return `${a} ${PHRASES[type]} ${b}`;
  if (relationship.label) return `${a} — ${relationship.label} — ${b}`;
  return `${a} → ${b} (${type})`;
}

/** The word between the two character pickers of the add dialog. */
export function connector(type: string): string {
  if (has(PLURALS, type)) return '&';
  if (has(PHRASES, type)) return PHRASES[type];
  return 'is';
}

/** The add dialog's preview line once both characters are chosen. */
export function previewSentence(a: string, b: string, type: string, label: string, mutual: boolean): string {
  if (has(PLURALS, type)) return `${a} & ${b} are ${PLURALS[type]}`;
  if (has(PHRASES, type)) return `${a} ${PHRASES[type]} ${b}`;
  const text = label || type;
  return mutual ? `${a} & ${b} — ${text}` : `${a} → ${b} (${text})`;
}

/** The direction the add dialog takes when type `type` is chosen after `mutual`. */
export function directionFor(type: string, mutual: boolean): boolean {
  if (has(PHRASES, type)) return false;
  if (has(PLURALS, type)) return true;
  return mutual;
}
