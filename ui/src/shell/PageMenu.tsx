// The menu bar a page shows where the shell has no native one (a browser under `pagora serve`): the same
// items, labels, shortcuts and enabled states; a click sends the item's event to every window, as the
// native menu does, and "About Pagora" shows its text here.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { emit } from '../ipc';
import { windows, type MenuEntry, type PageShell, type Submenu } from '../ipc/window';
import { useProjectStore } from '../model/projectStore';
import { useDialogFocus } from '../base/useDialogFocus';
import { chordLabel, matchesChord } from '../base/commands';

/** The submenus that hold items of ours; the platform's own (Edit, Window) stay with the browser. */
function pageMenus(shell: PageShell): Submenu[] {
  return shell.menu
    .map((submenu) => ({ ...submenu, items: submenu.items.filter((entry) => entry.kind !== 'standard') }))
    .filter((submenu) => submenu.items.some((entry) => entry.kind === 'item'));
}

/** Project items start disabled and are enabled exactly while a project is open. */
function isEnabled(entry: MenuEntry, projectOpen: boolean): boolean {
  return entry.enabled_at_start !== false || projectOpen;
}

function AboutDialog({ text, onClose }: { text: string; onClose(): void }) {
  const ref = useRef<HTMLDivElement | null>(null);
  useDialogFocus(ref, true, onClose);
  const [title, ...lines] = text.split('\n');
  return (
    <div className="modal-overlay page-menu__overlay">
      <div ref={ref} className="modal page-menu__about" role="dialog" aria-modal="true" aria-label="About Pagora">
        <h2 className="modal__title">{title}</h2>
        {lines.map((line) => (
          <p key={line} className="page-menu__about-text">
            {line}
          </p>
        ))}
        <div className="modal__actions">
          <button className="btn btn--primary" autoFocus onClick={onClose}>
            OK
          </button>
        </div>
      </div>
    </div>
  );
}

export function PageMenu() {
  const [shell, setShell] = useState<PageShell | null>(null);
  const [open, setOpen] = useState<number | null>(null);
  const [about, setAbout] = useState(false);
  const projectOpen = useProjectStore((s) => s.activeProject !== null);
  const bar = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    let alive = true;
    windows()
      .pageShell()
      .then((loaded) => alive && setShell(loaded))
      .catch(() => alive && setShell(null));
    return () => {
      alive = false;
    };
  }, []);

  const menus = shell ? pageMenus(shell) : [];

  const choose = (entry: MenuEntry) => {
    setOpen(null);
    if (!entry.id || !isEnabled(entry, projectOpen)) return;
    if (entry.id === 'about') setAbout(true);
    else void emit(entry.id, null);
  };

  // The shortcuts, once the frame's own have had their turn (they mark the key press as handled).
  useEffect(() => {
    if (menus.length === 0) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      for (const submenu of menus) {
        for (const entry of submenu.items) {
          if (entry.kind !== 'item' || !matchesChord(entry.shortcut ?? '', event)) continue;
          event.preventDefault();
          choose(entry);
          return;
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  useEffect(() => {
    if (open === null) return;
    const onPointer = (event: PointerEvent) => {
      if (!bar.current?.contains(event.target as Node)) setOpen(null);
    };
    document.addEventListener('pointerdown', onPointer);
    return () => document.removeEventListener('pointerdown', onPointer);
  }, [open]);

  useEffect(() => {
    document.documentElement.style.setProperty('--page-menu-height', menus.length > 0 ? '28px' : '0px');
  }, [menus.length]);

  if (menus.length === 0) return null;

  const onBarKey = (event: ReactKeyboardEvent) => {
    if (event.key === 'Escape') setOpen(null);
  };

  return (
    <>
      <div ref={bar} className="page-menu" role="menubar" aria-label="Application menu" onKeyDown={onBarKey}>
        {menus.map((submenu, index) => (
          <div key={submenu.label} className="page-menu__group">
            <button
              className={`page-menu__title${open === index ? ' page-menu__title--open' : ''}`}
              role="menuitem"
              aria-haspopup="menu"
              aria-expanded={open === index}
              onClick={() => setOpen(open === index ? null : index)}
              onPointerEnter={() => open !== null && setOpen(index)}
            >
              {submenu.label}
            </button>
            {open === index && (
              <div className="page-menu__list" role="menu" aria-label={submenu.label}>
                {submenu.items.map((entry, position) =>
                  entry.kind === 'separator' ? (
                    <div key={`separator-${position}`} className="page-menu__separator" role="separator" />
                  ) : (
                    <button
                      key={entry.id}
                      className="page-menu__item"
                      role="menuitem"
                      data-menu-id={entry.id}
                      disabled={!isEnabled(entry, projectOpen)}
                      aria-keyshortcuts={entry.shortcut ? entry.shortcut.replace('CmdOrCtrl', 'Control') : undefined}
                      onClick={() => choose(entry)}
                    >
                      <span className="page-menu__label">{entry.label}</span>
                      {entry.shortcut && (
                        <span className="page-menu__shortcut" aria-hidden="true">
                          {chordLabel(entry.shortcut)}
                        </span>
                      )}
                    </button>
                  ),
                )}
              </div>
            )}
          </div>
        ))}
      </div>
      {about && shell && <AboutDialog text={shell.about} onClose={() => setAbout(false)} />}
    </>
  );
}
