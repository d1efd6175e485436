// Every scene file the page writes goes through one wrapper that says what the page last read there, so
// a file another writer saved meanwhile is refused, never overwritten.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { fakeBackEnd, stampedSceneFiles } from '../test/fakeBackEnd';
import { scene } from '../test/workspaceData';
import { storeMerge } from './workspaceMerge';

const root = join(__dirname, '..');

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'test' ? [] : sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !entry.name.includes('.test.') ? [path] : [];
  });
}

/** `file:line` of every line of the page's code that holds `pattern`. */
function sites(pattern: RegExp): string[] {
  return sourceFiles(root).flatMap((path) =>
    readFileSync(path, 'utf8')
      .split('\n')
      .flatMap((line, index) => (pattern.test(line) ? [`${relative(root, path)}:${index + 1}`] : [])),
  );
}

afterEach(() => setTransport(null));

describe('the one write of a scene file', () => {
  it('is the only caller of the command, and these are the paths that write through it', () => {
    expect(sites(/['"`]write_manuscript['"`]/).map((site) => site.split(':')[0])).toEqual(['model/editorApi.ts']);
    const callers = sites(/\bwriteManuscript\(/)
      .map((site) => site.split(':')[0])
      .filter((file) => file !== 'model/editorApi.ts');
    expect([...new Set(callers)].sort()).toEqual([
      'model/editorSaveRhythm.ts',
      'model/refusedSaves.ts',
      'model/sceneSplits.ts',
      'model/workspaceMerge.ts',
      'reader/readerStore.ts',
    ]);
  });
});

describe('writes refused when another writer saved the file meanwhile', () => {
  const theirs = '<p>Words the other window saved.</p>';

  it.each([
    ['the scene merged into', 'manuscripts/s1.md'],
    ['a scene merged away', 'manuscripts/s2.md'],
  ])('a merge whose %s changed after it was read changes nothing', async (_, changed) => {
    const { files, handlers } = stampedSceneFiles({ 'manuscripts/s1.md': '<p>One.</p>', 'manuscripts/s2.md': '<p>Two.</p>' });
    const back = fakeBackEnd({
      ...handlers,
      // The other writer saves while the merge gathers the notes.
      get_notes_for_scene: () => {
        files[changed] = theirs;
        return [];
      },
      update_scene: () => null,
      delete_scene: () => null,
    });
    const scenes = [scene('s1', 'c1', 0, { manuscript_path: 'manuscripts/s1.md' }), scene('s2', 'c1', 1, { manuscript_path: 'manuscripts/s2.md' })];
    await expect(storeMerge('p1', scenes, {})).rejects.toBeDefined();
    expect(files[changed]).toBe(theirs);
    expect(back.calls.map((call) => call.command).filter((command) => ['update_scene', 'delete_scene'].includes(command))).toEqual([]);
  });
});
