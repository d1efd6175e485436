// Makes src/ipc/calls.ts from the back end's description of its command rows, the records they hold and the
// cards of its tools (tests/fixtures/ipc/command_rows.jsonl, record_rows.jsonl and tool_cards.jsonl, which the
// back end's tests keep current).
// Run with `node scripts/gen-commands.mjs` from ui/; `render` is what the page's tests compare with the file.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const UI = join(dirname(fileURLToPath(import.meta.url)), '..');
export const FIXTURES = join(UI, '../tests/fixtures/ipc');
export const OUTPUT = join(UI, 'src/ipc/calls.ts');

const lines = (text) =>
  text
    .split('\n')
    .filter((line) => line.trim())
    .map((line) => JSON.parse(line));

/** "get_all_characters" → "getAllCharacters". */
export const wrapperName = (command) => command.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());

const upperSnake = (name) => name.replace(/([a-z0-9])([A-Z])/g, '$1_$2').toUpperCase();

/** The TypeScript type of a described type: "T?" is nullable, "T[]" a list, "json" free. */
function tsType(type, enumName) {
  if (type.endsWith('?')) return `${tsType(type.slice(0, -1), enumName)} | null`;
  if (type.endsWith('[]')) {
    const item = tsType(type.slice(0, -2), enumName);
    return item.includes(' ') ? `(${item})[]` : `${item}[]`;
  }
  switch (type) {
    case 'string':
      return enumName ?? 'string';
    case 'number':
    case 'boolean':
      return type;
    case 'json':
      return 'unknown';
    case 'channel':
      return 'Channel<never>';
    case 'null':
      return 'null';
    default:
      return type;
  }
}

/** A value as TypeScript source; a string in single quotes. */
const literal = (value) =>
  typeof value === 'string'
    ? `'${JSON.stringify(value).slice(1, -1).replace(/\\"/g, '"').replace(/'/g, "\\'")}'`
    : JSON.stringify(value).replace(/"/g, "'");

function value(json, indent) {
  if (Array.isArray(json)) return json.length ? `[${json.map((item) => value(item, indent)).join(', ')}]` : '[]';
  if (json && typeof json === 'object') {
    const inner = Object.entries(json).map(([key, item]) => `${indent}  ${key}: ${value(item, `${indent}  `)},`);
    return inner.length ? `{\n${inner.join('\n')}\n${indent}}` : '{}';
  }
  return literal(json);
}

/** What a record's description tells of a labelled field for the page, in the order it is written. */
const PAGE_FACTS = ['label', 'short_label', 'order', 'placeholder', 'info', 'rows', 'section', 'beside', 'sheet'];

const RECORD_FIELD = [
  "/** A labelled field of a record: its label (and the compact views' shorter one, where it differs), its place on",
  ' * the page (from 1) and how the form and the reference sheet show it: a placeholder, a hint (text between ** and',
  " * ** emphasised), a text area's lines (none: one line), the form's section it opens, whether it stands beside",
  " * the field before it, and the sheet's section. */",
  'export interface RecordField<T> {',
  '  key: keyof T & string;',
  '  label: string;',
  '  short_label?: string;',
  '  order: number;',
  '  placeholder?: string;',
  '  info?: string;',
  '  rows?: number;',
  '  section?: string;',
  '  beside?: boolean;',
  '  sheet?: string;',
  '}',
];

function recordText(record) {
  const out = [`/** ${record.name}, as the back end writes it. */`, `export interface ${record.name} {`];
  for (const field of record.fields) {
    if (field.skipped_when_null) {
      out.push(`  ${field.key}?: ${tsType(field.type.replace(/\?$/, ''), field.enum)};`);
    } else {
      out.push(`  ${field.key}: ${tsType(field.type, field.enum)};`);
    }
  }
  out.push('}');
  const labelled = record.fields.filter((field) => field.label);
  if (labelled.length) {
    const name = upperSnake(record.name);
    out.push('', `/** The labelled fields of ${record.name}, in its order, with how the page shows them. */`);
    out.push(`export const ${name}_FIELDS: RecordField<${record.name}>[] = [`);
    for (const field of labelled) {
      const facts = PAGE_FACTS.filter((fact) => field[fact] !== undefined).map((fact) => `${fact}: ${literal(field[fact])}`);
      out.push(`  { key: '${field.key}', ${facts.join(', ')} },`);
    }
    out.push('];');
  }
  if (record.initial) {
    out.push('', `/** ${record.name} as the back end makes it when nothing is stored. */`);
    out.push(`export const ${upperSnake(record.name)}_DEFAULTS: ${record.name} = ${value(record.initial, '')};`);
  }
  return out.join('\n');
}

function enumTexts(records) {
  const enums = new Map();
  for (const record of records) {
    for (const field of record.fields) if (field.enum) enums.set(field.enum, field.variants);
  }
  return [...enums]
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([name, variants]) => `export type ${name} = ${variants.map(literal).join(' | ')};`);
}

function wrapperText(row) {
  const name = wrapperName(row.name);
  const answer = tsType(row.answer);
  const generic = row.answer === 'json';
  const typeArgs = generic ? '<T = unknown>' : '';
  const result = generic ? 'T' : answer;
  const doc = `/** \`${row.name}\`${generic ? ', answering free JSON the caller names' : ''}. */`;
  const initial =
    row.initial === undefined
      ? ''
      : `\n/** What \`${row.name}\` answers while nothing is stored. */\n` +
        `export const ${row.name.toUpperCase()}_INITIAL: ${answer} = ${value(row.initial, '')};`;
  if (!row.keys.length) return `${doc}\nexport const ${name} = ${typeArgs}() => invoke<${result}>('${row.name}');${initial}`;
  const keys = row.keys.map(([key, type]) =>
    type.endsWith('?') ? `${key}?: ${tsType(type)}` : `${key}: ${tsType(type)}`,
  );
  return `${doc}\nexport const ${name} = ${typeArgs}(args: { ${keys.join('; ')} }) =>\n  invoke<${result}>('${row.name}', args);${initial}`;
}

function toolCardsText(cards) {
  if (!cards.length) return [];
  const out = [
    "/** What the chat panel's cards show of a tool: its title, what it does, how its proposal is laid out, the",
    ' * arguments shown first and the labels of its arguments (any other shows as its key). */',
    'export interface ToolCard {',
    '  title: string;',
    "  kind: 'read' | 'write' | 'prose';",
    "  place: 'single' | 'opens_group' | 'joins_group' | 'adds_scene';",
    '  order: string[];',
    '  labels: Record<string, string>;',
    '}',
    '',
    '/** The cards of the tools, by tool name. */',
    'export const TOOL_CARDS: Record<string, ToolCard> = {',
  ];
  for (const card of cards) {
    const labels = Object.entries(card.labels).map(([key, label]) => `${key}: ${literal(label)}`);
    out.push(`  ${card.name}: {`);
    out.push(`    title: ${literal(card.title)},`, `    kind: ${literal(card.kind)},`, `    place: ${literal(card.place)},`);
    out.push(`    order: [${card.order.map(literal).join(', ')}],`);
    out.push(`    labels: {${labels.length ? ` ${labels.join(', ')} ` : ''}},`);
    out.push('  },');
  }
  out.push('};', '');
  return out;
}

/** The module's text from the three descriptions. */
export function render(commandRows, recordRows, toolCards = '') {
  const rows = lines(commandRows).filter((row) => !row.name.startsWith('dev_'));
  const records = lines(recordRows);
  const usesChannel = rows.some((row) => row.keys.some(([, type]) => type.startsWith('channel')));
  const parts = [
    '// Made by ui/scripts/gen-commands.mjs from the back end\'s description of its command rows, records and tool',
    '// cards; do not edit. The page calls the back end only through these wrappers, one per command.',
    usesChannel ? "import { type Channel, invoke } from './index';" : "import { invoke } from './index';",
    '',
    ...enumTexts(records),
    '',
    ...RECORD_FIELD,
    '',
    records.map(recordText).join('\n\n'),
    '',
    ...toolCardsText(lines(toolCards)),
    rows.map(wrapperText).join('\n'),
    '',
  ];
  return parts.join('\n');
}

export function renderFromFixtures() {
  return render(
    readFileSync(join(FIXTURES, 'command_rows.jsonl'), 'utf8'),
    readFileSync(join(FIXTURES, 'record_rows.jsonl'), 'utf8'),
    readFileSync(join(FIXTURES, 'tool_cards.jsonl'), 'utf8'),
  );
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  writeFileSync(OUTPUT, renderFromFixtures());
}
