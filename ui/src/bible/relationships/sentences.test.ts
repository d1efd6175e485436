import { describe, expect, it } from 'vitest';
import type { Relationship } from './records';
import { connector, directionFor, previewSentence, relationshipSentence } from './sentences';

const rel = (bidirectional: boolean, label = '', names: [string | null, string | null] = ['Ann', 'Tom']): Relationship => ({
  id: 'r', character_a_id: 'a', character_b_id: 'b', character_a_name: names[0], character_b_name: names[1],
  type: 'custom', label, bidirectional, event_id: null,
});

describe('relationship sentences', () => {
  it.each([
    [rel(true), 'romantic', 'Ann & Tom are romantic partners'],
    [rel(true, 'old feud'), 'enemy', 'Ann & Tom are enemies'],
    [rel(true, 'neighbours'), 'custom', 'Ann & Tom — neighbours'],
    [rel(true), 'custom', 'Ann & Tom — custom'],
    [rel(true), 'parent', 'Ann & Tom — parent'],
    [rel(false), 'parent', 'Ann is parent of Tom'],
    [rel(false, 'case file'), 'suspect', 'Ann is suspect in case of Tom'],
    [rel(false, 'owes money'), 'custom', 'Ann — owes money — Tom'],
    [rel(false), 'custom', 'Ann → Tom (custom)'],
    [rel(false), 'friend', 'Ann → Tom (friend)'],
    [rel(false, '', [null, 'Tom']), 'mentor', '? is mentor to Tom'],
  ])('%# reads "%s"', (relationship, type, sentence) => {
    expect(relationshipSentence(relationship, type)).toBe(sentence);
  });

  it.each([
    ['ally', '', true, 'Ann & Tom are allies', '&'],
    ['parent', '', false, 'Ann is parent of Tom', 'is parent of'],
    ['employer', '', true, 'Ann is employer of Tom', 'is employer of'],
    ['custom', 'pen pals', true, 'Ann & Tom — pen pals', 'is'],
    ['custom', '', true, 'Ann & Tom — custom', 'is'],
    ['custom', 'owes money', false, 'Ann → Tom (owes money)', 'is'],
    ['custom', '', false, 'Ann → Tom (custom)', 'is'],
  ])('the add dialog previews %s (%s, mutual %s) as "%s"', (type, label, mutual, preview, word) => {
    expect(previewSentence('Ann', 'Tom', type, label, mutual)).toBe(preview);
    expect(connector(type)).toBe(word);
  });

  it.each([
    ['parent', true, false],
    ['sibling', false, true],
    ['custom', false, false],
    ['custom', true, true],
  ])('choosing %s after mutual %s makes mutual %s', (type, before, after) => {
    expect(directionFor(type, before)).toBe(after);
  });
});
