// The views the first screen does not show load when first wanted, each as a chunk of its own, so the
// projects home starts with only what it draws.
import { lazy, Suspense, useRef, type ComponentType, type ReactNode } from 'react';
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
export const ExportDialog = lazyView(() => loadExport().then((m) => m.ExportDialog));

/** Opens the export dialog on the menu's "Export…" and the Workspace's "Export...", loading it the first time. */
export function followExportRequests(wanted: () => void): () => void {
  return registerCommand('export.openDialog', () => {
    wanted();
    void loadExport().then((m) => m.openExportDialog());
  });
}

/** Renders its children from the first time `when` holds on, so a loaded view keeps its state once shown. */
export function OnceShown({ when, children }: { when: boolean; children: ReactNode }) {
  const shown = useRef(false);
  if (when) shown.current = true;
  if (!shown.current) return null;
  return <Suspense fallback={null}>{children}</Suspense>;
}
