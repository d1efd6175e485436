// The navigation rail on the left of every project page.
import * as Tooltip from '@radix-ui/react-tooltip';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useProjectStore } from '../model/projectStore';
import { Icon } from '../base/Icon';
import { useNavigationStore } from '../base/navigationStore';
import { outlinePreviewPending, useOutlinePreviewStore } from '../base/outlinePreview';
import {
  CANON_ENTRIES,
  NOTES_ENTRY,
  PROJECTS_ENTRY,
  SETTINGS_ENTRY,
  WRITING_ENTRIES,
  type RailEntry,
} from '../base/pages';
import { resetProjectViews } from '../base/projectViews';
import { Toast, useTimedToast } from '../base/Toast';
import { closeProject } from '../model/projectActions';
import { clearPendingNav } from '../base/navigation';

export const PREVIEW_TOAST = 'Accept or dismiss the outline preview first';

function RailButton({ entry, extraClass = '', onClick }: { entry: RailEntry; extraClass?: string; onClick(): void }) {
  const { t } = useTranslation();
  const current = useNavigationStore((s) => s.currentPage) === entry.page;
  const label = t(entry.labelKey);
  const className = ['nav__item', extraClass, current ? 'nav__item--active' : ''].filter(Boolean).join(' ');
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button className={className} aria-label={label} aria-current={current ? 'page' : undefined} onClick={onClick}>
          <Icon name={entry.icon} size={20} />
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content
          className={entry.descKey ? 'nav__tooltip nav__tooltip--described' : 'nav__tooltip'}
          side="right"
          sideOffset={10}
        >
          <span className="nav__tooltip-title">{label}</span>
          {entry.descKey && <span className="nav__tooltip-desc">{t(entry.descKey)}</span>}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export function NavRail() {
  const { t } = useTranslation();
  const hasProject = useProjectStore((s) => s.activeProject !== null);
  const setPage = useNavigationStore((s) => s.setPage);
  const pendingNavTarget = useNavigationStore((s) => s.pendingNavTarget);
  const previewActive = useOutlinePreviewStore((s) => s.active);
  const [toast, showToast] = useTimedToast();

  useEffect(() => {
    if (pendingNavTarget && previewActive) {
      showToast(PREVIEW_TOAST);
      clearPendingNav();
    }
  }, [pendingNavTarget, previewActive]);

  const goHome = async () => {
    if (outlinePreviewPending()) {
      showToast(PREVIEW_TOAST);
      return;
    }
    if (!(await closeProject())) return;
    resetProjectViews();
    setPage('welcome');
  };

  const button = (entry: RailEntry) => <RailButton key={entry.page} entry={entry} onClick={() => setPage(entry.page)} />;

  return (
    <Tooltip.Provider delayDuration={250}>
      <nav className="app__nav nav" aria-label={`${t('app.name')} navigation`}>
        <RailButton entry={PROJECTS_ENTRY} extraClass="nav__item--home" onClick={goHome} />
        {hasProject && (
          <>
            <div className="nav__divider" />
            {WRITING_ENTRIES.map(button)}
            <div className="nav__divider" />
            <div className="nav__canon-group" role="group" aria-label="Story Canon">
              {CANON_ENTRIES.map(button)}
            </div>
            <div className="nav__divider" />
            {button(NOTES_ENTRY)}
          </>
        )}
        <div className="nav__spacer" />
        {button(SETTINGS_ENTRY)}
        {toast && <Toast className="nav__toast">{toast}</Toast>}
      </nav>
    </Tooltip.Provider>
  );
}
