// The views the first screen does not show load when first wanted, each as a chunk of its own, so the
// projects home starts with only what it draws.
import { lazy, Suspense, useEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { registerCommand } from '../base/commands';

/** A component of a module loaded on first render. */
function lazyView<Props extends object>(load: () => Promise<ComponentType<Props>>) {
  return lazy(async () => ({ default: await load() }));
}

export const ChatPanel = lazyView(() => import('../chat/ChatPanel').then((m) => m.ChatPanel));
export const SetupWizard = lazyView(() => import('../settings/wizard/SetupWizard').then((m) => m.SetupWizard));
export const AiSettingsModal = lazyView(() => import('../settings/AiSettingsModal').then((m) => m.AiSettingsModal));
export const Walkthrough = lazyView(() => import('./Walkthrough').then((m) => m.Walkthrough));
export const SettingsPage = lazyView(() => import('../settings/SettingsPage').then((m) => m.SettingsPage));
export const VersionHistoryPage = lazyView(() => import('../history/VersionHistoryPage').then((m) => m.VersionHistoryPage));
export const ImportWizard = lazyView(() => import('../import/ImportWizard').then((m) => m.ImportWizard));
export const TemplateChooser = lazyView(() => import('../templates/TemplateChooser').then((m) => m.TemplateChooser));
export const BrainstormOverlay = lazyView(() => import('../brainstorm/BrainstormOverlay').then((m) => m.BrainstormOverlay));

const loadExport = () => import('../export/ExportDialog');
const ExportDialog = lazyView(() => loadExport().then((m) => m.ExportDialog));

/** The export dialog, loaded on the first "Export…" of the menu or the Workspace, which then opens it. */
export function ExportDialogOnRequest() {
  const [wanted, setWanted] = useState(false);
  useEffect(
    () =>
      registerCommand('export.openDialog', () => {
        setWanted(true);
        void loadExport().then((m) => m.openExportDialog());
      }),
    [],
  );
  return (
    <OnceShown when={wanted}>
      <ExportDialog />
    </OnceShown>
  );
}

/** Renders its children from the first time `when` holds on, so a loaded view keeps its state once shown. */
export function OnceShown({ when, children }: { when: boolean; children: ReactNode }) {
  const shown = useRef(false);
  if (when) shown.current = true;
  if (!shown.current) return null;
  return <Suspense fallback={null}>{children}</Suspense>;
}
