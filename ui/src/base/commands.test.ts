import { describe, expect, it, vi } from 'vitest';
/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  chordLabel,
  executeCommand,
  executeWhenRegistered,
  isCommandEnabled,
  KEYBINDINGS,
  matchesChord,
  registerCommand,
  runKeyCommand,
  withChord,
  type KeyScope,
} from './commands';

describe('the command registry', () => {
  it('runs a registered command with its arguments and answers its result, unless it is disabled', () => {
    let enabled = true;
    const stop = registerCommand('test.double', (n: number) => n * 2, () => enabled);
    expect(executeCommand('test.double', 4)).toBe(8);
    enabled = false;
    expect(isCommandEnabled('test.double')).toBe(false);
    expect(executeCommand('test.double', 4)).toBeUndefined();
    stop();
    expect(isCommandEnabled('test.double')).toBe(false);
  });

  it('keeps the calls for a page being shown and runs each once, in order, when it registers; others are dropped', () => {
    executeCommand('test.later', 'dropped');
    executeWhenRegistered('test.later', 'a');
    executeWhenRegistered('test.later', 'b');
    const handler = vi.fn();
    const stop = registerCommand('test.later', handler);
    expect(handler.mock.calls).toEqual([['a'], ['b']]);
    stop();
    registerCommand('test.later', handler)();
    expect(handler).toHaveBeenCalledTimes(2);
  });

  it('a page shown again takes the command over; the old removal leaves the new handler', () => {
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = registerCommand('test.page', first);
    const stopSecond = registerCommand('test.page', second);
    stopFirst();
    executeCommand('test.page');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    stopSecond();
  });
});

describe('the key bindings', () => {
  const SCOPES: Record<string, KeyScope[]> = {
    'every page': ['global'],
    'the Editor': ['global', 'editor'],
    'the AI review': ['global', 'review'],
    'the Workspace': ['global', 'workspace'],
    'the Reader': ['global', 'reader'],
  };

  it.each(Object.entries(SCOPES))('no chord is bound twice on %s', (_, scopes) => {
    const chords = KEYBINDINGS.filter((binding) => scopes.includes(binding.scope)).map((binding) => binding.chord.toLowerCase());
    expect(chords.filter((chord, index) => chords.indexOf(chord) !== index)).toEqual([]);
  });

  it('gives each command one chord and the native menu the accelerators of its items', () => {
    const commands = KEYBINDINGS.map((binding) => binding.command);
    expect(commands.filter((command, index) => commands.indexOf(command) !== index)).toEqual([]);
    const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../../src/app/native_menu.cpp'), 'utf8');
    const accelerators = [...source.matchAll(/item\("([^"]+)", "[^"]*", "([^"]+)"/g)].map(([, id, chord]) => [id, chord]);
    expect(accelerators.length).toBeGreaterThan(0);
    const menuBindings = KEYBINDINGS.filter((binding) => binding.menu).map((binding) => [binding.menu, binding.chord]);
    expect(accelerators.sort()).toEqual(menuBindings.sort());
  });

  it.each([
    ['CmdOrCtrl+Shift+F', 'Ctrl+Shift+F', '⌘⇧F'],
    ['CmdOrCtrl+\\', 'Ctrl+\\', '⌘\\'],
    ['CmdOrCtrl+Alt+Enter', 'Ctrl+Alt+Enter', '⌘⌥↵'],
    ['Escape', 'Esc', 'Esc'],
  ])('%s reads %s on Linux and %s on a Mac', (chord, linux, mac) => {
    expect(chordLabel(chord, false)).toBe(linux);
    expect(chordLabel(chord, true)).toBe(mac);
  });

  it.each([
    ['CmdOrCtrl+Shift+F', { key: 'F', ctrlKey: true, shiftKey: true }, true],
    ['CmdOrCtrl+Shift+F', { key: 'f', metaKey: true, shiftKey: true }, true],
    ['CmdOrCtrl+Shift+F', { key: 'F', ctrlKey: true, shiftKey: true, altKey: true }, false],
    ['CmdOrCtrl+Alt+Enter', { key: 'Enter', ctrlKey: true, altKey: true }, true],
    ['CmdOrCtrl+Alt+Enter', { key: 'Enter', ctrlKey: true, altKey: true, shiftKey: true }, false],
    ['Escape', { key: 'Escape' }, true],
    ['Escape', { key: 'Escape', ctrlKey: true }, false],
    ['CmdOrCtrl+S', { key: 's', ctrlKey: true, shiftKey: true }, false],
    ['CmdOrCtrl+O', { key: 'o' }, false],
    ['CmdOrCtrl+O', { key: 'o', ctrlKey: true, altKey: true }, false],
    ['', { key: 's', ctrlKey: true }, false],
  ])('%s matches %j: %s', (chord, press, matches) => {
    expect(matchesChord(chord, { ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...press })).toBe(matches);
  });

  it('writes tooltips with the chord in the platform’s words', () => {
    expect(withChord('Focus mode', 'editor.toggleFocusMode', false)).toBe('Focus mode (Ctrl+\\)');
    expect(withChord('Split at Cursor', 'editor.splitAtCursor', true)).toBe('Split at Cursor (⌘⌥↵)');
    expect(withChord('Block type', 'editor.blockType', false)).toBe('Block type');
  });

  describe('a page runs its keys from the table', () => {
    const press = (init: KeyboardEventInit) => new KeyboardEvent('keydown', { cancelable: true, ...init });
    it.each([
      ['the bound command of the scope', 'workspace', 'workspace.duplicate', { key: 'd', ctrlKey: true }, true, true, true],
      ['a command disabled now, leaving the key to others', 'workspace', 'workspace.duplicate', { key: 'd', ctrlKey: true }, false, false, false],
      ['a chord of another scope', 'editor', 'workspace.duplicate', { key: 'd', ctrlKey: true }, true, false, false],
      ['a binding that keeps the default action', 'editor', 'editor.leaveFocusMode', { key: 'Escape' }, true, true, false],
      ['a key bound whatever the modifiers, held with one', 'reader', 'reader.nextSceneByPage', { key: 'PageDown', shiftKey: true }, true, true, false],
      ['a chord with modifiers, pressed with others', 'workspace', 'workspace.selectRight', { key: 'ArrowRight', shiftKey: true }, true, false, false],
    ] as const)('%s', (_, scope, id, init, enabled, runs, prevented) => {
      const handler = vi.fn();
      const stop = registerCommand(id, handler, () => enabled);
      const event = press(init);
      expect(runKeyCommand(scope, event)).toBe(runs);
      expect(handler).toHaveBeenCalledTimes(runs ? 1 : 0);
      expect(event.defaultPrevented).toBe(prevented);
      stop();
    });
  });
});
