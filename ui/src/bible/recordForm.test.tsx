/// <reference types="node" />
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { cleanup, render, screen } from '@testing-library/react';
import { isValidElement, type ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { CHARACTER_FIELDS, ITEM_FIELDS, LOCATION_FIELDS, type RecordField } from '../ipc/calls';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { ReferenceView } from './ReferenceView';
import { emphasised, recordForm } from './StoryBiblePage';

const PAGES = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/bible/record_forms.json');

afterEach(() => {
  cleanup();
  setTransport(null);
});

/** A form as text: a field's label and control, "§" before a section, fields side by side joined by " | ". */
function outline(places: ReturnType<typeof recordForm<{ id: string }>>): string[] {
  const one = (place: (typeof places)[number]): string => {
    if ('row' in place) return place.row.map(one).join(' | ');
    if ('section' in place) return `§ ${String(place.section)}`;
    if ('part' in place) return 'part';
    return `${place.label} (${place.control}${'rows' in place ? ` ${place.rows}` : ''})`;
  };
  return places.map(one);
}

const text = (node: ReactNode): string =>
  Array.isArray(node) ? node.map(text).join('') : isValidElement<{ children: ReactNode }>(node) ? `<${String(node.type)}>${text(node.props.children)}</${String(node.type)}>` : String(node ?? '');

describe('a form made from a record\'s fields', () => {
  type Note = { id: string; title: string; kind: string; body: string; aside: string; stamp: string };
  const fields: RecordField<Note>[] = [
    { key: 'body', label: 'Body', order: 3, rows: 6, section: 'Text', info: 'Write **plainly**.' },
    { key: 'title', label: 'Title', order: 1, placeholder: 'Untitled' },
    { key: 'kind', label: 'Kind', order: 2, beside: true },
    { key: 'aside', label: 'Aside', order: 4, rows: 2, beside: true },
    { key: 'stamp', label: 'Stamp', order: 5 },
  ];

  it('follows the page order, opens sections, puts a field beside the one before, and leaves out one with no control', () => {
    const form = recordForm(fields, { kind: { control: 'select', options: [['a', 'A']] } });
    expect(outline(form as never)).toEqual(['Title (text) | Kind (select)', '§ Text', 'Body (area 6) | Aside (area 2)']);
  });

  it('emphasises the marked part of a hint, and leaves a plain hint as text', () => {
    expect(text(emphasised('Write **plainly**, always.'))).toBe('Write <strong>plainly</strong>, always.');
    expect(emphasised('Plain.')).toBe('Plain.');
  });

  // The pages laid out from the real tables stand in a golden file, which PAGORA_WRITE_FIXTURES=1 rewrites from them.
  const pages = {
    character: outline(recordForm(CHARACTER_FIELDS, { role: { control: 'select', options: [] }, aliases: { control: 'aliases' } }) as never),
    item: outline(recordForm(ITEM_FIELDS, { item_type: { part: () => null } }) as never),
    location: outline(recordForm(LOCATION_FIELDS, { aliases: { control: 'aliases' }, parent_id: { part: () => null } }) as never),
  };
  if (process.env.PAGORA_WRITE_FIXTURES) writeFileSync(PAGES, `${JSON.stringify(pages, null, 2)}\n`);
  const golden = JSON.parse(readFileSync(PAGES, 'utf8')) as typeof pages;

  it('lays the character page out from the character table', () => {
    expect(pages.character.slice(0, 3)).toEqual(['Name (text) | Role (select)', 'Aliases (aliases)', '§ Profile']);
    expect(pages.character).toContain('Strengths (area 8) | Weaknesses (area 8)');
    expect(pages.character).toEqual(golden.character);
  });

  it('lays the item page out from the item table, the type fields in their place beside the created date', () => {
    expect(pages.item.slice(0, 2)).toEqual(['Name (text)', 'part | Created Date (text)']);
    expect(pages.item).toEqual(golden.item);
  });

  it('lays the location page out from the location table, the parent select in its place', () => {
    expect(pages.location.slice(0, 3)).toEqual(['Name (text) | Type (text)', 'Aliases (aliases)', 'part']);
    expect(pages.location).toEqual(golden.location);
  });
});

describe('a reference sheet made from a record\'s fields', () => {
  const blank = (fields: RecordField<object>[]) => Object.fromEntries(fields.map((field) => [field.key, '']));
  const sheet = () =>
    [...document.querySelectorAll('.ref-section')].map((section) => [
      section.querySelector('.ref-section__title')?.textContent,
      [...section.querySelectorAll('.ref-field')].map((field) => `${field.querySelector('.ref-field__label')?.textContent ?? '—'}: ${field.querySelector('.ref-field__value')?.textContent}`),
    ]);

  it.each([
    [
      'a character without arc notes',
      'character',
      { get_all_characters: () => [{ ...blank(CHARACTER_FIELDS as never), id: 'c1', name: 'Nell', role: 'protagonist', personality: 'Clipped', goals: 'Home' }] },
      [['Profile', ['Personality: Clipped']], ['Background', ['Motivations & Beliefs: Home']], ['Traits', []]],
    ],
    [
      'a character with arc notes, shown unlabelled under their own heading',
      'character',
      { get_all_characters: () => [{ ...blank(CHARACTER_FIELDS as never), id: 'c1', name: 'Nell', role: 'minor', arc_notes: 'Learns to trust' }] },
      [['Profile', []], ['Background', []], ['Traits', []], ['Arc & Themes', ['—: Learns to trust']]],
    ],
    [
      'a location',
      'location',
      { get_all_locations: () => [{ ...blank(LOCATION_FIELDS as never), id: 'c1', name: 'Quay', parent_id: null, mood: 'Grey', history: 'Old' }] },
      [['Details', ['Mood & Atmosphere: Grey', 'History: Old']]],
    ],
  ])('shows %s', async (_, entityType, handlers, expected) => {
    fakeBackEnd({ ...handlers, get_project_base_dir: () => '/p', get_knowledge_for_entity: () => [] });
    render(<ReferenceView projectId="p1" entityType={entityType} entityId="c1" />);
    await screen.findByRole('heading', { level: 1 });
    expect(sheet()).toEqual(expected);
  });
});
