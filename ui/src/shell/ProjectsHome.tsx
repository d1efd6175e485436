// The page shown when no project is open: ways to start a project, the project file link and the recent projects.
// One component: each way to start a project shares the name form, the busy flag and the error line.
import { BookOpen, Folder, FolderOpen, PenLine, Settings, Sparkles, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { bestEffort } from '../base/bestEffort';
import { windows, type FileFilter } from '../ipc/window';
import { focusWindowWithProject } from './projectQueries';
import { registerCommand } from '../base/commands';
import { useNavigationStore, type NewProjectAction } from '../base/navigationStore';
import { useBrainstormStore } from '../brainstorm/brainstormStore';
import { checkProviderConnection, loadSettings, providerIsConnected } from '../model/settingsActions';
import { templateCommands, type TemplateMeta } from '../templates/templateCommands';
import { checkForUpdates } from '../model/updateStore';
import { BrainstormOverlay, ImportWizard, OnceShown, TemplateChooser } from './lazyViews';
import { useImportStore } from '../import/importStore';
import { ProjectNotFoundDialog } from '../project/ProjectNotFoundDialog';
import { projectErrorText } from '../model/projectErrorText';
import { projectFileName } from '../base/fileNames';
import { useProjectStore } from '../model/projectStore';
import { relativeOpenedDate } from '../base/relativeDate';
import type { RecentProject } from '../model/projectTypes';
import '../project/project.css';
import '../project/home.css';
import {
  clearProjectError,
  createProject,
  createProjectWith,
  deleteProject,
  loadRecentProjects,
  openMissingProject,
  openProjectFromFile,
  projectError,
  restoreProject,
  saveProjectAs,
  setPendingMissingProject,
  setProjectError,
} from '../model/projectActions';
import { getAppVersion } from '../ipc/calls';

const PAGORA_FILTER: FileFilter[] = [{ name: 'Pagora Project', extensions: ['pagora'] }];

const AI_NOT_CONNECTED = 'You need to connect an AI provider before using AI Chat. Would you like to open Settings?';

/** Whether the AI provider answers, testing it afresh (after reloading the settings) when it did not. */
async function providerConnected(): Promise<boolean> {
  if (providerIsConnected()) return true;
  await loadSettings();
  await checkProviderConnection();
  return providerIsConnected();
}

/** The question before a recent entry is removed. */
function removeQuestion(entry: RecentProject): string {
  return entry.pagora_file_path
    ? `Remove "${entry.name}" from recent projects? The .pagora file will not be deleted.`
    : `"${entry.name}" has never been saved to a file. Removing it will permanently delete your work. Continue?`;
}

function ActionCard({
  icon: Drawing,
  kind,
  title,
  lines,
  onClick,
}: {
  icon: LucideIcon;
  /** The card's modifier, which gives its icon colour. */
  kind: 'blank' | 'template' | 'import' | 'ai';
  title: string;
  lines: string[];
  onClick(): void;
}) {
  return (
    <button className={`welcome__card welcome__card--${kind}`} onClick={onClick}>
      <span className="welcome__card-icon">
        <Drawing size={22} strokeWidth={1.75} aria-hidden="true" />
      </span>
      <span className="welcome__card-body">
        <span className="welcome__card-title">{title}</span>
        {lines.map((line) => (
          <span key={line} className="welcome__card-desc">
            {line}
          </span>
        ))}
      </span>
    </button>
  );
}

export function ProjectsHome() {
  const { t } = useTranslation();
  const recent = useProjectStore((s) => s.recentProjects);
  const missing = useProjectStore((s) => s.missingProjectIds);
  const error = useProjectStore((s) => s.error);
  const isLoading = useProjectStore((s) => s.isLoading);
  const pendingMissing = useProjectStore((s) => s.pendingMissingProject);
  const setPage = useNavigationStore((s) => s.setPage);
  const [version, setVersion] = useState<string | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [chooserOpen, setChooserOpen] = useState(false);
  const [templatesLoading, setTemplatesLoading] = useState(false);
  const [templates, setTemplates] = useState<TemplateMeta[]>([]);
  // The template whose name form is shown in place of the templates card.
  const [chosen, setChosen] = useState<TemplateMeta | null>(null);
  const [name, setName] = useState('');
  const [notice, setNotice] = useState<string | null>(null);
  const [notFound, setNotFound] = useState<RecentProject | null>(null);
  const [brainstormOpen, setBrainstormOpen] = useState(false);
  const importOpen = useImportStore((s) => s.isOpen);
  const field = useRef<HTMLInputElement | null>(null);
  // Set from the first Enter or click until the new project is saved or given up, so a second press
  // made before the page re-renders creates nothing.
  const creating = useRef(false);

  const focusField = () => setTimeout(() => field.current?.focus(), 50);
  const openForm = () => {
    setNotice(null);
    setChosen(null);
    setName('');
    setFormOpen(true);
    focusField();
  };
  const closeForm = () => {
    setFormOpen(false);
    setChosen(null);
    setName('');
  };

  const openChooser = () => {
    setNotice(null);
    setChooserOpen(true);
    setTemplatesLoading(true);
    templateCommands
      .listTemplates()
      .then(setTemplates, () => {})
      .finally(() => setTemplatesLoading(false));
  };
  const chooseTemplate = (entry: TemplateMeta) => {
    setChooserOpen(false);
    setFormOpen(false);
    setChosen(entry);
    setName('');
    focusField();
  };
  const openImport = () => {
    setNotice(null);
    useImportStore.getState().open();
  };
  const openBrainstorm = async () => {
    setNotice(null);
    if (!(await providerConnected())) {
      const settings = await windows()
        .confirm(AI_NOT_CONNECTED, 'AI Not Connected')
        .catch(() => false);
      if (settings) setPage('settings');
      return;
    }
    useBrainstormStore.getState().reset();
    setBrainstormOpen(true);
  };

  useEffect(() => {
    void loadRecentProjects();
    getAppVersion().then(setVersion, () => setVersion(null));
  }, []);

  useEffect(() => {
    if (!pendingMissing) return;
    setNotFound(pendingMissing);
    setPendingMissingProject(null);
  }, [pendingMissing]);

  // The File menu's "New …" items, run once this page is shown.
  const newProject = useRef((_action: NewProjectAction) => {});
  newProject.current = (action) => {
    if (action === 'new-workspace') openForm();
    else if (action === 'new-from-template') void openChooser();
    else if (action === 'new-from-ai-chat') void openBrainstorm();
  };
  useEffect(() => registerCommand('home.newProject', (action: NewProjectAction) => newProject.current(action)), []);

  const create = async () => {
    const trimmed = name.trim();
    if (trimmed === '' || creating.current) return;
    creating.current = true;
    try {
      if (chosen) {
        await createFromTemplate(trimmed, chosen);
        return;
      }
      try {
        await createProject(trimmed);
      } catch {
        return; // The banner shows the failure.
      }
      closeForm();
      const path = await windows()
        .saveDialog({ defaultPath: projectFileName(trimmed), filters: PAGORA_FILTER })
        .catch(() => null);
      if (path) await saveProjectAs(path);
      setPage('workspace');
    } finally {
      creating.current = false;
    }
  };

  const createFromTemplate = async (trimmed: string, entry: TemplateMeta) => {
    try {
      await createProjectWith(() => templateCommands.createProjectFromTemplate(trimmed, entry.id));
      const path = await windows()
        .saveDialog({ defaultPath: projectFileName(trimmed), filters: PAGORA_FILTER })
        .catch(() => null);
      if (path) await saveProjectAs(path);
      await loadRecentProjects();
    } catch (failure) {
      // The store already shows a failed creation; any later failure is shown the same way.
      if (!projectError()) setProjectError(projectErrorText(failure));
      return;
    }
    closeForm();
    setPage('workspace');
  };

  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') void create();
    if (event.key === 'Escape') closeForm();
  };

  const openFile = async (path: string) => {
    try {
      await openProjectFromFile(path);
      setPage('workspace');
    } catch {
      // The banner shows the failure.
    }
  };

  const chooseFile = async (askOtherWindows: boolean) => {
    const path = await windows()
      .openDialog({ filters: PAGORA_FILTER })
      .catch(() => null);
    if (!path) return;
    if (askOtherWindows && (await focusWindowWithProject(null, path))) return;
    await openFile(path);
  };

  const openRecent = async (entry: RecentProject) => {
    if (await focusWindowWithProject(entry.project_id, entry.pagora_file_path)) return;
    if (entry.pagora_file_path && missing.includes(entry.project_id)) {
      setNotFound(entry);
      return;
    }
    if (entry.pagora_file_path) {
      await openFile(entry.pagora_file_path);
      return;
    }
    // A page chosen while the project opens (the rail shows at once) is where the author stays.
    const from = useNavigationStore.getState().currentPage;
    if ((await restoreProject(entry)) && useNavigationStore.getState().currentPage === from) setPage('workspace');
  };

  const removeEntry = async (entry: RecentProject) => {
    // Removing deletes the working directory: never under a window that is writing to it.
    if (await focusWindowWithProject(entry.project_id, entry.pagora_file_path)) {
      setNotice(`"${entry.name}" is open in another window. Close it there before removing it.`);
      return;
    }
    const question = removeQuestion(entry);
    let accepted: boolean;
    try {
      await bestEffort('bringing the main window forward', windows().focusWindow('main'));
      accepted = await windows().confirm(question, 'Remove Workspace');
    } catch {
      accepted = window.confirm(question);
    }
    if (accepted) await deleteProject(entry.project_id);
  };

  const locate = async () => {
    const path = await windows()
      .openDialog({ filters: PAGORA_FILTER })
      .catch(() => null);
    if (!path) return;
    setNotFound(null);
    await openFile(path);
  };

  const openWithoutFile = async (entry: RecentProject) => {
    setNotFound(null);
    try {
      await openMissingProject(entry);
    } catch (failure) {
      setProjectError(String((failure as { message?: string })?.message ?? failure));
      return;
    }
    setPage('workspace');
  };

  const clearError = () => clearProjectError();

  /** The name form, for a blank project or for the chosen template. */
  const nameForm = (template: TemplateMeta | null) => (
    <div className="welcome__name-form">
      {template && <span className="badge welcome__template-badge">{`Template: ${template.name}`}</span>}
      <input
        ref={field}
        className="field__input welcome__name-input"
        placeholder="Project name..."
        aria-label="Project name"
        value={name}
        disabled={isLoading}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={onFieldKey}
      />
      <button className="btn btn--primary" disabled={isLoading || name.trim() === ''} onClick={() => void create()}>
        {isLoading ? 'Creating...' : t('actions.create')}
      </button>
      <button className="btn" onClick={closeForm}>
        {t('actions.cancel')}
      </button>
    </div>
  );

  return (
    <div className="welcome">
      <div className="welcome__column">
        <header className="welcome__header">
          <div className="welcome__logo" aria-hidden="true">
            P
          </div>
          <h1 className="welcome__title">{t('app.name')}</h1>
          <p className="welcome__subtitle">{t('welcome.subtitle')}</p>
        </header>
        {error && (
          <div className="welcome__error" role="alert">
            <span className="welcome__error-text">{error}</span>
            <span className="welcome__error-actions">
              {error.includes('newer version') && (
                <button
                  className="btn btn--small"
                  onClick={() => {
                    clearError();
                    void checkForUpdates({ silent: false });
                  }}
                >
                  Check for Updates
                </button>
              )}
              {error.includes('could not be found') && (
                <button
                  className="btn btn--small"
                  onClick={() => {
                    clearError();
                    void chooseFile(false);
                  }}
                >
                  Open File
                </button>
              )}
              <button className="btn btn--small" onClick={clearError}>
                Dismiss
              </button>
            </span>
          </div>
        )}
        <div className="welcome__cards">
          {formOpen ? (
            nameForm(null)
          ) : (
            <ActionCard icon={PenLine} kind="blank" title={t('welcome.newWorkspace')} lines={['A blank canvas for your next idea']} onClick={openForm} />
          )}
          {chosen ? (
            nameForm(chosen)
          ) : (
            <ActionCard
              icon={BookOpen}
              kind="template"
              title={t('welcome.newFromTemplate')}
              lines={['Fantasy, mystery, romance and more. ', 'A great starting point']}
              onClick={openChooser}
            />
          )}
          <ActionCard
            icon={Folder}
            kind="import"
            title="Import a manuscript"
            lines={['Bring in an existing draft and keep writing ', '(.docx, .rtf, .txt, .md, .pdf)']}
            onClick={openImport}
          />
          <ActionCard
            icon={Sparkles}
            kind="ai"
            title={t('welcome.newFromAiChat')}
            lines={['Describe your idea and let AI shape the outline for you']}
            onClick={() => void openBrainstorm()}
          />
        </div>
        {notice && (
          <p className="welcome__notice" role="status">
            {notice}
          </p>
        )}
        <button className="welcome__open" onClick={() => void chooseFile(true)}>
          <FolderOpen size={16} aria-hidden="true" />
          <span>{t('welcome.openWorkspace')}</span>
          <span className="welcome__open-ext"> (.pagora)</span>
        </button>
        <section className="welcome__recent">
          <h2 className="welcome__section-title">{t('welcome.recentWorkspaces')}</h2>
          {recent.length === 0 ? (
            <p className="welcome__empty">{t('welcome.noRecent')}</p>
          ) : (
            <ul className="welcome__list">
              {recent.map((entry) => (
                <li key={entry.project_id} className="welcome__item">
                  <button className="welcome__row" onClick={() => void openRecent(entry)}>
                    <span className="welcome__row-name">{entry.name}</span>
                    <span className="welcome__row-date">{relativeOpenedDate(entry.last_opened)}</span>
                    {!entry.pagora_file_path && <span className="badge badge--warning">Unsaved</span>}
                    {entry.pagora_file_path && missing.includes(entry.project_id) && (
                      <span className="badge badge--error">Missing</span>
                    )}
                  </button>
                  <button
                    className="welcome__remove"
                    title="Remove from recent projects"
                    aria-label={`Remove ${entry.name}`}
                    onClick={(event) => {
                      event.stopPropagation();
                      void removeEntry(entry);
                    }}
                  >
                    ×
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
      <button className="welcome__settings" aria-label="Settings" title="Settings" onClick={() => setPage('settings')}>
        <Settings size={16} />
        <span>Settings</span>
      </button>
      <p className="welcome__version">{version ? `${t('app.name')} v${version}` : ''}</p>
      <OnceShown when={chooserOpen}>
        <TemplateChooser
          open={chooserOpen}
          loading={templatesLoading}
          templates={templates}
          onClose={() => setChooserOpen(false)}
          onUse={chooseTemplate}
        />
      </OnceShown>
      <OnceShown when={importOpen}>
        <ImportWizard />
      </OnceShown>
      <OnceShown when={brainstormOpen}>
        {brainstormOpen && <BrainstormOverlay onClose={() => setBrainstormOpen(false)} />}
      </OnceShown>
      <ProjectNotFoundDialog
        entry={notFound}
        onClose={() => setNotFound(null)}
        onLocate={() => void locate()}
        onOpenWithoutFile={(entry) => void openWithoutFile(entry)}
      />
    </div>
  );
}
