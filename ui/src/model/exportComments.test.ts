/// <reference types="node" />
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const SRC = join(dirname(fileURLToPath(import.meta.url)), '..');

/** "file:line: name" for each exported declaration of the source that no comment precedes. */
function uncommented(file: string, text: string): string[] {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, file.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  return source.statements
    .filter((statement) => ts.canHaveModifiers(statement) && ts.getModifiers(statement)?.some((modifier) => modifier.kind === ts.SyntaxKind.ExportKeyword))
    .filter((statement) => !ts.getLeadingCommentRanges(text, statement.getFullStart())?.length)
    .map((statement) => `${file}:${source.getLineAndCharacterOfPosition(statement.getStart()).line + 1}: ${statement.getText().split('\n')[0].slice(0, 60)}`);
}

describe('the shared floors', () => {
  it('say in a comment what each of their exports is', () => {
    const missing = ['base', 'model'].flatMap((folder) =>
      readdirSync(join(SRC, folder))
        .filter((name) => /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name))
        .flatMap((name) => uncommented(`${folder}/${name}`, readFileSync(join(SRC, folder, name), 'utf8'))),
    );
    expect(missing).toEqual([]);
  });

  it.each([
    ['an export without a comment', 'export const a = 1;', 1],
    ['one with a line or block comment', '// The a.\nexport const a = 1;\n/** The b. */\nexport function b() {}', 0],
    ['a declaration that is not exported', 'const a = 1;', 0],
  ])('finds %s', (_, text, count) => {
    expect(uncommented('x.ts', text)).toHaveLength(count);
  });
});
