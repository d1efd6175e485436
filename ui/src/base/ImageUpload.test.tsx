import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setPlatform } from '../ipc/window';
import { ImageUpload, type ImageUploadClasses } from './ImageUpload';

const CLASSES: ImageUploadClasses = {
  root: 'pic',
  preview: 'pic__preview',
  image: 'pic__img',
  actions: 'pic__actions',
  zone: 'pic__zone',
  zoneOver: 'pic__zone--over',
  plus: 'pic__plus',
  title: 'pic__title',
  hint: 'pic__hint',
  error: 'pic__error',
};

/** A drop of files from outside the window as the browser delivers it (names only). */
function dropFiles(names: string[], x = 50, y = 50) {
  const event = new Event('drop', { bubbles: true, cancelable: true });
  Object.assign(event, { clientX: x, clientY: y, dataTransfer: { files: names.map((name) => ({ name })), types: ['Files'] } });
  act(() => void window.dispatchEvent(event));
}

function show(props: Partial<Parameters<typeof ImageUpload>[0]> = {}) {
  const upload = vi.fn(async (_path: string) => {});
  const remove = vi.fn(async () => {});
  const view = render(
    <ImageUpload
      classes={CLASSES}
      imagePath={null}
      alt="Mara"
      addLabel="Add Image"
      hint="Drop an image"
      removeTitle="Remove image?"
      removeMessage="Gone for good."
      dropKey="k"
      upload={upload}
      remove={remove}
      {...props}
    />,
  );
  const zone = view.container.querySelector<HTMLElement>('.pic__zone, .pic__preview')!;
  zone.getBoundingClientRect = () => ({ left: 10, top: 10, right: 210, bottom: 110, width: 200, height: 100, x: 10, y: 10, toJSON: () => ({}) });
  return { upload, remove, view };
}

afterEach(() => {
  cleanup();
  setPlatform(null);
});

describe('the image-upload control', () => {
  it.each([
    ['scan.PDF', "Unsupported format '.pdf'. Use jpg, png, gif, or webp."],
    ['README', "Unsupported format '.readme'. Use jpg, png, gif, or webp."],
  ])('refuses a dropped %s with its extension, and ignores drops beside the zone', (name, text) => {
    const { upload } = show();
    dropFiles([name], 400, 400);
    expect(screen.queryByRole('alert')).toBeNull();
    dropFiles([name]);
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(upload).not.toHaveBeenCalled();
  });

  it('uploads the file the dialog gives for a dropped picture, and shows a failure with its fallback text', async () => {
    setPlatform({ openDialog: async () => '/pics/mara.png' });
    const { upload } = show();
    upload.mockRejectedValueOnce({ type: 'io', message: '' });
    dropFiles(['mara.png']);
    expect(await screen.findByText('Upload failed')).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: /Add Image/ })));
    expect(upload.mock.calls).toEqual([['/pics/mara.png'], ['/pics/mara.png']]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('loads a replaced picture afresh, and asks before removing it', async () => {
    setPlatform({ openDialog: async () => '/pics/new.png' });
    const { remove } = show({ imagePath: '/w/assets/a.png' });
    const image = screen.getByRole('img', { name: 'Mara' }) as HTMLImageElement;
    const before = image.getAttribute('src')!;
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Replace' })));
    expect(image.getAttribute('src')).toBe(`${before}${before.includes('?') ? '&' : '?'}v=1`);
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(remove).not.toHaveBeenCalled();
    await act(async () => void fireEvent.click(within(screen.getByRole('dialog', { name: 'Remove image?' })).getByRole('button', { name: 'Remove' })));
    expect(remove).toHaveBeenCalledTimes(1);
  });

  it('when disabled offers no buttons on the picture, no usable zone and takes no drop', () => {
    const { view, upload } = show({ disabled: true, imagePath: '/w/assets/a.png' });
    expect(screen.queryByRole('button', { name: 'Replace' })).toBeNull();
    view.rerender(
      <ImageUpload classes={CLASSES} imagePath={null} alt="" addLabel="Add Image" hint="" removeTitle="" removeMessage="" dropKey="k" disabled upload={upload} remove={async () => {}} />,
    );
    expect((screen.getByRole('button', { name: /Add Image/ }) as HTMLButtonElement).disabled).toBe(true);
    dropFiles(['scan.pdf']);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
