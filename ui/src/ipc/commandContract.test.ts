/// <reference types="node" />
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { callSites, contractProblems, interfaceFields, parseRows, type CallSite } from '../test/commandContract';

const SRC = join(dirname(fileURLToPath(import.meta.url)), '..');
const ROWS = parseRows(readFileSync(join(SRC, '../../tests/fixtures/ipc/command_rows.jsonl'), 'utf8'));

function pageSources(): [string, string][] {
  return (readdirSync(SRC, { recursive: true }) as string[])
    .filter((file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file) && !file.startsWith('test/'))
    .map((file) => [file, readFileSync(join(SRC, file), 'utf8')]);
}

/** The interfaces of every source; a name declared twice is left out, as it names no one record. */
function allInterfaces(sources: [string, string][]): Map<string, string[]> {
  const found = new Map<string, string[] | null>();
  for (const [file, text] of sources) {
    for (const [name, fields] of interfaceFields(file, text)) found.set(name, found.has(name) ? null : fields);
  }
  return new Map([...found].filter((entry): entry is [string, string[]] => entry[1] !== null));
}

const row = (name: string, keys: [string, string][], answer = 'null', fields: string[] = []) => ({ name, keys, answer, fields });

describe('the page against the command rows', () => {
  it('calls only commands of the back end, with their keys, and reads only the fields they write', () => {
    const sources = pageSources();
    const sites: CallSite[] = sources.flatMap(([file, text]) => callSites(file, text));
    expect(sites.map((site) => site.command)).toEqual(expect.arrayContaining(['get_workspace_data', 'add_book', 'update_settings']));
    expect(contractProblems(sites, ROWS, allInterfaces(sources))).toEqual([]);
  });

  const rows = new Map([['add_book', row('add_book', [['projectId', 'string'], ['name', 'string'], ['position', 'number?']], 'Book', ['id', 'name'])]]);
  const interfaces = new Map([['Book', ['id', 'name']]]);
  it.each([
    ['the same keys', "invoke<Book>('add_book', { projectId, name: 'A' })", []],
    ['an optional key left out, a spread', "invoke('add_book', { ...args, name })", []],
    ['a key renamed on the page', "invoke('add_book', { projectId, title: 'A' })", ["x.ts:1: add_book has no key 'title'", "x.ts:1: add_book needs the key 'name'"]],
    ['a command renamed', "invoke('create_book', { projectId, name })", ["x.ts:1: 'create_book' is no command of the back end"]],
  ])('%s', (_, text, problems) => {
    expect(contractProblems(callSites('x.ts', text), rows, interfaces)).toEqual(problems);
  });

  it('a key renamed on the back end, or a field it no longer writes, fails the page', () => {
    const renamed = new Map([['add_book', row('add_book', [['projectId', 'string'], ['title', 'string']], 'Book', ['id', 'title'])]]);
    expect(contractProblems(callSites('x.ts', "invoke<Book>('add_book', { projectId, name })"), renamed, interfaces)).toEqual([
      "x.ts:1: add_book has no key 'name'",
      "x.ts:1: add_book needs the key 'title'",
      "x.ts:1: add_book answers no field 'name' of Book",
    ]);
  });
});
