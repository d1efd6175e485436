// The frame of every window: it chooses the layout and hosts the pages, the rail and the notices.
import { Suspense, useEffect } from 'react';
import { followProjectChanges } from '../model/projectChanges';
import { followKeptAside, keptAsideText, useProjectStore } from '../model/projectStore';
import { SettingsLoadError } from '../settings/SettingsLoadError';
import { useSettingsStore } from '../model/settingsStore';
import { loadSettings } from '../model/settingsActions';
import { UpdateNotices } from '../update/UpdateNotices';
import { followThemeSync } from '../base/crossWindow';
import { provideViews } from '../base/hostedViews';
import { answerProjectQueries } from './projectQueries';
import { useLayoutStore } from '../base/layoutStore';
import { startMenuListeners } from './menuEvents';
import { useNavigationStore } from '../base/navigationStore';
import { PageView, usePrefetchedViews } from './PageView';
import { isChatPage, type PageId } from '../base/pages';
import { useTranslation } from 'react-i18next';
import { usePreferencesStore } from '../base/preferencesStore';
import { dismissCloseFailure, keepLastWords, useCloseFailureStore } from '../base/pendingSaves';
import { CreateSnapshotDialog } from '../project/CreateSnapshotDialog';
import { followEditorSnapshotRhythm } from '../project/editorSnapshotRhythm';
import { ProjectsHome } from './ProjectsHome';
import { SyncConflictDialog } from '../project/SyncConflictDialog';
import { NavRail } from './NavRail';
import { PageMenu } from './PageMenu';
import { startShortcuts } from './shortcuts';
import { startWindow } from './startup';
import { ConfirmationToast } from '../base/Toast';
import { FailureNotices } from '../base/FailureNotices';
import { useAppearance } from '../base/useAppearance';
import { AiSettingsModal, ChatPanel, ExportDialogOnRequest, SetupWizard, Walkthrough } from './lazyViews';
import { clearProjectError, packForClosing, setKeptAside } from '../model/projectActions';
import { setShowSetupWizard } from '../base/navigation';

provideViews({ aiSettingsModal: AiSettingsModal });

let started = false;

// Pages that name themselves with a level-one heading; the others get one for assistive technology.
const OWN_HEADING = new Set<PageId>(['settings', 'history', 'characters', 'locations', 'items', 'worldbuilding', 'booknotes']);

export function App() {
  return (
    <>
      <PageMenu />
      <Frame />
    </>
  );
}

function Frame() {
  const { t } = useTranslation();
  useAppearance();
  const settingsLoaded = useSettingsStore((s) => s.loaded);
  const loadError = useSettingsStore((s) => s.loadError);
  const setupCompleted = useSettingsStore((s) => s.settings.setup_completed);
  const providerType = useSettingsStore((s) => s.settings.provider_type);
  const showSetupWizard = useNavigationStore((s) => s.showSetupWizard);
  const currentPage = useNavigationStore((s) => s.currentPage);
  const activeProject = useProjectStore((s) => s.activeProject);
  const chatPanelOpen = useLayoutStore((s) => s.chatPanelOpen);
  const projectError = useProjectStore((s) => s.error);
  const keptAside = useProjectStore((s) => s.keptAside);
  const hideChatPanel = usePreferencesStore((s) => s.hideChatPanel);
  usePrefetchedViews(activeProject !== null);

  useEffect(() => {
    const stops = [
      answerProjectQueries(),
      followThemeSync(),
      startMenuListeners(),
      startShortcuts(),
      followEditorSnapshotRhythm(),
      followKeptAside(),
      followProjectChanges(),
      keepLastWords(packForClosing),
    ];
    if (!started) {
      started = true;
      startWindow();
    }
    return () => {
      stops.forEach((stop) => stop());
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (!settingsLoaded && loadError) return <SettingsLoadError />;

  if (settingsLoaded && (!setupCompleted || showSetupWizard)) {
    return (
      <Suspense fallback={null}>
        <SetupWizard
          complete={() => {
            setShowSetupWizard(false);
            void loadSettings();
          }}
        />
      </Suspense>
    );
  }

  if (currentPage === 'welcome') {
    return (
      <div className="app app--home">
        <main className="app__home">
          <ProjectsHome />
        </main>
        <CloseNotice />
        <KeptAsideNotice path={keptAside} />
        <SyncConflictDialog />
        <UpdateNotices />
      </div>
    );
  }

  const chatAbsent = hideChatPanel && providerType === 'none';
  const mainClass = chatAbsent ? 'app__main' : `app__main ${chatPanelOpen ? 'chat-open' : 'chat-closed'}`;
  return (
    <div className="app">
      <NavRail />
      <div className={mainClass}>
        <div className="app__content">
          <main className="app__page">
            {!OWN_HEADING.has(currentPage) && <h1 className="visually-hidden">{t(`nav.${currentPage}`)}</h1>}
            <PageView page={currentPage} />
          </main>
          {activeProject && !chatAbsent && (
            <Suspense fallback={null}>
              <ChatPanel projectId={activeProject.project_id} hidden={!isChatPage(currentPage)} />
            </Suspense>
          )}
        </div>
      </div>
      <CreateSnapshotDialog />
      <ExportDialogOnRequest />
      <SyncConflictDialog />
      <ConfirmationToast className="app__toast" />
      <FailureNotices />
      {projectError && (
        <div className="app__error" role="alert">
          <span className="app__error-text">{projectError}</span>
          <button className="btn btn--small" onClick={() => clearProjectError()}>
            Dismiss
          </button>
        </div>
      )}
      <CloseNotice />
      <KeptAsideNotice path={keptAside} />
      <UpdateNotices />
      <Suspense fallback={null}>
        <Walkthrough />
      </Suspense>
    </div>
  );
}

/** The window writing what it owes before it closes, or why it did not close: a save or the project file failed. */
function CloseNotice() {
  const failure = useCloseFailureStore((s) => s.failure);
  const fileFailed = useCloseFailureStore((s) => s.fileFailed);
  const closing = useCloseFailureStore((s) => s.closing);
  if (closing) {
    return (
      <div className="app__error app__closing" role="status">
        <span className="app__error-text">Saving the project before closing…</span>
      </div>
    );
  }
  if (!failure) return null;
  const text = fileFailed
    ? `The project file was not written before closing: ${failure} Your text is saved in the project's folder; close again to retry.`
    : `Not saved before closing: ${failure} The text is still here, unsaved.`;
  return (
    <div className="app__error app__close-failed" role="alert">
      <span className="app__error-text">{text}</span>
      <button className="btn btn--small" onClick={() => dismissCloseFailure()}>
        Dismiss
      </button>
    </div>
  );
}

/** Tells the author where opening kept the edits that were newer than the project file. */
function KeptAsideNotice({ path }: { path: string | null }) {
  if (!path) return null;
  return (
    <div className="app__error app__kept" role="status">
      <span className="app__error-text">{keptAsideText(path)}</span>
      <button className="btn btn--small" onClick={() => setKeptAside(null)}>
        Dismiss
      </button>
    </div>
  );
}
