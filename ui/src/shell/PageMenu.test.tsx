import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { listen } from '../ipc';
import { setPlatform, windows, type PageShell } from '../ipc/window';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { PageMenu } from './PageMenu';

// Long enough for a loaded two-core machine.
const WAIT = { timeout: 10_000 };

const SHELL: PageShell = {
  menu: [
    {
      label: 'File',
      items: [
        { kind: 'item', id: 'file-open', label: 'Open…', shortcut: 'CmdOrCtrl+O', enabled_at_start: true },
        { kind: 'separator' },
        { kind: 'item', id: 'file-save', label: 'Save', shortcut: 'CmdOrCtrl+S', enabled_at_start: false },
        { kind: 'item', id: 'file-save-as', label: 'Save As…', shortcut: 'CmdOrCtrl+Shift+S', enabled_at_start: false },
      ],
    },
    { label: 'Edit', items: [{ kind: 'standard', id: 'copy', label: 'Copy', shortcut: '', enabled_at_start: true }] },
    { label: 'Help', items: [{ kind: 'item', id: 'about', label: 'About Pagora', shortcut: '', enabled_at_start: true }] },
  ],
  about: 'Pagora\nVersion 1.0.1',
  documents_dir: '/home/ada/Documents',
};

afterEach(() => {
  setPlatform(null);
  useProjectStore.setState({ activeProject: null });
  vi.unstubAllGlobals();
});

async function showMenu() {
  fakeBackEnd({});
  const sent: string[] = [];
  for (const id of ['file-open', 'file-save', 'file-save-as', 'about']) listen(id, () => void sent.push(id));
  setPlatform({ pageShell: async () => SHELL });
  render(<PageMenu />);
  await screen.findByRole('menubar');
  return sent;
}

describe('the page menu', () => {
  it('shows our menus with their items; project items wait for a project', async () => {
    const sent = await showMenu();
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['File', 'Help']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'File' }));
    const save = screen.getByRole('menuitem', { name: 'Save' });
    expect(save).toHaveProperty('disabled', true);
    expect(screen.getByRole('menuitem', { name: 'Save As…' }).getAttribute('aria-keyshortcuts')).toBe('Control+Shift+S');
    fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    expect(sent).toEqual([]);

    act(() => useProjectStore.setState({ activeProject: testProject() }));
    if (!screen.queryByRole('menu')) fireEvent.click(screen.getByRole('menuitem', { name: 'File' }));
    expect(screen.getByRole('menuitem', { name: 'Save' })).toHaveProperty('disabled', false);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Save' }));
    fireEvent.keyDown(window, { key: 'S', ctrlKey: true, shiftKey: true });
    await vi.waitFor(() => expect(sent).toEqual(['file-save', 'file-save-as']), WAIT);
  });

  it('"About Pagora" shows its text in the page and sends nothing', async () => {
    const sent = await showMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Help' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'About Pagora' }));
    const about = screen.getByRole('dialog', { name: 'About Pagora' });
    expect(about.textContent).toContain('Version 1.0.1');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sent).toEqual([]);
  });
});

describe("the browser's save dialog", () => {
  it('proposes a full path in the documents folder and never answers a relative one', async () => {
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify(SHELL)));
    const asked: Array<[string, string]> = [];
    const answers = ['Story.pagora', '/home/ada/Books/Story.pagora'];
    vi.stubGlobal('prompt', (message: string, proposal: string) => (asked.push([message, proposal]), answers.shift() ?? null));
    expect(await windows().saveDialog({ defaultPath: 'Story.pagora' })).toBe('/home/ada/Books/Story.pagora');
    expect(asked[0]).toEqual(['Save as (full path):', '/home/ada/Documents/Story.pagora']);
    expect(asked[1][0]).toContain('A relative path is refused');
    expect(asked[1][1]).toBe('/home/ada/Documents/Story.pagora');
  });
});
