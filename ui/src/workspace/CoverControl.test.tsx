import { cleanup, render, screen } from '@testing-library/react';
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { CoverControl, isCoverPath } from './CoverControl';
import { book } from '../test/workspaceData';

/** A drop of files from outside the window as the browser delivers it (names only). */
function dropFiles(names: string[], x: number, y: number) {
  const event = new Event('drop', { bubbles: true, cancelable: true });
  Object.assign(event, { clientX: x, clientY: y, dataTransfer: { files: names.map((name) => ({ name })), types: ['Files'] } });
  act(() => void window.dispatchEvent(event));
  return event;
}

afterEach(() => {
  cleanup();
  setTransport(null);
});

describe('the cover control', () => {
  it('shows a cover only for a file of "assets/covers/"', () => {
    expect(isCoverPath('assets/covers/b1.png')).toBe(true);
    for (const path of ['', 'assets/covers/', 'assets/covers/../x.png', 'assets/covers/a/b.png', '/etc/passwd', 'manuscripts/x.md', 'assets/coversx.png']) {
      expect(isCoverPath(path)).toBe(false);
    }
  });

  it('answers a dropped PDF with the unsupported-format message and ignores drops beside it', () => {
    useProjectStore.setState({ activeProject: testProject() });
    fakeBackEnd({});
    render(<CoverControl book={book('b1', { cover_image: '../../outside.png' })} baseDir="/w" disabled={false} />);
    const zone = screen.getByRole('button', { name: /Add Cover Image/ });
    zone.getBoundingClientRect = () => ({ left: 10, top: 10, right: 210, bottom: 110, width: 200, height: 100, x: 10, y: 10, toJSON: () => ({}) });
    const beside = dropFiles(['scan.pdf'], 400, 400);
    expect(beside.defaultPrevented).toBe(true);
    expect(screen.queryByRole('alert')).toBeNull();
    dropFiles(['scan.pdf'], 50, 50);
    expect(screen.getByRole('alert').textContent).toBe("Unsupported format '.pdf'. Use jpg, png, gif, or webp.");
  });
});
