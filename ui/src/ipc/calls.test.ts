/// <reference types="node" />
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
// @ts-expect-error: the generator is a plain script
import { render, renderFromFixtures, wrapperName } from '../../scripts/gen-commands.mjs';
import { callSites, parseRows } from '../test/commandContract';

const SRC = join(dirname(fileURLToPath(import.meta.url)), '..');
const GENERATED = 'ipc/calls.ts';
const ROWS = parseRows(readFileSync(join(SRC, '../../tests/fixtures/ipc/command_rows.jsonl'), 'utf8'));

function pageSources(): [string, string][] {
  return (readdirSync(SRC, { recursive: true }) as string[])
    .filter((file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file) && !file.startsWith('test/'))
    .map((file) => [file.split('\\').join('/'), readFileSync(join(SRC, file), 'utf8')]);
}

/** The generated wrappers a source's exported functions only pass a call on to: [function, wrapper]. */
function forwarders(file: string, text: string): [string, string][] {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
  const generated = new Map<string, string>();
  let namespace: string | null = null;
  for (const statement of source.statements) {
    if (!ts.isImportDeclaration(statement) || !ts.isStringLiteral(statement.moduleSpecifier)) continue;
    if (!/(^|\/)ipc\/calls$|^\.\/calls$/.test(statement.moduleSpecifier.text)) continue;
    const bindings = statement.importClause?.namedBindings;
    if (bindings && ts.isNamespaceImport(bindings)) namespace = bindings.name.text;
    if (bindings && ts.isNamedImports(bindings)) {
      for (const element of bindings.elements) generated.set(element.name.text, (element.propertyName ?? element.name).text);
    }
  }
  const calledWrapper = (body: ts.Node | undefined): string | null => {
    if (body && ts.isBlock(body) && body.statements.length === 1 && ts.isReturnStatement(body.statements[0])) {
      return calledWrapper(body.statements[0].expression);
    }
    if (!body || !ts.isCallExpression(body)) return null;
    const callee = body.expression;
    if (ts.isIdentifier(callee)) return generated.get(callee.text) ?? null;
    if (ts.isPropertyAccessExpression(callee) && ts.isIdentifier(callee.expression) && callee.expression.text === namespace) return callee.name.text;
    return null;
  };
  const out: [string, string][] = [];
  const exported = (statement: ts.Statement) =>
    ts.canHaveModifiers(statement) && !!ts.getModifiers(statement)?.some((modifier) => modifier.kind === ts.SyntaxKind.ExportKeyword);
  for (const statement of source.statements) {
    if (!exported(statement)) continue;
    if (ts.isFunctionDeclaration(statement) && statement.name) {
      const wrapper = calledWrapper(statement.body);
      if (wrapper) out.push([`${file}:${statement.name.text}`, wrapper]);
    } else if (ts.isVariableStatement(statement)) {
      for (const declaration of statement.declarationList.declarations) {
        const value = declaration.initializer;
        if (!value || !ts.isIdentifier(declaration.name) || !(ts.isArrowFunction(value) || ts.isFunctionExpression(value))) continue;
        const wrapper = calledWrapper(value.body);
        if (wrapper) out.push([`${file}:${declaration.name.text}`, wrapper]);
      }
    }
  }
  return out;
}

describe('the generated command module', () => {
  it('is made from the current description of the back end', () => {
    // After the back end's description changes: `node scripts/gen-commands.mjs` in ui/ writes the module again.
    expect(readFileSync(join(SRC, GENERATED), 'utf8'), 'src/ipc/calls.ts is not current').toBe(renderFromFixtures());
  });

  it('has one wrapper per command, and the page calls the back end through no other', () => {
    const sources = pageSources();
    const generated = callSites(GENERATED, readFileSync(join(SRC, GENERATED), 'utf8')).map((site) => site.command);
    const commands = [...ROWS.keys()].filter((name) => !name.startsWith('dev_'));
    expect([...generated].sort()).toEqual([...commands].sort());
    const elsewhere = sources.filter(([file]) => file !== GENERATED).flatMap(([file, text]) => callSites(file, text));
    expect(elsewhere.map((site) => `${site.where}: ${site.command}`)).toEqual([]);
  });

  it('is not wrapped again: no two functions of the page only pass a call on to the same command', () => {
    const byWrapper = new Map<string, string[]>();
    for (const [file, text] of pageSources()) {
      for (const [where, wrapper] of forwarders(file, text)) byWrapper.set(wrapper, [...(byWrapper.get(wrapper) ?? []), where]);
    }
    expect([...byWrapper].filter(([, places]) => places.length > 1)).toEqual([]);
  });

  it.each([
    ['a record with an enumeration, a skipped and a nested field', [], ['{"name":"Shelf","fields":[{"key":"kind","type":"string","presence":"required","skipped_when_null":false,"default":"a","enum":"ShelfKind","variants":["a","b"]},{"key":"note","type":"string?","presence":"optional","skipped_when_null":true,"default":null},{"key":"books","type":"Book[]","presence":"defaulted","skipped_when_null":false,"default":[]}]}'], ["export type ShelfKind = 'a' | 'b';", 'export interface Shelf {\n  kind: ShelfKind;\n  note?: string;\n  books: Book[];\n}']],
    ['a command with an optional key', ['{"name":"add_book","keys":[["projectId","string"],["position","number?"]],"answer":"Book","fields":[]}'], [], ["export const addBook = (args: { projectId: string; position?: number | null }) =>\n  invoke<Book>('add_book', args);"]],
    ['a command answering free JSON, and one with no keys', ['{"name":"get_data","keys":[],"answer":"json","fields":[]}'], [], ["export const getData = <T = unknown>() => invoke<T>('get_data');"]],
    ['a command with an answer while nothing is stored', ['{"name":"get_pick","keys":[],"answer":"string[]","fields":[],"initial":["a","it\'s"]}'], [], ["export const getPick = () => invoke<string[]>('get_pick');\n/** What `get_pick` answers while nothing is stored. */\nexport const GET_PICK_INITIAL: string[] = ['a', 'it\\'s'];"]],
    ['a test seam, left out', ['{"name":"dev_reset","keys":[],"answer":"null","fields":[]}'], [], []],
  ])('writes %s', (_, rows, records, expected) => {
    const text: string = render(rows.join('\n'), records.join('\n'));
    for (const part of expected) expect(text).toContain(part);
    if (!expected.length) expect(text).not.toContain('dev_');
  });

  it('leaves the tools to their rows: no page source names a tool', () => {
    const cards = readFileSync(join(SRC, '../../tests/fixtures/ipc/tool_cards.jsonl'), 'utf8');
    const tools = new Set(cards.split('\n').filter((line) => line.trim()).map((line) => (JSON.parse(line) as { name: string }).name));
    const named = pageSources()
      .filter(([file]) => file !== GENERATED)
      .flatMap(([file, text]) => [...text.matchAll(/['"`]([a-z_]+)['"`]/g)].filter((match) => tools.has(match[1])).map((match) => `${file}: ${match[1]}`));
    expect(named).toEqual([]);
  });

  it('names a wrapper after its command', () => {
    expect(['get_all_characters', 'set_synopsis_stale', 'export_to_pdf2'].map(wrapperName)).toEqual(['getAllCharacters', 'setSynopsisStale', 'exportToPdf2']);
  });
});
